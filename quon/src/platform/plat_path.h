#pragma once
// How the host writes a path.
#include <string>

// The separator the host's own paths are written with: '/', or '\\' on Windows.
char Plat_PathSeparator(void);

// Whether the path names the same file from every current folder: "/x"; on Windows also
// "C:\x", "C:/x" and "\\server\x", and the drive-rooted "\x" and "C:x", which no folder
// put in front could make whole.
bool Plat_PathIsAbsolute(const char *path);

// The name in the folder, put after the system's separator ("/"; on Windows "\"). None is put
// after a folder that ends in one (on Windows "/" too), nor after a bare drive, "Q:", whose
// names follow at once.
std::string Plat_PathJoin(const std::string &folder, const std::string &name);
