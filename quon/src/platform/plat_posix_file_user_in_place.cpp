// A user file rewritten where it lies, the room for its new contents had first.
#include "platform/plat_posix_file_user_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Zeros from the old end to the new, so that the blocks are the file's before its old bytes
// are touched. 0 or the errno value.
static int write_zeros(int fd, uint64_t from, uint64_t to)
{
    static const char zeros[65536] = {};
    while (from < to) {
        size_t chunk = to - from < sizeof zeros ? static_cast<size_t>(to - from) : sizeof zeros;
        ssize_t put = pwrite(fd, zeros, chunk, static_cast<off_t>(from));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        if (put == 0) return EIO;
        from += static_cast<uint64_t>(put);
    }
    return 0;
}

// The holes of a sparse file below `end` filled with zeros, which they read as already, so
// that writing over them later needs no room the disk may not have. 0 or the errno value.
static int fill_holes(int fd, uint64_t end)
{
    for (uint64_t at = 0; at < end;) {
        off_t hole = lseek(fd, static_cast<off_t>(at), SEEK_HOLE);
        // A file system that cannot tell its holes says so, or calls the whole file data.
        if (hole < 0) return errno == ENXIO || errno == EINVAL ? 0 : errno;
        if (static_cast<uint64_t>(hole) >= end) return 0;
        off_t data = lseek(fd, hole, SEEK_DATA);
        if (data < 0 && errno != ENXIO) return errno;
        uint64_t stop = data < 0 || static_cast<uint64_t>(data) > end ? end : static_cast<uint64_t>(data);
        if (int error = write_zeros(fd, static_cast<uint64_t>(hole), stop)) return error;
        at = stop;
    }
    return 0;
}

// Room for `size` bytes, had before the old contents are touched: a write past the file size
// limit would stop part-way, and one past the disk's room would leave part of the old file.
// glibc's posix_fallocate is not used, as where the file system cannot allocate it writes
// into the file itself; there zeros in the old file's holes and past its old end do. On
// failure the file reads as it was. 0 or the errno value.
static int secure_room(int fd, uint64_t old_size, uint64_t size)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) return EFBIG;
    if (size == 0) return 0;
    int error, done;
    do done = fallocate(fd, 0, 0, static_cast<off_t>(size));
    while (done != 0 && errno == EINTR);
    error = done == 0 ? 0 : errno;
    if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
        error = fill_holes(fd, size < old_size ? size : old_size);
        // The search for holes moved the offset the write starts from.
        if (!error && lseek(fd, 0, SEEK_SET) != 0) error = errno;
        if (!error && size > old_size) error = write_zeros(fd, old_size, size);
    }
    if (error && size > old_size && ftruncate(fd, static_cast<off_t>(old_size)) != 0) return errno;
    return error;
}

// Where no file can be created beside it, a file the user may write is rewritten where it
// lies, once the room for the new contents is had; a kill in the write can still leave it
// part new, part old.
const char *Plat_UserWriteInPlace(const std::string &target, const void *data, uint64_t size, bool sync)
{
    int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Plat_UserFailed(errno);
    struct stat st;
    int error = fstat(fd, &st) != 0 ? errno : 0;
    if (!error && !S_ISREG(st.st_mode)) {
        close(fd);
        return "not a regular file";
    }
    if (!error) error = secure_room(fd, static_cast<uint64_t>(st.st_size), size);
    if (!error) error = Plat_UserWriteAll(fd, data, size);
    // Cut only once the new contents are all there.
    if (!error && ftruncate(fd, static_cast<off_t>(size)) != 0) error = errno;
    if (!error && sync && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    return error ? Plat_UserFailed(error) : nullptr;
}
