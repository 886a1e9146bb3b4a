// User files replaced through a temporary file of their own, renamed into place or, for data
// kept for the user, to a name of its own.
#include "platform/plat_file_temp_name.h"
#include "platform/plat_file_user.h"
#include "platform/plat_posix_file_user_internal.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// 0, or the errno value of the failed write.
int Plat_UserWriteAll(int fd, const void *data, uint64_t size)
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
    int error = Plat_UserWriteAll(fd, data, size);
    if (!error && old) error = take_over(fd, old);
    if (!error && sync && fsync(fd) != 0) error = errno;
    return error;
}

static thread_local int g_failure;

// The reason a replace gives, its kind kept for Quon_UserFileReplaceFailure.
const char *Plat_UserFailed(int error)
{
    g_failure = error == EACCES  ? QUON_REPLACE_DENIED
                : error == EROFS ? QUON_REPLACE_READ_ONLY_MEDIUM
                                 : QUON_REPLACE_OTHER;
    return strerror(error);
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
    const char *why = Plat_UserRefusalOf(target, &old, &existed);
    if (why && !r.kept) return why;
    std::string name;
    Plat_UserSweepOnce(folder);
    int fd = create_temporary(folder, Plat_TempPrefix(base), &name);
    if (fd < 0) {
        int error = errno;
        bool in_place = !why && existed && S_ISREG(old.st_mode) && (error == EACCES || error == EPERM);
        if (in_place) return Plat_UserWriteInPlace(target, r.data, r.size, r.sync);
        return why ? why : Plat_UserFailed(error);
    }
    int error = fill(fd, r.data, r.size, existed && S_ISREG(old.st_mode) ? &old : nullptr, r.sync);
    if (error) {
        unlinkat(folder, name.c_str(), 0);
        close(fd);
        return Plat_UserFailed(error);
    }
    if (!why && renameat(folder, name.c_str(), folder, base.c_str()) == 0) {
        close(fd);
        return nullptr;
    }
    if (!why) why = Plat_UserFailed(errno);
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
    if (folder < 0) return Plat_UserFailed(errno);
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
    return error ? Plat_UserFailed(error) : replace_at(target, {data, size, kept, true});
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
        return Plat_UserFailed(errno);
    }
    // Once the data is on the disk, closing can lose nothing of it.
    int error = Plat_UserWriteAll(fd, data, size);
    if (!error && fsync(fd) != 0) error = errno;
    // Removed only while the name is still this file.
    if (error && still_named(AT_FDCWD, path, fd)) unlink(path);
    close(fd);
    return error ? Plat_UserFailed(error) : nullptr;
}
