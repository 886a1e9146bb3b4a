// A replaced file's temporary names: short whatever the file's name, and found again by the
// hash of that name.
#include "platform/plat_file_temp_name.h"

#include <cstdio>

static uint32_t fnv1a(const std::string &text)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

static bool is_hex8(const char *text)
{
    for (int i = 0; i < 8; i++)
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
    return text[8] == 0;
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

bool Plat_IsTempOf(const std::string &entry, const std::string &prefix, const std::string &base)
{
    if (entry.compare(0, prefix.size(), prefix) == 0) return is_hex8(entry.c_str() + prefix.size());
    return entry.compare(0, base.size(), base) == 0 && entry.compare(base.size(), 5, ".tmp-") == 0 &&
           is_hex8(entry.c_str() + base.size() + 5);
}
