#pragma once
// A file system of the test's own, for writes that must fail: a tmpfs of a few pages that can
// be filled up or fills as the program writes, or one mounted read-only; or, as `type` "ext2", one
// on a loop device whose file system cannot allocate a file's room ahead (its image lies beside
// the folder, at PATH.img). Mounting needs root (a Windows test has it mounted by the host, which
// only Wine lets it reach); `mounted` says whether it worked, and a test without it skips, giving
// `why`. Keep it local to the test body, so that it is unmounted before the fixture removes its
// folder.
#include <cstdint>
#include <string>

struct SmallFs {
    std::string path;
    bool mounted = false;
    const char *why = "mounting a small file system needs root";
    SmallFs(const std::string &where, bool read_only, uint64_t bytes = 64 * 1024, const std::string &type = "tmpfs");
    ~SmallFs();
    SmallFs(const SmallFs &) = delete;
    SmallFs &operator=(const SmallFs &) = delete;
    // Writes a file until no data block is left, then gives `room` bytes back; true when the
    // file system was full (ENOSPC, ERROR_DISK_FULL).
    bool fill(uint64_t room = 0) const;
};

// The host's shell command that makes a loop device's file system of the type for the folder
// at `host_path` (its path on the host) and mounts it there.
std::string SmallFsLoopCommand(const std::string &host_path, bool read_only, uint64_t bytes, const std::string &type);
