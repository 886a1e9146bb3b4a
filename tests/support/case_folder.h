#pragma once
// A folder named after the running case, for a death test whose child writes what the parent
// then reads: on Windows that child is the test program started again for this case alone,
// with fixtures of its own, and finds the parent's folder only by its name. Made empty when
// the case begins (never by such a child) and removed when it ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct CaseFolder {
    std::filesystem::path path;
    CaseFolder()
    {
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        const char *tmp = getenv("TEST_TMPDIR");
        std::filesystem::path base = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
        path = base / (std::string(info->test_suite_name()) + "." + info->name());
        if (!testing::internal::InDeathTestChild()) std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~CaseFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    CaseFolder(const CaseFolder &) = delete;
    CaseFolder &operator=(const CaseFolder &) = delete;
    std::string operator/(const std::string &name) const
    {
        return (path / name).string();
    }
};
