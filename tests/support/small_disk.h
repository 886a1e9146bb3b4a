#pragma once
// A filesystem of the test's own a few pages large, mounted on a folder, so that the
// program's writes meet a full disk. Mounting needs root; without it the test is skipped.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

struct SmallDisk {
    std::string path;
    std::string refused; // why there is no disk; empty once mounted
    SmallDisk(const std::string &folder, uint64_t bytes) : path(folder)
    {
        std::error_code e;
        std::filesystem::create_directories(folder, e);
        std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (geteuid() != 0)
            refused = "not root";
        else if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            refused = std::string("mount refused: ") + strerror(errno);
    }
    ~SmallDisk()
    {
        if (refused.empty()) umount2(path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
};
