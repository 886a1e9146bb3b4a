#include "platform/plat_console.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

static void (*g_request_quit)(void);
static HANDLE g_exit_done;

// Registered before every other exit handler, so it runs after all of them; the streams are
// flushed here since the process may end before the runtime would flush them.
static void exit_handlers_done(void)
{
    fflush(nullptr);
    SetEvent(g_exit_done);
}

static BOOL WINAPI on_console_event(DWORD event)
{
    g_request_quit();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Close, log-off or shut-down: the system ends the process when this returns (or after
    // about 5 s), so it returns only once the main thread's exit path has done its work.
    WaitForSingleObject(g_exit_done, INFINITE);
    return TRUE;
}

void Plat_ConsoleQuitInstall(void (*request_quit)(void))
{
    if (g_exit_done) return;
    g_request_quit = request_quit;
    g_exit_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_exit_done || atexit(exit_handlers_done) != 0 || !SetConsoleCtrlHandler(on_console_event, TRUE)) {
        fprintf(stderr, "[console] Ctrl+C and closing the console cannot end the program cleanly: error %lu\n",
                GetLastError());
    }
}
