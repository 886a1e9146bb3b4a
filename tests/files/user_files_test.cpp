// Files the user names: only regular files are opened, and none waits on a FIFO; a replaced
// file is swapped whole for the new one and keeps its permissions.
#include "platform/plat_file_user.h"
#include "tests/support/small_fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    // What the folder holds, by name, in order: no temporary file may be left in it.
    std::vector<std::string> names(const char *folder = ".") const
    {
        std::vector<std::string> found;
        for (const fs::directory_entry &e : fs::directory_iterator(dir / folder))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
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
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "first", 5, nullptr), nullptr);
    EXPECT_EQ(text_of(file), "first");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_hard_link(file, at("old-name"));
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "second", 6, nullptr), nullptr);
    EXPECT_EQ(text_of(file), "second");
    EXPECT_EQ(text_of(at("old-name")), "first") << "the old file was replaced, not written into";
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names(), (std::vector<std::string>{"data.bin", "old-name"}));
}

TEST_F(UserFiles, ReplaceLeavesAnythingButARegularFileAlone)
{
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_directory(at("folder"));
    for (const char *name : {"fifo", "folder"}) {
        EXPECT_NE(Quon_UserFileReplace(at(name).c_str(), "x", 1, nullptr), nullptr) << name;
        EXPECT_FALSE(fs::is_regular_file(at(name))) << name;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder"})) << "no temporary file beside them";
    EXPECT_TRUE(fs::is_empty(at("folder")));
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    EXPECT_NE(Quon_UserFileReplace(at("no-folder/file").c_str(), "x", 1, nullptr), nullptr);
}

// Names another writer, or someone planting links, could guess for the temporary file.
static std::vector<std::string> guessable_names(const std::string &file)
{
    std::string pid = std::to_string(getpid());
    return {file + ".tmp",        file + ".tmp." + pid, file + "." + pid + ".tmp",
            file + ".tmp-" + pid, file + "~",           file + ".new"};
}

TEST_F(UserFiles, ReplaceNeverWritesThroughALinkAtATemporaryName)
{
    std::string file = at("e.bin");
    std::vector<std::string> names = guessable_names(file);
    for (size_t i = 0; i < names.size(); i++) {
        std::string victim = at(("victim" + std::to_string(i)).c_str());
        // Half the links point at a file that holds text, half at one that does not exist yet.
        if (i % 2 == 0) std::ofstream(victim) << "keep me";
        fs::create_symlink(victim, names[i]);
    }
    for (const char *data : {"first", "second"}) {
        ASSERT_EQ(Quon_UserFileReplace(file.c_str(), data, strlen(data), nullptr), nullptr) << data;
        EXPECT_EQ(text_of(file), data);
    }
    EXPECT_FALSE(fs::is_symlink(file));
    std::vector<std::string> expected = {"e.bin", "victim0", "victim2", "victim4"};
    for (const std::string &name : names) expected.push_back(fs::path(name).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(this->names(), expected) << "no temporary file left, no link followed";
    for (size_t i = 0; i < names.size(); i++) {
        std::string victim = at(("victim" + std::to_string(i)).c_str());
        EXPECT_TRUE(fs::is_symlink(names[i])) << names[i];
        if (i % 2 == 0)
            EXPECT_EQ(text_of(victim), "keep me") << names[i];
        else
            EXPECT_FALSE(fs::exists(victim)) << names[i];
    }
}

// A user who keeps the file elsewhere through a link keeps one copy of it.
TEST_F(UserFiles, ReplaceThroughALinkUpdatesTheFileItNames)
{
    fs::create_directory(at("real"));
    fs::create_directory(at("links"));
    std::ofstream(at("real/a.bin")) << "old";
    std::ofstream(at("real/b.bin")) << "old";
    fs::create_symlink("../real/a.bin", at("links/one"));
    fs::create_symlink(at("real/b.bin"), at("real/b-link"));
    fs::create_symlink("../real/b-link", at("links/chain"));
    fs::create_symlink("../real/c.bin", at("links/dangling"));
    struct Case {
        const char *link, *target;
    } cases[] = {{"links/one", "real/a.bin"}, {"links/chain", "real/b.bin"}, {"links/dangling", "real/c.bin"}};
    for (const Case &c : cases) {
        ASSERT_EQ(Quon_UserFileReplace(at(c.link).c_str(), "new", 3, nullptr), nullptr) << c.link;
        EXPECT_TRUE(fs::is_symlink(at(c.link))) << c.link;
        EXPECT_EQ(text_of(at(c.target)), "new") << c.link;
    }
    EXPECT_TRUE(fs::is_symlink(at("real/b-link")));
    EXPECT_EQ(names("links"), (std::vector<std::string>{"chain", "dangling", "one"}));
    EXPECT_EQ(names("real"), (std::vector<std::string>{"a.bin", "b-link", "b.bin", "c.bin"}));
}

// Two copies of the program on one file: a reader sees one writer's whole file or the
// other's, never a file cut short by the other writer.
TEST_F(UserFiles, TwoWritersOfOneFileNeverLeaveItShort)
{
    std::string file = at("shared.bin");
    const std::string data[2] = {std::string(2048, 'a'), std::string(2048, 'b')};
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), data[0].data(), data[0].size(), nullptr), nullptr);
    std::atomic<int> writing{2};
    std::atomic<int> failures{0};
    auto writer = [&](int w) {
        for (int i = 0; i < 400; i++)
            if (Quon_UserFileReplace(file.c_str(), data[w].data(), data[w].size(), nullptr)) failures++;
        writing--;
    };
    std::thread a(writer, 0), b(writer, 1);
    int reads = 0, bad = 0;
    while (writing > 0) {
        std::string seen = text_of(file);
        reads++;
        if (seen != data[0] && seen != data[1]) bad++;
    }
    a.join();
    b.join();
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_EQ(failures, 0);
    std::string last = text_of(file);
    EXPECT_TRUE(last == data[0] || last == data[1]);
}

TEST_F(UserFiles, ReplaceSaysWhyItFailed)
{
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_directory(at("folder"));
    fs::create_symlink(at("loop-b"), at("loop-a"));
    fs::create_symlink(at("loop-a"), at("loop-b"));
    struct Case {
        const char *name, *why;
    } cases[] = {{"no-folder/file", "No such file or directory"},
                 {"folder", "Is a directory"},
                 {"fifo", "not a regular file"},
                 {"loop-a", "Too many levels of symbolic links"}};
    for (const Case &c : cases) {
        const char *why = Quon_UserFileReplace(at(c.name).c_str(), "x", 1, nullptr);
        ASSERT_NE(why, nullptr) << c.name;
        EXPECT_STREQ(why, c.why) << c.name;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder", "loop-a", "loop-b"}));
}

TEST_F(UserFiles, AFullOrReadOnlyDiskIsNamedAndTheOldFileStays)
{
    SmallFs full(at("full"), false), read_only(at("read-only"), true);
    if (!full.mounted || !read_only.mounted) GTEST_SKIP() << "mounting a small file system needs root";
    std::string old = at("full/old.bin");
    ASSERT_EQ(Quon_UserFileReplace(old.c_str(), "old", 3, nullptr), nullptr);
    ASSERT_TRUE(full.fill());
    std::string data(8192, 'n'), kept;
    EXPECT_STREQ(Quon_UserFileReplace(old.c_str(), data.data(), data.size(), &kept), "No space left on device");
    EXPECT_EQ(kept, "") << "nothing written is kept";
    EXPECT_EQ(text_of(old), "old");
    EXPECT_EQ(names("full"), (std::vector<std::string>{"filler", "old.bin"}));
    EXPECT_STREQ(Quon_UserFileReplace(at("read-only/new.bin").c_str(), "x", 1, nullptr), "Read-only file system");
    EXPECT_TRUE(fs::is_empty(at("read-only")));
}

TEST_F(UserFiles, DataWrittenButNotPutInPlaceIsKeptWhenAsked)
{
    fs::create_directory(at("settings.cfg"));
    std::string kept;
    EXPECT_STREQ(Quon_UserFileReplace(at("settings.cfg").c_str(), "bindings", 8, &kept), "Is a directory");
    ASSERT_NE(kept, "");
    EXPECT_EQ(fs::path(kept).parent_path(), dir) << "beside the file it was meant to replace";
    EXPECT_EQ(text_of(kept), "bindings");
    EXPECT_TRUE(fs::is_directory(at("settings.cfg")));
    EXPECT_EQ(names().size(), 2u);
}

// A file made anew each time never follows a link at its name.
TEST_F(UserFiles, ReplacingANameReplacesALinkThereItself)
{
    std::ofstream(at("victim")) << "keep me";
    fs::create_symlink(at("victim"), at("shot.png"));
    fs::create_symlink(at("nowhere"), at("dangling.png"));
    for (const char *name : {"shot.png", "dangling.png"}) {
        ASSERT_EQ(Quon_UserFileReplaceName(at(name).c_str(), "png", 3), nullptr) << name;
        EXPECT_FALSE(fs::is_symlink(at(name))) << name;
        EXPECT_EQ(text_of(at(name)), "png") << name;
    }
    EXPECT_EQ(text_of(at("victim")), "keep me");
    EXPECT_EQ(names(), (std::vector<std::string>{"dangling.png", "shot.png", "victim"}));
    fs::create_directory(at("folder.png"));
    EXPECT_STREQ(Quon_UserFileReplaceName(at("folder.png").c_str(), "png", 3), "Is a directory");
}

TEST_F(UserFiles, AFolderIsMadeOneLevelDeep)
{
    std::ofstream(at("plain")) << "x";
    fs::create_directory(at("there"));
    struct Case {
        const char *name, *why;
    } cases[] = {{"new", nullptr},
                 {"there", nullptr},
                 {"plain", "Not a directory"},
                 {"missing/new", "No such file or directory"}};
    for (const Case &c : cases) {
        const char *why = Quon_UserFolderMake(at(c.name).c_str());
        if (c.why)
            EXPECT_STREQ(why, c.why) << c.name;
        else
            EXPECT_EQ(why, nullptr) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(at("new")));
    EXPECT_EQ(names(), (std::vector<std::string>{"new", "plain", "there"}));
}
