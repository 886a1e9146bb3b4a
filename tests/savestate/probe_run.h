#pragma once
// Two-process state tests: a probe program of this build saves a state file in one run
// and loads it in another.
#include "tests/support/run_program.h"

#include <cstdlib>
#include <filesystem>
#include <string>

struct ProbeRuns {
    ProgramResult saved, loaded;
};

inline ProbeRuns RunSaveThenLoad(const char *probe)
{
    std::string path = BuiltProgramPath(std::string("tests/savestate/") + probe);
    char home[] = "/tmp/skv-two-process-XXXXXX";
    ProbeRuns runs;
    if (!mkdtemp(home)) return runs;
    std::string file = std::string(home) + "/moved.skvstate";
    std::vector<std::string> env = {std::string("XDG_DATA_HOME=") + home};
    runs.saved = RunProgram(path, {"save", file}, env);
    if (runs.saved.exit_code == 0) runs.loaded = RunProgram(path, {"load", file}, env);
    std::filesystem::remove_all(home);
    return runs;
}

// The value of the last "key=" line the probe printed, or "" when it printed none.
inline std::string ProbeValue(const ProgramResult &r, const std::string &key)
{
    size_t at = r.out.rfind(key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 1;
    return r.out.substr(at, r.out.find('\n', at) - at);
}
