// Files the program writes as it runs, on POSIX descriptors.
#include "platform/plat_file_stream.h"
#include "platform/plat_signal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

static int g_error;
static QuonStreamQuitTest g_quit_test;

static int failed(int error)
{
    g_error = error;
    return 0;
}

void Quon_StreamSetQuitTest(QuonStreamQuitTest test)
{
    g_quit_test = test;
}

// The standard output as it was, once descriptor 1 takes the program's text to standard
// error, and the paths that named it: /dev/stdout names standard error since.
static int g_stdout = -1;
static char g_stdout_paths[QUON_STREAM_STDOUT_PATHS][PATH_MAX];

static bool names_stdout(const char *path, const struct stat &out)
{
    struct stat named;
    return path && *path && stat(path, &named) == 0 && named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

int Quon_StreamClaimStandardOutput(const char *const paths[QUON_STREAM_STDOUT_PATHS])
{
    struct stat out;
    if (g_stdout >= 0 || fstat(1, &out) != 0) return 0;
    int claimed = 0;
    for (int i = 0; i < QUON_STREAM_STDOUT_PATHS; i++)
        if (names_stdout(paths[i], out)) snprintf(g_stdout_paths[claimed++], PATH_MAX, "%s", paths[i]);
    if (claimed == 0) return 0;
    fflush(stdout);
    int kept = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (kept < 0 || dup2(2, 1) < 0) {
        if (kept >= 0) close(kept);
        return 0;
    }
    g_stdout = kept;
    return 1;
}

// What the stream opens: the standard output as it was for a path that named it, opened anew
// as the path was (a file is truncated, a pipe's open is its own).
static const char *opened_path(const char *path, char *kept, size_t size)
{
    for (const char *claimed : g_stdout_paths)
        if (g_stdout >= 0 && *claimed && strcmp(claimed, path) == 0) {
            snprintf(kept, size, "/dev/fd/%d", g_stdout);
            return kept;
        }
    return path;
}

int Quon_StreamCreate(const char *path)
{
    // A write to a pipe whose reader has gone then fails with EPIPE.
    Plat_BrokenPipesFailWrites();
    char kept[32];
    const char *opened = opened_path(path, kept, sizeof kept);
    // Without O_NONBLOCK the open of a FIFO waits for a reader, deaf to everything else; it
    // stays, so that a full pipe is waited for where a quit can end the wait.
    int fd;
    do fd = open(opened, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int error = errno;
        struct stat st;
        bool fifo = error == ENXIO && stat(opened, &st) == 0 && S_ISFIFO(st.st_mode);
        failed(error);
        return fifo ? QUON_STREAM_NO_READER : -1;
    }
    return fd;
}

// Until a full pipe has room again: 1, or 0 when the quit test says to stop or the wait fails.
static int wait_for_room(int fd)
{
    for (;;) {
        if (g_quit_test && g_quit_test()) return failed(ECANCELED);
        pollfd room = {fd, POLLOUT, 0};
        int r = poll(&room, 1, g_quit_test ? QUON_STREAM_QUIT_TEST_MS : -1);
        // A reader gone away shows as an error event, which the next write reports.
        if (r > 0) return 1;
        if (r < 0 && errno != EINTR) return failed(errno);
    }
}

// A failed piece is taken out of a file that can be cut again. The write moved the offset by
// exactly the bytes it took, so the piece's start needs no keeping (nor a seek per append).
static int cut_back(int fd, uint64_t done)
{
    off_t end = done > 0 ? lseek(fd, 0, SEEK_CUR) : -1;
    off_t start = end - static_cast<off_t>(done);
    if (end >= 0 && ftruncate(fd, start) == 0) lseek(fd, start, SEEK_SET);
    return 0;
}

int Quon_StreamAppend(int fd, const void *data, uint64_t n)
{
    uint64_t done = 0;
    while (done < n) {
        uint64_t chunk = n - done < (1u << 30) ? n - done : (1u << 30);
        ssize_t put = write(fd, static_cast<const char *>(data) + done, static_cast<size_t>(chunk));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait_for_room(fd)) continue;
            return cut_back(fd, done);
        }
        // A full disk takes part of a write and refuses the rest.
        if (put <= 0) {
            failed(put < 0 ? errno : EIO);
            return cut_back(fd, done);
        }
        done += static_cast<uint64_t>(put);
    }
    return 1;
}

int Quon_StreamSeekable(int fd)
{
    return lseek(fd, 0, SEEK_CUR) >= 0 ? 1 : 0;
}

int Quon_StreamPut(int fd, uint64_t offset, const void *data, uint64_t n)
{
    uint64_t done = 0;
    while (done < n) {
        ssize_t put = pwrite(fd, static_cast<const char *>(data) + done, static_cast<size_t>(n - done),
                             static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return failed(put < 0 ? errno : EIO);
        done += static_cast<uint64_t>(put);
    }
    return 1;
}

int Quon_StreamClose(int fd)
{
    // Linux has released the descriptor even when an interrupted close says EINTR.
    if (close(fd) != 0 && errno != EINTR) return failed(errno);
    return 1;
}

const char *Quon_StreamError(void)
{
    return strerror(g_error);
}

const char *Quon_StreamNoReaderText(void)
{
    return "is a FIFO: the recording waits for a program to read it";
}
