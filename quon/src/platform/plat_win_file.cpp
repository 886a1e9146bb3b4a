// The SDK's open, close, seek, read, write and remove on Windows files.
#include "platform/plat_file.h"
#include "platform/plat_file_path.h"
#include "platform/plat_win_text.h"
#include "quon/kernel/kernel.h"
#include "quon/log/log.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

constexpr int ASYNC_FDS = 16;
static int g_async[ASYNC_FDS];
static int g_async_count;

static int async_slot(int fd)
{
    for (int k = 0; k < g_async_count; k++)
        if (g_async[k] == fd) return k;
    return -1;
}

static void open_card_fd(int fd, const char *path)
{
    if (g_async_count >= ASYNC_FDS) {
        QUON_LOGW("too many FASYNC file descriptors, %s stays synchronous", path);
        return;
    }
    g_async[g_async_count++] = fd;
}

static DWORD access_of(int flags)
{
    bool read = flags & HOST_OPEN_READ, write = flags & HOST_OPEN_WRITE;
    return read && write ? GENERIC_READ | GENERIC_WRITE : write ? GENERIC_WRITE : GENERIC_READ;
}

static DWORD disposition_of(int flags)
{
    bool create = flags & HOST_OPEN_CREATE, truncate = flags & HOST_OPEN_TRUNCATE;
    return create && truncate ? CREATE_ALWAYS : create ? OPEN_ALWAYS : truncate ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

static int descriptor_flags(int flags)
{
    bool read = flags & HOST_OPEN_READ, write = flags & HOST_OPEN_WRITE;
    int crt = read && write ? _O_RDWR : write ? _O_WRONLY : _O_RDONLY;
    return crt | _O_BINARY | (flags & HOST_OPEN_APPEND ? _O_APPEND : 0);
}

// A descriptor for the host path, as POSIX open gives: shared in every way, so the file may
// be removed while open.
static int open_host(const std::string &host, int flags)
{
    if (flags & HOST_OPEN_CREATE) flags |= HOST_OPEN_WRITE;
    std::wstring wide;
    if (!Plat_WinPath(host.c_str(), &wide)) return -1;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(wide.c_str(), access_of(flags), share, nullptr, disposition_of(flags), FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), descriptor_flags(flags));
    if (fd < 0) CloseHandle(h);
    return fd;
}

enum Openable { OPENABLE, MISSING, FOLDER, NOT_A_FILE };

static Openable openable(const std::string &host)
{
    std::wstring wide;
    if (!Plat_WinPath(host.c_str(), &wide)) return MISSING;
    if (Plat_WinIsDevice(wide)) return NOT_A_FILE;
    DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return MISSING;
    return a & FILE_ATTRIBUTE_DIRECTORY ? FOLDER : OPENABLE;
}

int quon_open(const char *path, int flags)
{
    char mapped[HOST_PATH_SIZE];
    MapHostPath(mapped, path, sizeof mapped);
    std::string host = HostPathOf(mapped, path);
    if (host.empty()) return -1;
    // Without create the file must be there already, and be a plain file.
    switch (flags & HOST_OPEN_CREATE ? OPENABLE : openable(host)) {
    case OPENABLE: break;
    case MISSING: QUON_LOGW("path '%s' mapped from '%s' not found", mapped, path); return -1;
    case FOLDER: QUON_LOGW("path '%s' mapped as '%s' is a directory", path, mapped); return -1;
    case NOT_A_FILE: QUON_LOGW("path '%s' mapped as '%s' is not a file", path, mapped); return -1;
    }
    int fd = open_host(host, flags);
    if (fd < 0) return -1;
    if ((flags & HOST_OPEN_ASYNC) && path[0] == 'b' && path[1] == 'u') open_card_fd(fd, path);
    return fd;
}

int quon_close(int fd)
{
    int k = async_slot(fd);
    if (k >= 0) g_async[k] = g_async[--g_async_count];
    return _close(fd);
}

int64_t quon_lseek(int fd, int64_t offset, int whence)
{
    static const int k_whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2) return -1;
    return _lseeki64(fd, offset, k_whence[whence]);
}

// A card descriptor opened for asynchronous use reports each finished transfer.
static void transferred(int fd)
{
    if (async_slot(fd) >= 0) Quon_KernelRaise(EVENT_CARD_IO, 4);
}

int quon_read(int fd, void *buffer, int n)
{
    if (n < 0) return -1;
    int moved = _read(fd, buffer, static_cast<unsigned>(n));
    transferred(fd);
    return moved;
}

int quon_write(int fd, const void *data, int n)
{
    if (n < 0) return -1;
    int moved = _write(fd, data, static_cast<unsigned>(n));
    transferred(fd);
    return moved;
}

int quon_remove(const char *path)
{
    char mapped[HOST_PATH_SIZE];
    MapHostPath(mapped, path, sizeof mapped);
    std::string host = HostPathOf(mapped, path);
    std::wstring wide;
    return !host.empty() && Plat_WinPath(host.c_str(), &wide) && DeleteFileW(wide.c_str()) ? 1 : 0;
}

int quon_file_noop(void)
{
    return 0;
}

int quon_file_refuse(void)
{
    return -1;
}
