#pragma once
// The names of a replaced file's temporary files (see Quon_UserFileReplace), the same on
// every system: what a writer creates, what its sweep takes for a temporary file, and which
// folders this run has swept.
#include <cstdint>
#include <string>

// ".skvtmp-HHHHHHHH-", HHHHHHHH the FNV-1a 32-bit hash of the file's base name.
std::string Plat_TempPrefix(const std::string &base);
// The prefix and RRRRRRRR, the random part.
std::string Plat_TempName(const std::string &prefix, uint32_t random);
// Whether a folder's entry has the shape of a temporary file's name, whichever file it was
// for; `any_case` where the system's names are blind to letter case.
bool Plat_IsTempName(const char *entry, bool any_case);
// True the first time this run gives the key (a folder's identity), false ever after;
// safe from any thread.
bool Plat_FolderFirstSeen(const std::string &key);
