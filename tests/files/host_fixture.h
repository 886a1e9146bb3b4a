#pragma once
// Host-file tests run in a preference folder of their own, emptied before each test.
#include "platform/plat_file.h"
#include "tests/support/temp_folders.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path TestPreferenceHome(void)
{
    static std::filesystem::path home = [] {
        char name[] = "/tmp/skv-host-files-XXXXXX";
        std::filesystem::path made = TempFolderMake(name);
        // SDL keeps its own copy of the environment: the preference folder follows it.
        setenv("XDG_DATA_HOME", made.string().c_str(), 1);
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "XDG_DATA_HOME", made.string().c_str(), true);
        return made;
    }();
    return home;
}

class HostFiles : public testing::Test {
  protected:
    void SetUp() override
    {
        TestPreferenceHome();
        ASSERT_NE(Quon_HostRoot(), nullptr);
        for (const auto &entry : std::filesystem::directory_iterator(Root())) std::filesystem::remove_all(entry);
    }
    static std::filesystem::path Root(void)
    {
        std::string root = Quon_HostRoot();
        return root.substr(0, root.size() - 1);
    }
};

template <class F>
std::string CaptureStderrOf(F body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}
