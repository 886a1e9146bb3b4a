#pragma once
// Temporary folders and stderr capture for the ROM set tests.
#include "tests/support/temp_folders.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        char name[] = "/tmp/skv-test-XXXXXX";
        path = TempFolderMake(name);
    }
    ~TempDir()
    {
        std::filesystem::remove_all(path);
    }
    std::string operator/(const std::string &name) const
    {
        return (path / name).string();
    }
};

template <class F>
std::string CaptureStderrOf(F body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// SDL's log lines, each with a line end, taken at SDL itself: on Windows SDL keeps the standard
// error it first wrote to, which a later capture of the standard error has replaced.
template <class F>
std::string CaptureLogOf(F body)
{
    SDL_LogOutputFunction previous = nullptr;
    void *previous_data = nullptr;
    SDL_GetLogOutputFunction(&previous, &previous_data);
    std::string log;
    SDL_SetLogOutputFunction(
        [](void *user, int, SDL_LogPriority, const char *message) {
            *static_cast<std::string *>(user) += std::string(message) + "\n";
        },
        &log);
    body();
    SDL_SetLogOutputFunction(previous, previous_data);
    return log;
}

// SDL keeps its own copy of the environment: the preference folder follows it.
inline void SetPreferenceHome(const std::filesystem::path &home)
{
    setenv("XDG_DATA_HOME", home.string().c_str(), 1);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "XDG_DATA_HOME", home.string().c_str(), true);
}
