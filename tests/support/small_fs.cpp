// What both systems' small file systems share: the loop device's commands.
#include "tests/support/small_fs.h"

std::string SmallFsLoopCommand(const std::string &host_path, bool read_only, uint64_t bytes, const std::string &type)
{
    std::string image = "'" + host_path + ".img'", folder = "'" + host_path + "'";
    // No blocks kept for root: full is full for every user.
    std::string make =
        "truncate -s " + std::to_string(bytes) + " " + image + " && mkfs." + type + " -q -F -m 0 " + image;
    std::string put = " && mount -o loop" + std::string(read_only ? ",ro " : " ") + image + " " + folder;
    std::string for_all = read_only ? "" : " && chmod 0777 " + folder;
    return make + put + for_all;
}
