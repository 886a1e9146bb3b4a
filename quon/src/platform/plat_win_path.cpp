#include "platform/plat_path.h"

#include <cstring>

std::string Plat_PathJoin(const std::string &folder, const std::string &name)
{
    return folder.empty() || strchr("\\/:", folder.back()) ? folder + name : folder + "\\" + name;
}
