/*
 * Joins a file name to SDL's preference folder, and reads a whole file of bounded size into a
 * string, closing the descriptor on success and failure alike.
 */
#include "port/pref_path.h"

#include "platform/plat_file_user.h"

#include <SDL3/SDL.h>

std::string PortPrefFilePath(const char *file_name)
{
    char *folder = SDL_GetPrefPath("", "skv");
    if (!folder) return {};
    std::string path = std::string(folder) + file_name;
    SDL_free(folder);
    return path;
}

// Opened without waiting, so that a FIFO or a device put there cannot hold the start.
int PortPrefFileRead(const char *path, size_t limit, std::string *text, const char **why)
{
    uint64_t size = 0;
    int fd = Quon_UserFileOpen(path, &size);
    if (fd < 0) {
        int kind = QUON_REFUSED_OTHER;
        *why = Quon_UserFileRefusal(&kind);
        return kind == QUON_REFUSED_ABSENT ? 0 : -1;
    }
    int result = 1;
    // Checked before the string is sized, so limit also bounds the memory taken.
    if (size > limit) {
        *why = "too large";
        result = -1;
    } else {
        text->assign(static_cast<size_t>(size), '\0');
        // A file that shrinks after the open yields fewer bytes and is refused.
        if (Quon_UserFileRead(fd, text->data(), size) != size) {
            *why = "could not be read whole";
            result = -1;
        }
    }
    Quon_UserFileClose(fd);
    return result;
}
