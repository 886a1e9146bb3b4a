// A quit by the console during a call that never returns to the event pump, on Windows.
#include "platform/plat_signal.h"

#include <windows.h>

// Ends the process as _exit does: no exit handler runs, and the handler that waits for them
// on a close (installed first, so asked last) is never reached.
static BOOL WINAPI end_now(DWORD)
{
    TerminateProcess(GetCurrentProcess(), 0);
    return TRUE;
}

int Plat_QuitOnSignalsDuring(int (*call)(void *data), void *data)
{
    bool added = SetConsoleCtrlHandler(end_now, TRUE);
    int result = call(data);
    if (added) SetConsoleCtrlHandler(end_now, FALSE);
    return result;
}

void Plat_FileSizeLimitFailsWrites(void) {}

void Plat_BrokenPipesFailWrites(void) {}
