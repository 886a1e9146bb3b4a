// Host files named by the user, opened only when they are regular files.
#include "platform/plat_file_user.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

static bool write_all(int fd, const void *data, uint64_t size)
{
    uint64_t done = 0;
    while (done < size) {
        ssize_t put = write(fd, static_cast<const char *>(data) + done, static_cast<size_t>(size - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<uint64_t>(put);
    }
    return true;
}

int Quon_UserFileReplace(const char *path, const void *data, uint64_t size)
{
    struct stat old;
    bool existed = stat(path, &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) return 0;
    std::string temporary = std::string(path) + ".tmp";
    int fd;
    do fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    bool ok = write_all(fd, data, size);
    if (ok && existed) ok = fchmod(fd, old.st_mode & 07777) == 0;
    // On the disk before the rename, so that a power cut cannot leave the new name on an
    // empty file.
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok ? 1 : 0;
}
