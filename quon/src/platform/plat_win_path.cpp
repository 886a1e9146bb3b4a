/*
 * Builds and tests Windows paths, with either slash accepted.
 */
#include "platform/plat_path.h"

#include <cstring>

char Plat_PathSeparator(void)
{
    return '\\';
}

bool Plat_PathIsAbsolute(const char *path)
{
    return path[0] == '\\' || path[0] == '/' || (path[0] && path[1] == ':');
}

std::string Plat_PathJoin(const std::string &folder, const std::string &name)
{
    // A bare drive gets no backslash: C: and x give C:x, not C:\x.
    return folder.empty() || strchr("\\/:", folder.back()) ? folder + name : folder + "\\" + name;
}
