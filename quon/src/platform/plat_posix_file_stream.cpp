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
// Said instead of the system's words, for a file no stream goes to.
static const char *g_refusal;
static QuonStreamQuitTest g_quit_test;

static int failed(int error)
{
    g_error = error;
    g_refusal = nullptr;
    return 0;
}

static int refuse(const char *reason, int result)
{
    g_refusal = reason;
    return result;
}

void Quon_StreamSetQuitTest(QuonStreamQuitTest test)
{
    g_quit_test = test;
}

void Quon_StreamOpenStandardDescriptors(void)
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor, which is this one.
        int null = open("/dev/null", O_RDWR);
        if (null > fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// What a stream may claim or refuse to share: a regular file, or a FIFO or pipe. A device
// (/dev/null) takes what anyone writes to it.
static bool stream_file(const struct stat &st)
{
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
}

static bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Descriptors 1 and 2 as they were, where a stream's path named their file, and those paths,
// with the descriptor each named: /dev/stdout names where the text goes since.
static int g_kept[3] = {-1, -1, -1};
static struct {
    char path[PATH_MAX];
    int fd;
} g_claimed[QUON_STREAM_STDOUT_PATHS];

// Which of descriptors 1 and 2 are the file of a path, each path's noted (1 before 2).
static void find_claims(const char *const paths[QUON_STREAM_STDOUT_PATHS], bool taken[3])
{
    struct stat out[3];
    bool file[3] = {};
    for (int fd = 1; fd <= 2; fd++) file[fd] = fstat(fd, &out[fd]) == 0 && stream_file(out[fd]);
    for (int i = 0; i < QUON_STREAM_STDOUT_PATHS; i++) {
        struct stat named;
        if (!paths[i] || !*paths[i] || stat(paths[i], &named) != 0) continue;
        for (int fd = 2; fd >= 1; fd--)
            if (file[fd] && same_file(named, out[fd])) {
                taken[fd] = true;
                g_claimed[i].fd = fd;
                snprintf(g_claimed[i].path, PATH_MAX, "%s", paths[i]);
            }
    }
}

static int unclaim(void)
{
    for (int fd = 1; fd <= 2; fd++)
        if (g_kept[fd] >= 0) close(g_kept[fd]);
    g_kept[1] = g_kept[2] = -1;
    memset(g_claimed, 0, sizeof g_claimed);
    return 0;
}

int Quon_StreamClaimStandardOutput(const char *const paths[QUON_STREAM_STDOUT_PATHS])
{
    static bool asked;
    if (asked) return 0;
    asked = true;
    bool taken[3] = {};
    find_claims(paths, taken);
    if (!taken[1] && !taken[2]) return 0;
    fflush(stdout);
    fflush(stderr);
    for (int fd = 1; fd <= 2; fd++)
        if (taken[fd] && (g_kept[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) return unclaim();
    // A taken descriptor's text goes to the other one, or nowhere when that is the stream's too.
    int null = taken[1] && taken[2] ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    if (taken[1] && taken[2] && null < 0) return unclaim();
    for (int fd = 1; fd <= 2; fd++)
        if (taken[fd]) dup2(null >= 0 ? null : 3 - fd, fd);
    if (null >= 0) close(null);
    return 1;
}

// What the stream opens: the descriptor as it was for a path that named it, opened anew as the
// path was (a file is truncated, a pipe's open is its own).
static const char *opened_path(const char *path, char *kept, size_t size)
{
    for (const auto &claim : g_claimed)
        if (claim.path[0] && strcmp(claim.path, path) == 0) {
            snprintf(kept, size, "/dev/fd/%d", g_kept[claim.fd]);
            return kept;
        }
    return path;
}

// The streams open here, as descriptor + 1, so that one is not opened again by another path.
constexpr int OPEN_STREAMS = 8;
static int g_open[OPEN_STREAMS];
static int g_sharer = -1;

static int open_stream_of(const struct stat &named)
{
    for (int slot : g_open) {
        struct stat st;
        if (slot > 0 && fstat(slot - 1, &st) == 0 && same_file(st, named)) return slot - 1;
    }
    return -1;
}

// The first slot holding the value: a descriptor + 1, or 0 for a free slot.
static int *slot_of(int value)
{
    for (int &slot : g_open)
        if (slot == value) return &slot;
    return nullptr;
}

static const char k_terminal[] = "it is a terminal; send the recording to a file or a pipe";

int Quon_StreamCreate(const char *path)
{
    // A write to a pipe whose reader has gone then fails with EPIPE.
    Plat_BrokenPipesFailWrites();
    char kept[32];
    const char *opened = opened_path(path, kept, sizeof kept);
    // Checked before the open, which would truncate the other stream's file.
    struct stat named;
    if (stat(opened, &named) == 0 && stream_file(named) && (g_sharer = open_stream_of(named)) >= 0)
        return refuse("the file of another stream", QUON_STREAM_SHARED);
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
    if (isatty(fd)) {
        close(fd);
        return refuse(k_terminal, -1);
    }
    if (int *slot = slot_of(0)) *slot = fd + 1;
    return fd;
}

int Quon_StreamSharer(void)
{
    return g_sharer;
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
    if (int *slot = slot_of(fd + 1)) *slot = 0;
    // Linux has released the descriptor even when an interrupted close says EINTR.
    if (close(fd) != 0 && errno != EINTR) return failed(errno);
    return 1;
}

const char *Quon_StreamError(void)
{
    return g_refusal ? g_refusal : strerror(g_error);
}

const char *Quon_StreamNoReaderText(void)
{
    return "is a FIFO: the recording waits for a program to read it";
}
