#pragma once
// Files in SDL's preference folder for the application "skv".
#include <cstddef>
#include <string>

// The folder followed directly by the file name, or "" when there is no preference folder.
std::string PortPrefFilePath(const char *file_name);
// The whole file at the path, when it is a regular file of at most limit bytes: 1 with its
// bytes in text; 0 when nothing is there; -1 with *why saying what else is there.
int PortPrefFileRead(const char *path, size_t limit, std::string *text, const char **why);
