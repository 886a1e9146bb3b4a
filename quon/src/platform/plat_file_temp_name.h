#pragma once
// The names of a replaced file's temporary files (see Quon_UserFileReplace), the same on
// every system: what a writer creates and what its sweep takes for a temporary file.
#include <cstdint>
#include <string>

// ".skvtmp-HHHHHHHH-", HHHHHHHH the FNV-1a 32-bit hash of the file's base name.
std::string Plat_TempPrefix(const std::string &base);
// The prefix and RRRRRRRR, the random part.
std::string Plat_TempName(const std::string &prefix, uint32_t random);
// Whether a folder's entry is a temporary file of the base name's: ours, or one an earlier
// version left as NAME.tmp-XXXXXXXX.
bool Plat_IsTempOf(const std::string &entry, const std::string &prefix, const std::string &base);
