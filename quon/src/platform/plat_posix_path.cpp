/*
 * Builds and tests paths by the slash alone; an empty folder leaves the name as it is.
 */
#include "platform/plat_path.h"

char Plat_PathSeparator(void)
{
    return '/';
}

bool Plat_PathIsAbsolute(const char *path)
{
    return path[0] == '/';
}

std::string Plat_PathJoin(const std::string &folder, const std::string &name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}
