#pragma once
// A folder of the test's own for the Windows cases on user files, and files held in it as
// another program would hold them.
#include "tests/support/file_bytes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

class UserFilesWin : public testing::Test {
  protected:
    std::filesystem::path dir;
    std::vector<HANDLE> held;
    void SetUp() override
    {
        const char *tmp = getenv("TEST_TMPDIR");
        std::filesystem::path base = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
        dir = base / ("skv-user-files-win-" + std::to_string(std::random_device()()));
        ASSERT_TRUE(std::filesystem::create_directories(dir));
    }
    void TearDown() override
    {
        for (HANDLE h : held) CloseHandle(h);
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
            SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(dir);
    }
    std::string at(const char *name) const
    {
        return (dir / name).string();
    }
    // What the folder (the test's own unless given) holds, sorted.
    std::vector<std::string> names(const std::filesystem::path &folder = {}) const
    {
        return FolderNames(folder.empty() ? dir : folder);
    }
    static std::string text_of(const std::string &path)
    {
        return ReadFileText(path);
    }
    // Opened as another program would, sharing with no one else (or what `share` says), for
    // reading and writing unless `access` says otherwise: held until the test ends unless
    // closed before.
    HANDLE hold(const std::string &path, DWORD share = 0, DWORD disposition = OPEN_EXISTING,
                DWORD access = GENERIC_READ | GENERIC_WRITE)
    {
        std::wstring wide = std::filesystem::path(path).wstring();
        HANDLE h = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
        held.push_back(h);
        return h;
    }
};
