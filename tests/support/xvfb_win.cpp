// On Windows the tests run under Wine, which an X server the test script starts already
// holds: Wine's windows go to its display, so none is started here.
#include "tests/support/xvfb.h"

#include <cstdio>
#include <cstdlib>

int TestXvfbStart(void)
{
    const char *display = getenv("DISPLAY");
    if (!display || display[0] != ':') {
        fprintf(stderr, "no X display for Wine: run the Windows tests under Xvfb (scripts/test.sh does)\n");
        return -1;
    }
    return atoi(display + 1);
}
