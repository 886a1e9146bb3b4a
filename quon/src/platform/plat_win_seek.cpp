/*
 * Opens files by UTF-8 path and keeps offsets in 64 bits, as long has only 32 on Windows.
 */
#include "platform/plat_seek.h"
#include "platform/plat_win_text.h"

#include <cstring>

FILE *Plat_FileOpen(const char *path, const char *mode)
{
    std::wstring wide;
    // A path that is not valid UTF-8 opens nothing.
    if (!Plat_WinPath(path, &wide)) return nullptr;
    std::wstring wide_mode(mode, mode + strlen(mode)); // letters of ASCII only
    return _wfopen(wide.c_str(), wide_mode.c_str());
}

int Plat_FileSeek(FILE *f, int64_t offset, int whence)
{
    return _fseeki64(f, offset, whence) == 0 ? 0 : -1;
}

int64_t Plat_FileTell(FILE *f)
{
    return _ftelli64(f);
}
