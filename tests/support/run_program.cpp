// The parts of the program runner that are the same on every platform.
#include "tests/support/run_program.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string ReadTextFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string BuiltProgramPath(const std::string &name)
{
#ifdef _WIN32
    const char *suffix = ".exe";
#else
    const char *suffix = "";
#endif
    // Without the variable the path starts at the working directory: "port/skv" becomes
    // "./port/skv", with the suffix after it.
    const char *dir = getenv("SKV_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/" + name + suffix;
}

std::string MovedProgramPath(const std::string &name)
{
#ifdef _WIN32
    // The ending goes on before the suffix, so "port/skv" names port/skv-moved.exe.
    return BuiltProgramPath(name + "-moved");
#else
    return BuiltProgramPath(name);
#endif
}

std::string SkvProgramPath(void)
{
    return BuiltProgramPath("port/skv");
}
