#pragma once
// What the POSIX twin's files on user files share: what is at a name that a replace must leave
// alone, the reason a replace gives, the writes, the sweep of a folder and the rewrite in place.
#include <sys/stat.h>

#include <cstdint>
#include <string>

// Why what is at the target is not to be replaced, or null; *old gets what lstat tells of it
// and *existed whether there was anything.
const char *Plat_UserRefusalOf(const std::string &target, struct stat *old, bool *existed);
// 0, or the errno value of the failed write.
int Plat_UserWriteAll(int fd, const void *data, uint64_t size);
// The reason a replace gives, its kind kept for Quon_UserFileReplaceFailure.
const char *Plat_UserFailed(int error);
// What writers killed before their rename left in the folder, removed at its first replace
// in a run.
void Plat_UserSweepOnce(int folder);
// The target written over where it lies, once the room for the new contents is had; null, or
// the reason.
const char *Plat_UserWriteInPlace(const std::string &target, const void *data, uint64_t size, bool sync);
