#include "port/pref_path.h"

#include <SDL3/SDL.h>

std::string PortPrefFilePath(const char *file_name)
{
    char *folder = SDL_GetPrefPath("", "skv");
    if (!folder) return {};
    std::string path = std::string(folder) + file_name;
    SDL_free(folder);
    return path;
}
