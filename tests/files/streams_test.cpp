// The recordings' streams: created over an old file, appended to, rewritten at an offset
// without losing their end, and the system's reason when they cannot be.
#include "platform/plat_file_stream.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/reasons.h"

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

// A file that may grow only so far takes part of a piece and refuses the rest, as a full
// disk does: the piece is taken out again, and the next one follows the last whole piece.
TEST_F(Streams, APieceTheFileRefusesInPartLeavesNothingOfItself)
{
    std::string path = at("limited");
    int fd = Quon_StreamCreate(path.c_str());
    ASSERT_GE(fd, 0) << Quon_StreamError();
    std::string a(4000, 'a'), b(4000, 'b'), c(4000, 'c'), d(1000, 'd'), why;
    int first, second, third, fourth;
    {
        // Between the first two pieces and the third.
        FileSizeLimit limit(10000);
        if (!limit.bytes) {
            Quon_StreamClose(fd);
            GTEST_SKIP() << limit.why;
        }
        ASSERT_GT(limit.bytes, a.size() + b.size());
        ASSERT_LT(limit.bytes, a.size() + b.size() + c.size());
        first = Quon_StreamAppend(fd, a.data(), a.size());
        second = Quon_StreamAppend(fd, b.data(), b.size());
        third = Quon_StreamAppend(fd, c.data(), c.size());
        why = Quon_StreamError();
        fourth = Quon_StreamAppend(fd, d.data(), d.size());
    }
    EXPECT_EQ(Quon_StreamPut(fd, 0, "A", 1), 1);
    EXPECT_EQ(Quon_StreamClose(fd), 1);
    EXPECT_EQ(first + second, 2);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(why, reason_too_large());
    EXPECT_EQ(fourth, 1);
    EXPECT_EQ(text_of(path), "A" + a.substr(1) + b + d) << "the header's rewrite leaves the end where it was";
}

// A folder, and on Windows the console (CON, and any name the system takes for it), are no
// file a recording can go to: refused before a byte is written, in the file layer's words
// there, not in those of an open or a write that meets them.
TEST_F(Streams, AFolderOrTheConsoleIsRefusedAsNoRegularFile)
{
    fs::create_directory(at("folder"));
#ifdef _WIN32
    const std::string refused = "not a regular file";
    const std::string paths[] = {at("folder"), "CON", "con", at("con.txt")};
#else
    const std::string refused = strerror(EISDIR);
    const std::string paths[] = {at("folder")};
#endif
    for (const std::string &path : paths) {
        int fd = Quon_StreamCreate(path.c_str());
        EXPECT_EQ(fd, -1) << path;
        if (fd >= 0) Quon_StreamClose(fd);
        EXPECT_EQ(Quon_StreamError(), refused) << path;
    }
    EXPECT_TRUE(fs::is_empty(at("folder")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing made beside it";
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
