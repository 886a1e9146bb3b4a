#include "port/tools/savestate.h"

#include <SDL3/SDL.h>

#include <string>

const char *PortStateFilePath(void)
{
    static std::string path;
    if (path.empty()) {
        char *pref = SDL_GetPrefPath("", "skv");
        if (!pref) return nullptr;
        path = std::string(pref) + "state1.skvstate";
        SDL_free(pref);
    }
    return path.c_str();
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
