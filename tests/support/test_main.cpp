#include "tests/support/under_wine.h"

#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
#ifdef _WIN32
    // Once a process under Wine has told the server it is ending, Wine kills it if it has not
    // left within half a second; on a loaded machine its libraries' exit can take longer, and
    // the runner, which sees the Linux process, would call a passed test killed. The results
    // are out by now, so the test ends at once with them.
    if (UnderWine()) {
        fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    }
#endif
    return result;
}
