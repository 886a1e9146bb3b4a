// Host files named by the user, opened only when they are regular files.
#include "platform/plat_file_temp_name.h"
#include "platform/plat_file_user.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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
    if (!f) refuse(fd, errno);
    return f;
}

const char *Quon_UserFileRefusal(int *kind)
{
    if (kind) *kind = g_refusal.kind;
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

// The folder a target lies in, open for the calls made relative to it (so that a path near
// PATH_MAX still has room for the temporary file's name), and the target's name in it.
static int open_folder(const std::string &target, std::string *folder, std::string *base)
{
    size_t slash = target.rfind('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    *base = slash == std::string::npos ? target : target.substr(slash + 1);
    return open(folder->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Only a regular file whose writer is gone is removed: the lock fails while it lives, and the
// name must still be the file that was locked.
static void remove_if_abandoned(int folder, const char *name)
{
    struct stat named, held;
    if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
    int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    if (fstat(fd, &held) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        unlinkat(folder, name, 0);
    close(fd);
}

// What writers killed before their rename left in the folder, whichever file each was for.
// A folder that cannot be listed keeps them.
static void sweep(int folder)
{
    int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR *d = fdopendir(listing);
    if (!d) {
        close(listing);
        return;
    }
    std::vector<std::string> found;
    while (struct dirent *e = readdir(d))
        if (Plat_IsTempName(e->d_name, false)) found.push_back(e->d_name);
    closedir(d);
    for (const std::string &name : found) remove_if_abandoned(folder, name.c_str());
}

// Once a run for each folder, so that a write's cost does not grow with the folder. A folder
// is known by its device and inode, with its birth time where the system tells it, as an inode
// of a folder removed meanwhile may come back as another's. Where statx is refused (a sandbox
// that filters the calls it does not know), fstat tells the device and inode.
static void sweep_once(int folder)
{
    struct statx st;
    struct stat plain;
    char key[96];
    if (statx(folder, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) == 0)
        snprintf(key, sizeof key, "%x:%x:%llx:%llx.%x", st.stx_dev_major, st.stx_dev_minor,
                 static_cast<unsigned long long>(st.stx_ino),
                 st.stx_mask & STATX_BTIME ? static_cast<unsigned long long>(st.stx_btime.tv_sec) : 0ull,
                 st.stx_mask & STATX_BTIME ? st.stx_btime.tv_nsec : 0u);
    else if (fstat(folder, &plain) == 0)
        snprintf(key, sizeof key, "%x:%x:%llx:0.0", major(plain.st_dev), minor(plain.st_dev),
                 static_cast<unsigned long long>(plain.st_ino));
    else
        return;
    if (Plat_FolderFirstSeen(key)) sweep(folder);
}

static bool still_named(int folder, const char *name, int fd)
{
    struct stat named, held;
    return fstat(fd, &held) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// A new file beside the target under a name no other writer has: created exclusively, so a
// link or a file already at the name is never written through, and locked until the rename.
// -1 with errno set.
static int create_temporary(int folder, const std::string &prefix, std::string *name)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; attempt++) {
        *name = Plat_TempName(prefix, random());
        int fd = openat(folder, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno == EEXIST || errno == EINTR)) continue;
        if (fd < 0) return -1;
        // Another writer's sweep may have taken it before the lock, and removes it. A file
        // system without locks still takes the file, unguarded.
        bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && still_named(folder, name->c_str(), fd)) return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The old file's owner and group where the user may set them (changed only where the new file
// differs, so a setgid folder's group stays as it gives it), then its permissions.
static int take_over(int fd, const struct stat *old)
{
    struct stat now;
    if (fstat(fd, &now) != 0) return errno;
    if (now.st_gid != old->st_gid && fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0 && errno != EPERM)
        return errno;
    if (now.st_uid != old->st_uid && fchown(fd, old->st_uid, static_cast<gid_t>(-1)) != 0 && errno != EPERM)
        return errno;
    return fchmod(fd, old->st_mode & 07777) == 0 ? 0 : errno;
}

// The data and the old file's rights, on the disk before the rename when `sync`, so that a
// power cut cannot leave the new name on an empty file. 0 or the errno value.
static int fill(int fd, const void *data, uint64_t size, const struct stat *old, bool sync)
{
    int error = write_all(fd, data, size);
    if (!error && old) error = take_over(fd, old);
    if (!error && sync && fsync(fd) != 0) error = errno;
    return error;
}

static thread_local int g_failure;

// The reason a replace gives, its kind kept for Quon_UserFileReplaceFailure.
static const char *failed(int error)
{
    g_failure = error == EACCES  ? QUON_REPLACE_DENIED
                : error == EROFS ? QUON_REPLACE_READ_ONLY_MEDIUM
                                 : QUON_REPLACE_OTHER;
    return strerror(error);
}

// A folder, FIFO or device at the name is never replaced by a file, nor is a file the user
// may not write: a folder they may write would let the rename through.
static const char *refusal_of(const std::string &target, struct stat *old, bool *existed)
{
    *existed = lstat(target.c_str(), old) == 0;
    if (!*existed || S_ISLNK(old->st_mode)) return nullptr;
    if (!S_ISREG(old->st_mode)) return S_ISDIR(old->st_mode) ? failed(EISDIR) : "not a regular file";
    if ((old->st_mode & 0222) == 0) return failed(EACCES);
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return failed(errno);
    return nullptr;
}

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
static const char *write_in_place(const std::string &target, const void *data, uint64_t size, bool sync)
{
    int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    struct stat st;
    int error = fstat(fd, &st) != 0 ? errno : 0;
    if (!error && !S_ISREG(st.st_mode)) {
        close(fd);
        return "not a regular file";
    }
    if (!error) error = secure_room(fd, static_cast<uint64_t>(st.st_size), size);
    if (!error) error = write_all(fd, data, size);
    // Cut only once the new contents are all there.
    if (!error && ftruncate(fd, static_cast<off_t>(size)) != 0) error = errno;
    if (!error && sync && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    return error ? failed(error) : nullptr;
}

struct Replace {
    const void *data;
    uint64_t size;
    QuonKept *kept;
    bool sync;
};

// Renamed only where nothing is at the new name: renameat2's own refusal, or where a file
// system has no such rename, a hard link (which fails at anything there, a link too) and the
// old name's removal. 0 or the errno value.
static int rename_new(int folder, const char *from, const char *to)
{
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (linkat(folder, from, folder, to, 0) != 0) return errno;
    unlinkat(folder, from, 0);
    return 0;
}

// Data written but not put in place, moved out of its temporary file's name, which a later
// run's sweep would take, to a name of its own; it stays in the temporary file where none
// can be had. Still locked meanwhile, so no other writer's sweep takes it.
static void keep_aside(int folder, const std::string &folder_path, const std::string &base,
                       const std::string &temporary, QuonKept *kept)
{
    std::string name = temporary;
    kept->temporary = 1;
    for (int n = 0; n < QUON_KEPT_NAMES; n++) {
        std::string candidate = Quon_KeptName(base + ".new", n);
        int error = rename_new(folder, temporary.c_str(), candidate.c_str());
        if (error == EEXIST) continue;
        if (!error) {
            name = candidate;
            kept->temporary = 0;
        }
        break;
    }
    kept->path = (folder_path == "/" ? "" : folder_path) + "/" + name;
}

// The temporary file written, locked until it is renamed over the target or given up.
static const char *replace_in(int folder, const std::string &folder_path, const std::string &target,
                              const std::string &base, const Replace &r)
{
    struct stat old;
    bool existed;
    const char *why = refusal_of(target, &old, &existed);
    if (why && !r.kept) return why;
    std::string name;
    sweep_once(folder);
    int fd = create_temporary(folder, Plat_TempPrefix(base), &name);
    if (fd < 0) {
        int error = errno;
        bool in_place = !why && existed && S_ISREG(old.st_mode) && (error == EACCES || error == EPERM);
        if (in_place) return write_in_place(target, r.data, r.size, r.sync);
        return why ? why : failed(error);
    }
    int error = fill(fd, r.data, r.size, existed && S_ISREG(old.st_mode) ? &old : nullptr, r.sync);
    if (error) {
        unlinkat(folder, name.c_str(), 0);
        close(fd);
        return failed(error);
    }
    if (!why && renameat(folder, name.c_str(), folder, base.c_str()) == 0) {
        close(fd);
        return nullptr;
    }
    if (!why) why = failed(errno);
    if (r.kept)
        keep_aside(folder, folder_path, base, name, r.kept);
    else
        unlinkat(folder, name.c_str(), 0);
    close(fd);
    return why;
}

static const char *replace_at(const std::string &target, const Replace &r)
{
    std::string folder_path, base;
    int folder = open_folder(target, &folder_path, &base);
    if (folder < 0) return failed(errno);
    const char *why = replace_in(folder, folder_path, target, base, r);
    close(folder);
    return why;
}

const char *Quon_UserFileReplace(const char *path, const void *data, uint64_t size, QuonKept *kept)
{
    g_failure = QUON_REPLACE_OTHER;
    if (kept) *kept = {};
    std::string target;
    int error = link_target(path, &target);
    return error ? failed(error) : replace_at(target, {data, size, kept, true});
}

// A reader never sees half of it without the sync: it appears at its name only whole.
const char *Quon_UserFileReplaceName(const char *path, const void *data, uint64_t size)
{
    g_failure = QUON_REPLACE_OTHER;
    return replace_at(path, {data, size, nullptr, false});
}

int Quon_UserFileReplaceFailure(void)
{
    return g_failure;
}

// Created exclusive: O_EXCL fails at a link, dangling or not, as at anything else there.
const char *Quon_UserFileCreateNew(const char *path, const void *data, uint64_t size, int *taken)
{
    g_failure = QUON_REPLACE_OTHER;
    *taken = 0;
    // Its owner's alone: it may copy a file no one else could read.
    int fd;
    do fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *taken = errno == EEXIST;
        return failed(errno);
    }
    // Once the data is on the disk, closing can lose nothing of it.
    int error = write_all(fd, data, size);
    if (!error && fsync(fd) != 0) error = errno;
    // Removed only while the name is still this file.
    if (error && still_named(AT_FDCWD, path, fd)) unlink(path);
    close(fd);
    return error ? failed(error) : nullptr;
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
