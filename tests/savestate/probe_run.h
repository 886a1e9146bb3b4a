#pragma once
// Two-process state tests: a probe program of this build saves a state file in one run
// and another run, whose image lies elsewhere, loads it.
#include "tests/support/run_program.h"
#include "tests/support/temp_folders.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

struct ProbeRuns {
    ProgramResult saved, loaded;
};

struct ProbeSides {
    std::string saver, loader;
};

// The probe and its copy that runs at another address, each saving for the other; one run
// after another where the copy is the probe itself.
inline std::vector<ProbeSides> ProbeSidesOf(const char *probe)
{
    std::string name = std::string("tests/savestate/") + probe;
    std::string built = BuiltProgramPath(name), moved = MovedProgramPath(name);
    if (moved == built) return {{built, built}};
    return {{built, moved}, {moved, built}};
}

inline ProbeRuns RunSaveThenLoad(const ProbeSides &sides)
{
    char home[] = "/tmp/skv-two-process-XXXXXX";
    ProbeRuns runs;
    if (!TempFolderMake(home)) return runs;
    std::string file = std::string(home) + "/moved.skvstate";
    std::vector<std::string> env = {std::string("XDG_DATA_HOME=") + home};
    runs.saved = RunProgram(sides.saver, {"save", file}, env);
    if (runs.saved.exit_code == 0) runs.loaded = RunProgram(sides.loader, {"load", file}, env);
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
