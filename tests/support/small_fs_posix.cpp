// The small file system on Linux: mounted by the test itself.
#include "tests/support/small_fs.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

SmallFs::SmallFs(const std::string &where, bool read_only, uint64_t bytes, const std::string &type)
{
    path = where;
    std::filesystem::create_directories(path);
    if (geteuid() != 0) return;
    if (type == "tmpfs") {
        unsigned long flags = MS_NOSUID | MS_NODEV | (read_only ? MS_RDONLY : 0);
        std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        mounted = mount("tmpfs", path.c_str(), "tmpfs", flags, options.c_str()) == 0;
        return;
    }
    // Root is present from here on, so the default reason no longer fits a failure.
    why = "no loop device could be mounted here";
    mounted = std::system(SmallFsLoopCommand(path, read_only, bytes, type).c_str()) == 0;
}

SmallFs::~SmallFs()
{
    // Detaching takes the mount off the folder at once, even while a file on it is open.
    if (mounted) umount2(path.c_str(), MNT_DETACH);
}

bool SmallFs::fill(uint64_t room) const
{
    int fd = open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char block[4096] = {};
    while (write(fd, block, sizeof block) > 0) {}
    // The loop ends on any write error, so errno decides, read before lseek can change it.
    bool full = errno == ENOSPC;
    off_t size = lseek(fd, 0, SEEK_END);
    // With a filler of 65536 bytes and room 4096 the file is cut to 61440; a filler smaller than
    // room gives false.
    if (room && (size < static_cast<off_t>(room) || ftruncate(fd, size - static_cast<off_t>(room)) != 0)) full = false;
    close(fd);
    return full;
}
