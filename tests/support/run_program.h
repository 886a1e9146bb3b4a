#pragma once
// Runs a program with arguments and extra environment, collecting its output and exit code.
#include <string>
#include <vector>

struct ProgramResult {
    int exit_code = -1; // -1 when it did not exit normally
    std::string out, err;
};

ProgramResult RunProgram(const std::string &path, const std::vector<std::string> &args,
                         const std::vector<std::string> &environment, const std::string &directory = "");
// The skv executable of the build the test belongs to.
std::string SkvProgramPath(void);
