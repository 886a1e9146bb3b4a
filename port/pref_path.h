#pragma once
// Files in SDL's preference folder for the application "skv".
#include <string>

// The folder followed directly by the file name, or "" when there is no preference folder.
std::string PortPrefFilePath(const char *file_name);
