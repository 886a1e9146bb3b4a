#include "platform/plat_seek.h"

int Plat_FileSeek(FILE *f, int64_t offset, int whence)
{
    return _fseeki64(f, offset, whence) == 0 ? 0 : -1;
}

int64_t Plat_FileTell(FILE *f)
{
    return _ftelli64(f);
}
