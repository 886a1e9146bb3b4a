// The recordings' streams: created over an old file, appended to, rewritten at an offset
// without losing their end, and the system's reason when they cannot be.
#include "platform/plat_file_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#ifdef _WIN32
#include "platform/plat_win_text.h"
#include <fcntl.h>
#include <io.h>
#else
#include <cstring>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

#ifdef _WIN32
static const char *const k_device = "NUL";
#else
static const char *const k_device = "/dev/null";
#endif

class Streams : public testing::Test {
  protected:
    fs::path dir;
    void SetUp() override
    {
        const char *tmp = getenv("TEST_TMPDIR");
        fs::path base = tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path();
        dir = base / ("skv-streams-" + std::to_string(std::random_device()()));
        ASSERT_TRUE(fs::create_directories(dir));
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

TEST_F(Streams, ARecordingReplacesTheOldFileAndItsHeaderIsRewrittenInPlace)
{
    std::string file = at("take.wav");
    std::ofstream(file, std::ios::binary) << "an older and longer recording";
    int fd = Quon_StreamCreate(file.c_str());
    ASSERT_GE(fd, 0) << Quon_StreamError();
    EXPECT_EQ(Quon_StreamSeekable(fd), 1);
    EXPECT_EQ(Quon_StreamAppend(fd, "HEAD", 4), 1);
    EXPECT_EQ(Quon_StreamAppend(fd, "abc", 3), 1);
    EXPECT_EQ(Quon_StreamPut(fd, 0, "head", 4), 1);
    EXPECT_EQ(Quon_StreamAppend(fd, "def", 3), 1) << "the next piece follows the last, not the header";
    EXPECT_EQ(Quon_StreamPut(fd, 4, "ABC", 3), 1);
    EXPECT_EQ(Quon_StreamClose(fd), 1);
    EXPECT_EQ(text_of(file), "headABCdef");
}

TEST_F(Streams, ADeviceTakesARecording)
{
    int fd = Quon_StreamCreate(k_device);
    ASSERT_GE(fd, 0) << Quon_StreamError();
    EXPECT_EQ(Quon_StreamAppend(fd, "data", 4), 1);
    EXPECT_EQ(Quon_StreamSeekable(fd), 1);
    EXPECT_EQ(Quon_StreamPut(fd, 0, "DATA", 4), 1);
    EXPECT_EQ(Quon_StreamClose(fd), 1);
}

// The expected reasons are the system's own words for the error.
#ifdef _WIN32
static std::string no_folder_reason()
{
    return Plat_WinReason(ERROR_PATH_NOT_FOUND);
}
#else
static std::string no_folder_reason()
{
    return strerror(ENOENT);
}
#endif

TEST_F(Streams, AFileThatCannotBeMadeSaysWhy)
{
    EXPECT_EQ(Quon_StreamCreate(at("no-folder/take.wav").c_str()), -1);
    EXPECT_EQ(Quon_StreamError(), no_folder_reason());
    EXPECT_FALSE(fs::exists(at("no-folder")));
}

// A pipe's two descriptors, read end first, as the recordings meet them behind a shell's pipe.
static bool make_pipe(int fds[2])
{
#ifdef _WIN32
    return _pipe(fds, 4096, _O_BINARY) == 0;
#else
    return pipe(fds) == 0;
#endif
}

TEST_F(Streams, APipeIsNotRewrittenAndAReaderGoneIsAFailureNotTheEnd)
{
    int fds[2];
    ASSERT_TRUE(make_pipe(fds));
    EXPECT_EQ(Quon_StreamSeekable(fds[1]), 0);
    EXPECT_EQ(Quon_StreamAppend(fds[1], "line\n", 5), 1);
    char got[8] = {};
#ifdef _WIN32
    EXPECT_EQ(_read(fds[0], got, 5), 5);
    _close(fds[0]);
#else
    EXPECT_EQ(read(fds[0], got, 5), 5);
    close(fds[0]);
#endif
    EXPECT_STREQ(got, "line\n");
    EXPECT_EQ(Quon_StreamPut(fds[1], 0, "LINE", 4), 0);
    EXPECT_EQ(Quon_StreamAppend(fds[1], "more\n", 5), 0);
    EXPECT_STRNE(Quon_StreamError(), "");
    EXPECT_EQ(Quon_StreamClose(fds[1]), 1);
}
