// The SDK's open, close, seek, read, write and remove on host files, and the card
// descriptors that report their transfers.
#include "platform/plat_file.h"
#include "platform/plat_file_host.h"
#include "platform/plat_file_path.h"
#include "quon/kernel/kernel.h"
#include "quon/log/log.h"

#include <cstdio>
#include <string>

constexpr int ASYNC_FDS = 16;
// The first g_async_count entries are the descriptors that report transfers, in no particular
// order.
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
    // A full table does not fail the open: the descriptor still works but raises no events.
    if (g_async_count >= ASYNC_FDS) {
        QUON_LOGW("too many FASYNC file descriptors, %s stays synchronous", path);
        return;
    }
    g_async[g_async_count++] = fd;
}

int quon_open(const char *path, int flags)
{
    char mapped[HOST_PATH_SIZE];
    MapHostPath(mapped, path, sizeof mapped);
    std::string host = HostPathOf(mapped, path);
    if (host.empty()) return -1;
    // Without create the file must be there already, and be a plain file.
    switch (flags & HOST_OPEN_CREATE ? HOST_OPENABLE : Plat_HostFileOpenable(host)) {
    case HOST_OPENABLE: break;
    case HOST_MISSING: QUON_LOGW("path '%s' mapped from '%s' not found", mapped, path); return -1;
    case HOST_FOLDER: QUON_LOGW("path '%s' mapped as '%s' is a directory", path, mapped); return -1;
    case HOST_NOT_A_FILE: QUON_LOGW("path '%s' mapped as '%s' is not a file", path, mapped); return -1;
    }
    if (flags & HOST_OPEN_CREATE) flags |= HOST_OPEN_WRITE;
    int fd = Plat_HostFileOpen(host, flags);
    if (fd < 0) return -1;
    // The test looks at the SDK path as given, not at the mapped one.
    if ((flags & HOST_OPEN_ASYNC) && path[0] == 'b' && path[1] == 'u') open_card_fd(fd, path);
    return fd;
}

int quon_close(int fd)
{
    int k = async_slot(fd);
    // The last entry fills the gap: closing 5 in {5, 7, 9} leaves {9, 7}. Without this, a later
    // file given the same descriptor number would raise card events.
    if (k >= 0) g_async[k] = g_async[--g_async_count];
    return Plat_HostFileClose(fd);
}

int64_t quon_lseek(int fd, int64_t offset, int whence)
{
    static const int k_whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Keeps the index inside the table that turns SDK values into the host's constants.
    if (whence < 0 || whence > 2) return -1;
    return Plat_HostFileSeek(fd, offset, k_whence[whence]);
}

// A card descriptor opened for asynchronous use reports each finished transfer.
static void transferred(int fd)
{
    // The event is raised inside the read or write call, before it returns and whatever count it
    // returns. A negative n is turned away earlier and raises none.
    if (async_slot(fd) >= 0) Quon_KernelRaise(EVENT_CARD_IO, 4);
}

int quon_read(int fd, void *buffer, int n)
{
    if (n < 0) return -1;
    int moved = Plat_HostFileRead(fd, buffer, n);
    transferred(fd);
    return moved;
}

int quon_write(int fd, const void *data, int n)
{
    if (n < 0) return -1;
    int moved = Plat_HostFileWrite(fd, data, n);
    transferred(fd);
    return moved;
}

int quon_remove(const char *path)
{
    char mapped[HOST_PATH_SIZE];
    MapHostPath(mapped, path, sizeof mapped);
    // The path is mapped just as in quon_open, so the same name reaches the same file. An empty
    // result means the path was refused, and the answer is 0.
    std::string host = HostPathOf(mapped, path);
    return !host.empty() && Plat_HostFileRemove(host) ? 1 : 0;
}

int quon_file_noop(void)
{
    return 0;
}

int quon_file_refuse(void)
{
    return -1;
}
