// Host files named by the user, opened only when they are regular files, and what is at a
// name that a replace must leave alone.
#include "platform/plat_file_user.h"
#include "platform/plat_posix_file_user_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static thread_local struct {
    char reason[128];
    int kind;
} g_refusal;

static int refuse_as(int fd, int kind, const char *reason)
{
    if (fd >= 0) close(fd);
    g_refusal.kind = kind;
    snprintf(g_refusal.reason, sizeof g_refusal.reason, "%s", reason);
    return -1;
}

// A socket opens as no device at all; a path through a file names nothing there.
static int refuse(int fd, int error)
{
    if (error == ENXIO) return refuse_as(fd, QUON_REFUSED_NOT_REGULAR, "not a regular file");
    int kind = error == ENOENT || error == ENOTDIR ? QUON_REFUSED_ABSENT : QUON_REFUSED_OTHER;
    return refuse_as(fd, kind, strerror(error));
}

int Quon_UserFileOpen(const char *path, uint64_t *size)
{
    *size = 0;
    // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come.
    int fd;
    do fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return refuse(fd, errno);
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(fd, errno);
    if (!S_ISREG(st.st_mode)) return refuse_as(fd, QUON_REFUSED_NOT_REGULAR, "not a regular file");
    if (fcntl(fd, F_SETFL, 0) != 0) return refuse(fd, errno);
    *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

static thread_local const char *g_read_failure;

uint64_t Quon_UserFileRead(int fd, void *buffer, uint64_t n)
{
    uint64_t done = 0;
    g_read_failure = nullptr;
    while (done < n) {
        uint64_t chunk = n - done < (1u << 30) ? n - done : (1u << 30);
        ssize_t got = read(fd, static_cast<char *>(buffer) + done, static_cast<size_t>(chunk));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) g_read_failure = strerror(errno);
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
    }
    return done;
}

const char *Quon_UserFileReadFailure(void)
{
    return g_read_failure;
}

void Quon_UserFileClose(int fd)
{
    if (fd >= 0) close(fd);
}

FILE *Quon_UserFileStream(const char *path)
{
    uint64_t size;
    int fd = Quon_UserFileOpen(path, &size);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "r");
    if (!f) refuse(fd, errno);
    return f;
}

const char *Quon_UserFileRefusal(int *kind)
{
    if (kind) *kind = g_refusal.kind;
    return g_refusal.reason;
}

// A folder, FIFO or device at the name is never replaced by a file, nor is a file the user
// may not write: a folder they may write would let the rename through.
const char *Plat_UserRefusalOf(const std::string &target, struct stat *old, bool *existed)
{
    *existed = lstat(target.c_str(), old) == 0;
    if (!*existed || S_ISLNK(old->st_mode)) return nullptr;
    if (!S_ISREG(old->st_mode)) return S_ISDIR(old->st_mode) ? Plat_UserFailed(EISDIR) : "not a regular file";
    if ((old->st_mode & 0222) == 0) return Plat_UserFailed(EACCES);
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Plat_UserFailed(errno);
    return nullptr;
}

const char *Quon_UserFolderMake(const char *path)
{
    struct stat st;
    if (stat(path, &st) == 0) return S_ISDIR(st.st_mode) ? nullptr : strerror(ENOTDIR);
    if (mkdir(path, 0777) == 0) return nullptr;
    int error = errno;
    // Made meanwhile by someone else.
    if (error == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return strerror(error);
}

const char *Quon_UserFolderRefusal(const char *path)
{
    DIR *folder = opendir(path);
    if (!folder) return strerror(errno);
    closedir(folder);
    return nullptr;
}
