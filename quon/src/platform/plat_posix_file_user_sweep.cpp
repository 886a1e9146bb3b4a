// The sweep of a folder: the temporary files of writers that are gone, removed at the first
// replace in the folder in a run.
#include "platform/plat_file_temp_name.h"
#include "platform/plat_posix_file_user_internal.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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
void Plat_UserSweepOnce(int folder)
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
