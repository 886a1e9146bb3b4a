// A program that ends as skv does on a console event: the handler asks for a quit, the main
// loop sees it and calls exit, and a slow exit handler stands for the files flushed there.
// Each step is a line of the log named by the first argument. A second argument (a control
// event's number) has the process raise that event itself, the way the system does.
#include "platform/plat_console.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

static volatile LONG g_quit;
static FILE *g_log;

static void note(const char *line)
{
    fprintf(g_log, "%s\n", line);
    fflush(g_log);
}

static void request_quit(void)
{
    InterlockedExchange(&g_quit, 1);
}

static void slow_exit_handler(void)
{
    Sleep(1000);
    note("flushed");
}

static DWORD WINAPI raise_event(void *event)
{
    auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (!routine) {
        note("no CtrlRoutine");
        return 1;
    }
    routine(event);
    note("handler returned");
    return 0;
}

int main()
{
    // The log's path in UTF-16, as a temporary folder may have any name.
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2 || !(g_log = _wfopen(argv[1], L"wb"))) return 2;
    Plat_ConsoleQuitInstall(request_quit);
    atexit(slow_exit_handler);
    note("ready");
    if (argc > 2) {
        void *event = reinterpret_cast<void *>(static_cast<uintptr_t>(_wtoi(argv[2])));
        CloseHandle(CreateThread(nullptr, 0, raise_event, event, 0, nullptr));
    }
    for (int i = 0; i < 2000 && !g_quit; ++i) Sleep(10);
    if (!g_quit) {
        note("no quit");
        return 3;
    }
    note("quit seen");
    exit(0);
}
