/*
 * Hands streams to the C library, seeking and telling through off_t calls rather than those taking
 * long.
 */
#include "platform/plat_seek.h"

#include <sys/types.h>

FILE *Plat_FileOpen(const char *path, const char *mode)
{
    return fopen(path, mode);
}

int Plat_FileSeek(FILE *f, int64_t offset, int whence)
{
    return fseeko(f, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int64_t Plat_FileTell(FILE *f)
{
    return static_cast<int64_t>(ftello(f));
}
