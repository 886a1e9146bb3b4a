// Files the program writes as it runs, on POSIX descriptors.
#include "platform/plat_file_stream.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

static int g_error;

static int failed(int error)
{
    g_error = error;
    return 0;
}

int Quon_StreamCreate(const char *path)
{
    // Without O_NONBLOCK the open of a FIFO waits for a reader, deaf to everything else.
    int fd;
    do fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int error = errno;
        struct stat st;
        bool fifo = error == ENXIO && stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
        failed(error);
        return fifo ? QUON_STREAM_NO_READER : -1;
    }
    // Once open, a pipe's writes wait for its reader as a file's wait for the disk.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failed(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// SIGPIPE is held back while writing, and the one the write raised taken, so a reader gone
// away shows as EPIPE instead of ending the program.
static ssize_t write_held(int fd, const void *data, size_t n)
{
    sigset_t pipe_signal, old;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
    ssize_t put = write(fd, data, n);
    int error = errno;
    if (put < 0 && error == EPIPE && !sigismember(&old, SIGPIPE)) {
        const timespec none = {0, 0};
        sigtimedwait(&pipe_signal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return put;
}

int Quon_StreamAppend(int fd, const void *data, uint64_t n)
{
    off_t start = lseek(fd, 0, SEEK_CUR);
    uint64_t done = 0;
    while (done < n) {
        uint64_t chunk = n - done < (1u << 30) ? n - done : (1u << 30);
        ssize_t put = write_held(fd, static_cast<const char *>(data) + done, static_cast<size_t>(chunk));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A full disk takes part of a write and refuses the rest.
            int error = put < 0 ? errno : EIO;
            if (start >= 0 && done > 0 && ftruncate(fd, start) == 0) lseek(fd, start, SEEK_SET);
            return failed(error);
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
