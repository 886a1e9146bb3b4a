#pragma once
// How the host writes a path.
#include <string>

// The name in the folder, put after the system's separator ("/"; on Windows "\"). None is put
// after a folder that ends in one (on Windows "/" too), nor after a bare drive, "Q:", whose
// names follow at once.
std::string Plat_PathJoin(const std::string &folder, const std::string &name);
