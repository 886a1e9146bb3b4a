// A program whose end a test chooses, to see what the runner makes of it. Each start adds a
// line to the file named first. The arguments after the second are written in turn:
// "out=TEXT" to standard output, "err=TEXT" to standard error, "nul" a NUL byte to standard
// output. Then it exits with the status given in hex; given "crash", it writes where no memory
// is; given "wait", it waits up to a minute for Ctrl+C and exits 0 on it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static volatile LONG g_interrupted;
static int *volatile g_nowhere; // null, which the compiler cannot know

static BOOL WINAPI note_interrupt(DWORD event)
{
    if (event != CTRL_C_EVENT) return FALSE;
    InterlockedExchange(&g_interrupted, 1);
    return TRUE;
}

// Straight to the handle, so that the pieces leave in the order given.
static void write_piece(const char *piece)
{
    static const char nul = 0;
    DWORD stream = STD_OUTPUT_HANDLE, n = 0;
    const char *text = &nul;
    DWORD size = 1;
    if (strncmp(piece, "out=", 4) == 0 || strncmp(piece, "err=", 4) == 0) {
        if (piece[0] == 'e') stream = STD_ERROR_HANDLE;
        text = piece + 4;
        size = static_cast<DWORD>(strlen(text));
    } else if (strcmp(piece, "nul") != 0) {
        return;
    }
    WriteFile(GetStdHandle(stream), text, size, &n, nullptr);
}

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    FILE *starts = fopen(argv[1], "a");
    if (!starts) return 2;
    fputs("start\n", starts);
    fclose(starts);
    for (int i = 3; i < argc; i++) write_piece(argv[i]);
    if (strcmp(argv[2], "crash") == 0) *g_nowhere = 1;
    if (strcmp(argv[2], "wait") != 0) ExitProcess(static_cast<UINT>(strtoul(argv[2], nullptr, 16)));
    SetConsoleCtrlHandler(note_interrupt, TRUE);
    for (int i = 0; i < 600 && !g_interrupted; i++) Sleep(100);
    return g_interrupted ? 0 : 1;
}
