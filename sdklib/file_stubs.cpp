#include "sdklib/file_stubs.h"

int StubFileOpen(const char *, int, int)
{
    return 0;
}

int StubFileRead(int, void *, int)
{
    return 0;
}

int StubFileClose(int)
{
    return 0;
}
