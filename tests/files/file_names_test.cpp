// Paths the user may give on any system: names outside ASCII and paths longer than the old
// Windows limit are written, read, made and appended to like any other, and a name is joined
// to its folder as the system writes paths.
#include "platform/plat_file_stream.h"
#include "platform/plat_file_user.h"
#include "platform/plat_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

// A folder of the test's own, named in UTF-8 as the program names its paths.
class FileNames : public testing::Test {
  protected:
    std::string dir;
    void SetUp() override
    {
        const char *tmp = getenv("TEST_TMPDIR");
        fs::path base = tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path();
        fs::path made = base / ("skv-file-names-" + std::to_string(std::random_device()()));
        ASSERT_TRUE(fs::create_directories(made));
        dir = utf8(made);
    }
    void TearDown() override
    {
#ifdef _WIN32
        remove_tree(L"\\\\?\\" + fs::absolute(fs::u8path(dir)).wstring());
#else
        fs::remove_all(fs::u8path(dir));
#endif
    }
#ifdef _WIN32
    // std::filesystem on the C runtime cannot reach a path past 260 characters.
    static void remove_tree(const std::wstring &folder)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName, path = folder + L"\\" + name;
                if (name == L"." || name == L"..") continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }
#endif
    static std::string utf8(const fs::path &p)
    {
        std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    }
    static std::string read_back(const std::string &path)
    {
        uint64_t size = 0;
        int fd = Quon_UserFileOpen(path.c_str(), &size);
        if (fd < 0) return "refused: " + std::string(Quon_UserFileRefusal(nullptr));
        std::string text(size, '\0');
        text.resize(Quon_UserFileRead(fd, text.data(), size));
        Quon_UserFileClose(fd);
        return text;
    }
    // The names in a folder, in UTF-8.
    static std::vector<std::string> names_in(const std::string &folder)
    {
        std::vector<std::string> found;
        for (const fs::directory_entry &e : fs::directory_iterator(fs::u8path(folder)))
            found.push_back(utf8(e.path().filename()));
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(FileNames, ANameOutsideAsciiIsWrittenReadAndAppendedTo)
{
    std::string folder = dir + "/Préférences ✓ 日本";
    ASSERT_EQ(Quon_UserFolderMake(folder.c_str()), nullptr);
    std::string file = folder + "/données é.bin";
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "first", 5, nullptr), nullptr);
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "second", 6, nullptr), nullptr);
    EXPECT_EQ(read_back(file), "second");
    FILE *f = Quon_UserFileStream(file.c_str());
    ASSERT_NE(f, nullptr) << Quon_UserFileRefusal(nullptr);
    char line[16] = {};
    EXPECT_NE(fgets(line, sizeof line, f), nullptr);
    fclose(f);
    EXPECT_STREQ(line, "second");
    std::string shot = folder + "/écran 1.png";
    EXPECT_EQ(Quon_UserFileReplaceName(shot.c_str(), "png", 3), nullptr);
    std::string wav = folder + "/son ♪.wav";
    int fd = Quon_StreamCreate(wav.c_str());
    ASSERT_GE(fd, 0) << Quon_StreamError();
    EXPECT_EQ(Quon_StreamAppend(fd, "RIFF", 4), 1);
    EXPECT_EQ(Quon_StreamClose(fd), 1);
    EXPECT_EQ(read_back(wav), "RIFF");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"données é.bin", "son ♪.wav", "écran 1.png"}));
}

// Past 260 characters a Windows path needs the API's long form; every call takes it.
TEST_F(FileNames, APathLongerThanTheOldLimitIsWrittenAndRead)
{
    std::string folder = dir;
    while (folder.size() < 300) {
        folder += "/a-folder-name-of-some-length-é";
        ASSERT_EQ(Quon_UserFolderMake(folder.c_str()), nullptr) << folder.size();
    }
    std::string file = folder + "/eeprom.bin";
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "old", 3, nullptr), nullptr);
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "new", 3, nullptr), nullptr);
    EXPECT_EQ(read_back(file), "new");
    std::string recording = folder + "/input.txt";
    int fd = Quon_StreamCreate(recording.c_str());
    ASSERT_GE(fd, 0) << Quon_StreamError();
    EXPECT_EQ(Quon_StreamAppend(fd, "1 0\n", 4), 1);
    EXPECT_EQ(Quon_StreamClose(fd), 1);
    EXPECT_EQ(read_back(recording), "1 0\n");
}

// A name is joined to its folder as the system writes paths, never with a separator doubled,
// and on Windows never put after a bare drive, where it would move to that drive's root.
TEST(PathJoin, ANameFollowsItsFolderAfterOneSeparator)
{
    struct Case {
        const char *folder, *joined;
    } cases[] = {
#ifdef _WIN32
        {"shots", "shots\\shot_1.png"}, {"Q:\\shots", "Q:\\shots\\shot_1.png"},
        {"Q:\\", "Q:\\shot_1.png"},     {"Q:/shots/", "Q:/shots/shot_1.png"},
        {"Q:", "Q:shot_1.png"},         {"", "shot_1.png"},
#else
        {"shots", "shots/shot_1.png"},
        {"/tmp/shots/", "/tmp/shots/shot_1.png"},
        {"/", "/shot_1.png"},
        {"a\\b", "a\\b/shot_1.png"},
        {"", "shot_1.png"},
#endif
    };
    for (const Case &c : cases) EXPECT_EQ(Plat_PathJoin(c.folder, "shot_1.png"), c.joined) << c.folder;
}
