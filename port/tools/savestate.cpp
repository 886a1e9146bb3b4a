#include "port/tools/savestate.h"

#include "port/pref_path.h"

#include <SDL3/SDL.h>

#include <string>

const char *PortStateFilePath(void)
{
    static std::string path;
    if (path.empty()) path = PortPrefFilePath("state1.skvstate");
    return path.empty() ? nullptr : path.c_str();
}

int PortStateSaveFile(const char *path)
{
    SDL_SetError(path ? "save states are not available yet" : "no state file");
    return -1;
}

int PortStateLoadFile(const char *path)
{
    SDL_SetError(path ? "save states are not available yet" : "no state file");
    return -1;
}
