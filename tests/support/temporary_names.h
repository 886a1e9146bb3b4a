#pragma once
// The names the file replace gives its temporary files, for tests that look for them or plant
// things where they would be.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// ".skvtmp-HHHHHHHH-" for a file of this base name: the FNV-1a 32-bit hash of the name.
inline std::string TemporaryPrefix(const std::string &base)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : base) hash = (hash ^ c) * 16777619u;
    char prefix[24];
    snprintf(prefix, sizeof prefix, ".skvtmp-%08x-", static_cast<unsigned>(hash));
    return prefix;
}

// How many temporary files of any target lie in the folder.
inline int TemporaryFilesIn(const std::filesystem::path &folder)
{
    int found = 0;
    for (const std::filesystem::directory_entry &e : std::filesystem::directory_iterator(folder))
        found += e.path().filename().string().rfind(".skvtmp-", 0) == 0;
    return found;
}
