// The host-file calls of the SDK's file layer on Windows files.
#include "platform/plat_file.h"
#include "platform/plat_file_host.h"
#include "platform/plat_win_text.h"

#include <fcntl.h>
#include <io.h>

// Paths are converted by Plat_WinPath before Windows sees them, and one that cannot be converted
// counts as missing or as a failure. Opening derives access, disposition and descriptor mode from
// the same flags, makes a Win32 handle and wraps it in a C runtime descriptor. The seek, read,
// write and close calls then work on that descriptor alone.
static DWORD access_of(int flags)
{
    bool read = flags & HOST_OPEN_READ, write = flags & HOST_OPEN_WRITE;
    return read && write ? GENERIC_READ | GENERIC_WRITE : write ? GENERIC_WRITE : GENERIC_READ;
}

// Create alone keeps an existing file's contents (OPEN_ALWAYS); truncate alone fails when the file
// is missing (TRUNCATE_EXISTING).
static DWORD disposition_of(int flags)
{
    bool create = flags & HOST_OPEN_CREATE, truncate = flags & HOST_OPEN_TRUNCATE;
    return create && truncate ? CREATE_ALWAYS : create ? OPEN_ALWAYS : truncate ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

static int descriptor_flags(int flags)
{
    bool read = flags & HOST_OPEN_READ, write = flags & HOST_OPEN_WRITE;
    int crt = read && write ? _O_RDWR : write ? _O_WRONLY : _O_RDONLY;
    // Without _O_BINARY the runtime would translate line ends, and byte counts would no longer
    // match the file.
    return crt | _O_BINARY | (flags & HOST_OPEN_APPEND ? _O_APPEND : 0);
}

HostOpenable Plat_HostFileOpenable(const std::string &host)
{
    std::wstring wide;
    if (!Plat_WinPath(host.c_str(), &wide)) return HOST_MISSING;
    // Tested before the attributes, so a device name is never reported as openable.
    if (Plat_WinIsDevice(wide)) return HOST_NOT_A_FILE;
    DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return HOST_MISSING;
    return a & FILE_ATTRIBUTE_DIRECTORY ? HOST_FOLDER : HOST_OPENABLE;
}

// As POSIX open gives: shared in every way, so the file may be removed while open.
int Plat_HostFileOpen(const std::string &host, int flags)
{
    std::wstring wide;
    if (!Plat_WinPath(host.c_str(), &wide)) return -1;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(wide.c_str(), access_of(flags), share, nullptr, disposition_of(flags), FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), descriptor_flags(flags));
    // Once wrapped, the handle belongs to the descriptor and _close frees both; only a failed wrap
    // leaves it to be closed here.
    if (fd < 0) CloseHandle(h);
    return fd;
}

int Plat_HostFileClose(int fd)
{
    return _close(fd);
}

int64_t Plat_HostFileSeek(int fd, int64_t offset, int whence)
{
    return _lseeki64(fd, offset, whence);
}

int Plat_HostFileRead(int fd, void *buffer, int n)
{
    return _read(fd, buffer, static_cast<unsigned>(n));
}

int Plat_HostFileWrite(int fd, const void *data, int n)
{
    return _write(fd, data, static_cast<unsigned>(n));
}

bool Plat_HostFileRemove(const std::string &host)
{
    std::wstring wide;
    return Plat_WinPath(host.c_str(), &wide) && DeleteFileW(wide.c_str());
}
