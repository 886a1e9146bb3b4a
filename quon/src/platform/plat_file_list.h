#pragma once
// What each system's twin gives the folder listing of plat_file_list.cpp.
#include <cstdint>
#include <string>
#include <vector>

// Appends the names of the folder's files (no folders, no names beginning with "."), in the
// system's order; false when it cannot be read or memory runs out.
bool Plat_FileListNames(const std::string &host, std::vector<std::string> *names);
// The low 32 bits of the file's size, as the SDK's entry holds it; false when it cannot be
// found.
bool Plat_FileListSize(const std::string &host, uint32_t *size);
