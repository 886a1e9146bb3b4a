#pragma once
// A file system of the test's own, for writes that must fail: a tmpfs of a few pages that can
// be filled up or fills as the program writes, or one mounted read-only; or, as `type` "ext2", one
// on a loop device whose file system cannot allocate a file's room ahead (its image lies beside
// the folder, at PATH.img). Mounting needs root; `mounted` says whether it worked,
// and a test without it skips, giving `why`. Keep it local to the test body, so that it is unmounted before
// the fixture removes its folder. Windows programs cannot mount one: there it is never mounted.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

struct SmallFs {
    std::string path;
    bool mounted = false;
#ifdef _WIN32
    const char *why = "a Windows program cannot mount a small file system to fill or make read-only";
#else
    const char *why = "mounting a small file system needs root";
#endif
    SmallFs(const std::string &where, bool read_only, uint64_t bytes = 64 * 1024, const std::string &type = "tmpfs")
    {
        path = where;
        std::filesystem::create_directories(path);
#ifndef _WIN32
        if (geteuid() != 0) return;
        if (type == "tmpfs") {
            unsigned long flags = MS_NOSUID | MS_NODEV | (read_only ? MS_RDONLY : 0);
            std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
            mounted = mount("tmpfs", path.c_str(), "tmpfs", flags, options.c_str()) == 0;
            return;
        }
        why = "no loop device could be mounted here";
        std::string image = "'" + path + ".img'", folder = "'" + path + "'";
        // No blocks kept for root: full is full for every user.
        std::string make =
            "truncate -s " + std::to_string(bytes) + " " + image + " && mkfs." + type + " -q -F -m 0 " + image;
        std::string put = " && mount -o loop" + std::string(read_only ? ",ro " : " ") + image + " " + folder;
        std::string for_all = read_only ? "" : " && chmod 0777 " + folder;
        mounted = std::system((make + put + for_all).c_str()) == 0;
#else
        (void)read_only;
        (void)bytes;
        (void)type;
#endif
    }
    ~SmallFs()
    {
#ifndef _WIN32
        if (mounted) umount2(path.c_str(), MNT_DETACH);
#endif
    }
    SmallFs(const SmallFs &) = delete;
    SmallFs &operator=(const SmallFs &) = delete;
    // Writes a file until no data block is left, then gives `room` bytes back; true when the
    // file system was full.
    bool fill(uint64_t room = 0) const
    {
#ifdef _WIN32
        (void)room;
        return false;
#else
        int fd = open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        static const char block[4096] = {};
        while (write(fd, block, sizeof block) > 0) {}
        bool full = errno == ENOSPC;
        off_t size = lseek(fd, 0, SEEK_END);
        if (room && (size < static_cast<off_t>(room) || ftruncate(fd, size - static_cast<off_t>(room)) != 0))
            full = false;
        close(fd);
        return full;
#endif
    }
};
