// On Windows the tests run under Wine, which an X server the test script starts already
// holds: Wine's windows go to its display, so none is started here.
#include "tests/support/xvfb.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

// The first window of a Wine session starts its desktop process, which is handed the standard
// error of the program that made the window and holds it until the session ends: a test
// program's log file could then never be removed. The desktop is made here first, given NUL.
static void start_desktop(void)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, nul);
    GetDesktopWindow();
    SetStdHandle(STD_ERROR_HANDLE, err);
    CloseHandle(nul);
}

int TestXvfbStart(void)
{
    const char *display = getenv("DISPLAY");
    if (!display || display[0] != ':') {
        fprintf(stderr, "no X display for Wine: run the Windows tests under Xvfb (scripts/test.sh does)\n");
        return -1;
    }
    start_desktop();
    return atoi(display + 1);
}
