// A replaced file's temporary names: short whatever the file's name, and of one shape that
// no name a user gives a file is likely to have; the names of what is kept beside a file; and
// the folders this run has swept.
#include "platform/plat_file_temp_name.h"
#include "platform/plat_file_user.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

static uint32_t fnv1a(const std::string &text)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

std::string Plat_TempPrefix(const std::string &base)
{
    char prefix[24];
    snprintf(prefix, sizeof prefix, ".skvtmp-%08x-", static_cast<unsigned>(fnv1a(base)));
    return prefix;
}

std::string Plat_TempName(const std::string &prefix, uint32_t random)
{
    char suffix[16];
    snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random));
    return prefix + suffix;
}

bool Plat_IsTempName(const char *entry, bool any_case)
{
    static const char shape[] = ".skvtmp-########-########";
    if (strlen(entry) != sizeof shape - 1) return false;
    for (size_t i = 0; i < sizeof shape - 1; i++) {
        char c = any_case && entry[i] >= 'A' && entry[i] <= 'Z' ? static_cast<char>(entry[i] - 'A' + 'a') : entry[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (shape[i] == '#' ? !hex : c != shape[i]) return false;
    }
    return true;
}

std::string Quon_KeptName(const std::string &first, int n)
{
    return n == 0 ? first : first + "." + std::to_string(n);
}

static std::mutex g_seen_lock;
static std::vector<std::string> g_seen;

bool Plat_FolderFirstSeen(const std::string &key)
{
    std::lock_guard<std::mutex> hold(g_seen_lock);
    if (std::find(g_seen.begin(), g_seen.end(), key) != g_seen.end()) return false;
    g_seen.push_back(key);
    return true;
}
