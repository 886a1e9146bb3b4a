// The host-file calls of the SDK's file layer on POSIX files.
#include "platform/plat_file.h"
#include "platform/plat_file_host.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Read and write together become O_RDWR; with neither set the result is O_RDONLY. O_CLOEXEC keeps
// the descriptor from programs this one executes.
static int host_flags(int flags)
{
    bool read = flags & HOST_OPEN_READ, write = flags & HOST_OPEN_WRITE;
    int host = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (flags & HOST_OPEN_APPEND) host |= O_APPEND;
    if (flags & HOST_OPEN_TRUNCATE) host |= O_TRUNC;
    if (flags & HOST_OPEN_CREATE) host |= O_CREAT;
    return host | O_CLOEXEC;
}

HostOpenable Plat_HostFileOpenable(const std::string &host)
{
    struct stat st;
    // Every stat failure counts as missing, a folder that may not be searched included; links are
    // followed.
    if (stat(host.c_str(), &st) != 0) return HOST_MISSING;
    return S_ISDIR(st.st_mode) ? HOST_FOLDER : S_ISREG(st.st_mode) ? HOST_OPENABLE : HOST_NOT_A_FILE;
}

int Plat_HostFileOpen(const std::string &host, int flags)
{
    int fd;
    // Mode 0600 matters only when the file is created. An open interrupted by a signal is tried
    // again.
    do fd = open(host.c_str(), host_flags(flags), 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int Plat_HostFileClose(int fd)
{
    return close(fd);
}

int64_t Plat_HostFileSeek(int fd, int64_t offset, int whence)
{
    return lseek(fd, static_cast<off_t>(offset), whence);
}

// Host is read or write, and Buffer carries the constness in which they differ. Only an
// interrupted call is repeated: a short count goes back as it is, and it fits an int because it
// never exceeds n.
template <typename Buffer, ssize_t (*Host)(int, Buffer, size_t)>
static int transfer(int fd, Buffer data, int n)
{
    ssize_t moved;
    do moved = Host(fd, data, static_cast<size_t>(n));
    while (moved < 0 && errno == EINTR);
    return static_cast<int>(moved);
}

int Plat_HostFileRead(int fd, void *buffer, int n)
{
    return transfer<void *, read>(fd, buffer, n);
}

int Plat_HostFileWrite(int fd, const void *data, int n)
{
    return transfer<const void *, write>(fd, data, n);
}

bool Plat_HostFileRemove(const std::string &host)
{
    // Removes the name only; descriptors already open keep working.
    return unlink(host.c_str()) == 0;
}
