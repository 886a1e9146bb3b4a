// Host files named by the user, opened only when they are regular files.
#include "platform/plat_file_user.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static thread_local struct {
    char reason[128];
    int absent;
} g_refusal;

static int refuse(int fd, int error, const char *reason)
{
    if (fd >= 0) close(fd);
    g_refusal.absent = error == ENOENT;
    snprintf(g_refusal.reason, sizeof g_refusal.reason, "%s", reason ? reason : strerror(error));
    return -1;
}

int Quon_UserFileOpen(const char *path, uint64_t *size)
{
    *size = 0;
    // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come.
    int fd;
    do fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return refuse(fd, errno, nullptr);
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(fd, errno, nullptr);
    if (!S_ISREG(st.st_mode)) return refuse(fd, 0, "not a regular file");
    if (fcntl(fd, F_SETFL, 0) != 0) return refuse(fd, errno, nullptr);
    *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

uint64_t Quon_UserFileRead(int fd, void *buffer, uint64_t n)
{
    uint64_t done = 0;
    while (done < n) {
        uint64_t chunk = n - done < (1u << 30) ? n - done : (1u << 30);
        ssize_t got = read(fd, static_cast<char *>(buffer) + done, static_cast<size_t>(chunk));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
    }
    return done;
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
    if (!f) refuse(fd, errno, nullptr);
    return f;
}

const char *Quon_UserFileRefusal(int *absent)
{
    if (absent) *absent = g_refusal.absent;
    return g_refusal.reason;
}

// 0, or the errno value of the failed write.
static int write_all(int fd, const void *data, uint64_t size)
{
    uint64_t done = 0;
    while (done < size) {
        ssize_t put = write(fd, static_cast<const char *>(data) + done, static_cast<size_t>(size - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        if (put == 0) return EIO;
        done += static_cast<uint64_t>(put);
    }
    return 0;
}

// The file a chain of links ends at; for a dangling link, the place its file would have.
static int link_target(const char *path, std::string *target)
{
    std::string at = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return 0;
        }
        char to[PATH_MAX];
        ssize_t n = readlink(at.c_str(), to, sizeof to);
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= sizeof to) return ENAMETOOLONG;
        size_t slash = at.rfind('/');
        // A relative link is relative to the folder that holds it.
        std::string folder = to[0] == '/' || slash == std::string::npos ? "" : at.substr(0, slash + 1);
        at = folder + std::string(to, static_cast<size_t>(n));
    }
    return ELOOP;
}

// A new file beside the target under a name no other writer has: created exclusively, so a
// link or a file already at the name is never written through. -1 with errno set.
static int create_temporary(const std::string &target, std::string *name)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[24];
        snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
        *name = target + suffix;
        int fd;
        do fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The data, the old file's permissions, and on the disk before the rename, so that a power
// cut cannot leave the new name on an empty file. 0 or the errno value.
static int fill(int fd, const void *data, uint64_t size, const struct stat *old)
{
    int error = write_all(fd, data, size);
    if (!error && old && fchmod(fd, old->st_mode & 07777) != 0) error = errno;
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    return error;
}

// A folder, FIFO or device at the name is never replaced by a file.
static const char *refusal_of(const std::string &target, struct stat *old, bool *existed)
{
    *existed = lstat(target.c_str(), old) == 0;
    if (!*existed || S_ISREG(old->st_mode) || S_ISLNK(old->st_mode)) return nullptr;
    return S_ISDIR(old->st_mode) ? strerror(EISDIR) : "not a regular file";
}

static const char *replace_at(const std::string &target, const void *data, uint64_t size, std::string *kept)
{
    struct stat old;
    bool existed;
    const char *why = refusal_of(target, &old, &existed);
    if (why && !kept) return why;
    std::string temporary;
    int fd = create_temporary(target, &temporary);
    if (fd < 0) return strerror(errno);
    int error = fill(fd, data, size, existed && S_ISREG(old.st_mode) ? &old : nullptr);
    if (error) {
        unlink(temporary.c_str());
        return strerror(error);
    }
    if (!why && rename(temporary.c_str(), target.c_str()) == 0) return nullptr;
    if (!why) why = strerror(errno);
    if (kept)
        *kept = temporary;
    else
        unlink(temporary.c_str());
    return why;
}

const char *Quon_UserFileReplace(const char *path, const void *data, uint64_t size, std::string *kept)
{
    std::string target;
    int error = link_target(path, &target);
    return error ? strerror(error) : replace_at(target, data, size, kept);
}

const char *Quon_UserFileReplaceName(const char *path, const void *data, uint64_t size)
{
    return replace_at(path, data, size, nullptr);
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
