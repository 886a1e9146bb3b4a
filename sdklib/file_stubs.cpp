/*
 * Every call returns 0 at once; a read leaves the caller's buffer as it was.
 */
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

int StubFileNoopA(void)
{
    return 0;
}

int StubFileNoopB(void)
{
    return 0;
}

int StubFileNoopC(void)
{
    return 0;
}

int StubFileNoopD(void)
{
    return 0;
}
