#pragma once
// How the file layer turns a mapped path into the host path it opens.
#include <string>

// The host path of a mapped path inside the host folder; empty (with a W line naming the
// SDK path) when there is no folder or the path would leave it.
std::string HostPathOf(const char *mapped, const char *sdk_path);
