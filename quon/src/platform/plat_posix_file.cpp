// The SDK's open, close, seek, read, write and remove on POSIX files.
#include "platform/plat_file.h"
#include "platform/plat_file_path.h"
#include "quon/kernel/kernel.h"
#include "quon/log/log.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

static int host_flags(int flags)
{
    if (flags & HOST_OPEN_CREATE) flags |= HOST_OPEN_WRITE;
    bool read = flags & HOST_OPEN_READ, write = flags & HOST_OPEN_WRITE;
    int host = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (flags & HOST_OPEN_APPEND) host |= O_APPEND;
    if (flags & HOST_OPEN_TRUNCATE) host |= O_TRUNC;
    if (flags & HOST_OPEN_CREATE) host |= O_CREAT;
    return host | O_CLOEXEC;
}

enum Openable { OPENABLE, MISSING, FOLDER, NOT_A_FILE };

static Openable openable(const std::string &host)
{
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return MISSING;
    return S_ISDIR(st.st_mode) ? FOLDER : S_ISREG(st.st_mode) ? OPENABLE : NOT_A_FILE;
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
    int fd;
    do fd = open(host.c_str(), host_flags(flags), 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if ((flags & HOST_OPEN_ASYNC) && path[0] == 'b' && path[1] == 'u') open_card_fd(fd, path);
    return fd;
}

int quon_close(int fd)
{
    int k = async_slot(fd);
    if (k >= 0) g_async[k] = g_async[--g_async_count];
    return close(fd);
}

int64_t quon_lseek(int fd, int64_t offset, int whence)
{
    static const int k_whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2) return -1;
    return lseek(fd, static_cast<off_t>(offset), k_whence[whence]);
}

// A card descriptor opened for asynchronous use reports each finished transfer.
static void transferred(int fd)
{
    if (async_slot(fd) >= 0) Quon_KernelRaise(EVENT_CARD_IO, 4);
}

template <typename Buffer, ssize_t (*Host)(int, Buffer, size_t)>
static int transfer(int fd, Buffer data, int n)
{
    if (n < 0) return -1;
    ssize_t moved;
    do moved = Host(fd, data, static_cast<size_t>(n));
    while (moved < 0 && errno == EINTR);
    transferred(fd);
    return static_cast<int>(moved);
}

int quon_read(int fd, void *buffer, int n)
{
    return transfer<void *, read>(fd, buffer, n);
}

int quon_write(int fd, const void *data, int n)
{
    return transfer<const void *, write>(fd, data, n);
}

int quon_remove(const char *path)
{
    char mapped[HOST_PATH_SIZE];
    MapHostPath(mapped, path, sizeof mapped);
    std::string host = HostPathOf(mapped, path);
    return !host.empty() && unlink(host.c_str()) == 0 ? 1 : 0;
}

int quon_file_noop(void)
{
    return 0;
}

int quon_file_refuse(void)
{
    return -1;
}
