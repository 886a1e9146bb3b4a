// Files the user names: only regular files are opened, and none waits on a FIFO; a replaced
// file is swapped whole for the new one and keeps its permissions.
#include "platform/plat_file_user.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class UserFiles : public testing::Test {
  protected:
    fs::path dir;
    void SetUp() override
    {
        char name[] = "/tmp/skv-user-files-XXXXXX";
        dir = mkdtemp(name);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
    }
    std::string at(const char *name) const
    {
        return (dir / name).string();
    }
    static std::string text_of(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(UserFiles, OnlyRegularFilesOpen)
{
    std::ofstream(at("plain.bin"), std::ios::binary) << "twelve bytes";
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_directory(at("folder"));
    fs::create_symlink(at("plain.bin"), at("link"));
    fs::create_symlink(at("fifo"), at("fifo-link"));
    const std::string special = "not a regular file";
    struct Case {
        std::string path;
        bool opens;
        std::string refusal = "";
        int absent = 0;
    } cases[] = {{at("plain.bin"), true},
                 {at("link"), true},
                 {at("fifo"), false, special},
                 {at("fifo-link"), false, special},
                 {at("folder"), false, special},
                 {"/dev/zero", false, special},
                 {"/dev/null", false, special},
                 {at("missing"), false, strerror(ENOENT), 1},
                 {at("plain.bin/below"), false, strerror(ENOTDIR)}};
    for (const Case &c : cases) {
        uint64_t size = 99;
        int fd = Quon_UserFileOpen(c.path.c_str(), &size);
        EXPECT_EQ(fd >= 0, c.opens) << c.path;
        if (!c.opens) {
            int absent = -1;
            EXPECT_EQ(Quon_UserFileRefusal(&absent), c.refusal) << c.path;
            EXPECT_EQ(absent, c.absent) << c.path;
        }
        if (fd >= 0) {
            EXPECT_EQ(size, 12u) << c.path;
            char buffer[16] = {};
            EXPECT_EQ(Quon_UserFileRead(fd, buffer, sizeof buffer), 12u) << "short at the end of the file";
            EXPECT_STREQ(buffer, "twelve bytes");
            Quon_UserFileClose(fd);
        } else {
            EXPECT_EQ(size, 0u) << c.path;
        }
        FILE *f = Quon_UserFileStream(c.path.c_str());
        EXPECT_EQ(f != nullptr, c.opens) << c.path;
        if (f) {
            fclose(f);
        } else {
            EXPECT_EQ(Quon_UserFileRefusal(nullptr), c.refusal) << c.path;
        }
    }
}

TEST_F(UserFiles, ReplaceSwapsTheWholeFileAndKeepsItsPermissions)
{
    std::string file = at("data.bin");
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "first", 5), 1);
    EXPECT_EQ(text_of(file), "first");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_hard_link(file, at("old-name"));
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "second", 6), 1);
    EXPECT_EQ(text_of(file), "second");
    EXPECT_EQ(text_of(at("old-name")), "first") << "the old file was replaced, not written into";
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(UserFiles, ReplaceLeavesAnythingButARegularFileAlone)
{
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_directory(at("folder"));
    for (const char *name : {"fifo", "folder"}) {
        EXPECT_EQ(Quon_UserFileReplace(at(name).c_str(), "x", 1), 0) << name;
        EXPECT_FALSE(fs::is_regular_file(at(name))) << name;
        EXPECT_FALSE(fs::exists(at(name) + ".tmp")) << name;
    }
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    EXPECT_EQ(Quon_UserFileReplace(at("no-folder/file").c_str(), "x", 1), 0);
}
