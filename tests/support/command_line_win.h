#pragma once
// A command line for CreateProcessW, quoted as CommandLineToArgvW and the C runtime split it
// (Wine splits a Unix program's the same way).
#include <string>
#include <vector>

std::wstring WinCommandLine(const std::string &path, const std::vector<std::string> &args);
