#include "platform/plat_path.h"

std::string Plat_PathJoin(const std::string &folder, const std::string &name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}
