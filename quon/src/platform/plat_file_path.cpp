// SDK paths to host paths: the mapping rule, the program's own folder they lie in, and
// the refusal of paths that would leave it.
#include "platform/plat_file_path.h"
#include "platform/plat_file.h"
#include "quon/log/log.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

static HostPathMapper g_mapper;

void Quon_CardSetPathMapper(HostPathMapper mapper)
{
    g_mapper = mapper;
}

const char *Quon_HostRoot(void)
{
    static std::string root;
    static bool looked;
    if (!looked) {
        looked = true;
        char *prefs = SDL_GetPrefPath("", "skv");
        if (prefs) {
            root = std::string(prefs) + "host/";
            SDL_free(prefs);
            if (!SDL_CreateDirectory(root.c_str())) {
                QUON_LOGW("cannot make the folder for host files %s: %s", root.c_str(), SDL_GetError());
                root.clear();
            }
        }
    }
    return root.empty() ? nullptr : root.c_str();
}

// Whether a mapped path stays inside the host folder: not absolute, no ".." component.
static bool stays_inside(const char *mapped)
{
    if (mapped[0] == '/') return false;
    for (const char *p = mapped; *p;) {
        const char *end = strchr(p, '/');
        size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') return false;
        p += n;
        if (*p) p++;
    }
    return true;
}

std::string HostPathOf(const char *mapped, const char *sdk_path)
{
    const char *root = Quon_HostRoot();
    if (!root) {
        QUON_LOGW("no folder for host files, '%s' cannot be reached", sdk_path);
        return {};
    }
    if (!stays_inside(mapped)) {
        QUON_LOGW("path '%s' mapped as '%s' leaves the folder for host files", sdk_path, mapped);
        return {};
    }
    return std::string(root) + mapped;
}

int Quon_HostMakeFolder(const char *mapped)
{
    std::string path = HostPathOf(mapped, mapped);
    return !path.empty() && SDL_CreateDirectory(path.c_str()) ? 1 : 0;
}

static bool is_card_path(const char *path)
{
    return strlen(path) >= 5 && path[0] == 'b' && path[1] == 'u' && path[4] == ':';
}

// "bu00:NAME" to "bu00/NAME", making the card's folder; an empty name or one beginning
// with "*" names the folder itself.
static void map_card_path(char *out, const char *path, int size)
{
    char folder[5] = {path[0], path[1], path[2], path[3], 0};
    for (char &c : folder)
        if (c == '\\') c = '/';
    Quon_HostMakeFolder(folder);
    const char *name = path + 5;
    snprintf(out, static_cast<size_t>(size), "%s/%s", folder, *name == '*' ? "" : name);
}

// "\" becomes "/"; the last component keeps at most 19 characters.
static void finish_path(char *out)
{
    for (char *p = out; *p; p++)
        if (*p == '\\') *p = '/';
    char *last = strrchr(out, '/');
    last = last ? last + 1 : out;
    if (strlen(last) > 19) last[19] = 0;
}

void MapHostPath(char *out, const char *path, int size)
{
    if (size <= 0) return;
    if (!(g_mapper && g_mapper(out, path, size) >= 0)) {
        if (is_card_path(path))
            map_card_path(out, path, size);
        else
            snprintf(out, static_cast<size_t>(size), "%s", path);
    }
    out[size - 1] = 0;
    finish_path(out);
}
