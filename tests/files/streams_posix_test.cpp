// The recordings' appends: a failed piece leaves nothing of itself in a file, and a full
// pipe is waited for only as long as the caller's quit test allows.
#include "platform/plat_file_stream.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Streams : public testing::Test {
  protected:
    void SetUp() override
    {
        const char *tmp = getenv("TEST_TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/skv-streams-XXXXXX";
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name;
    }
    void TearDown() override
    {
        Quon_StreamSetQuitTest(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::string at(const char *name) const
    {
        return dir + "/" + name;
    }
    std::string dir;
};

int g_asked;

int quit_on_third_question(void)
{
    return ++g_asked >= 3;
}

TEST_F(Streams, AFullPipesWaitEndsWhenTheQuitTestSaysSo)
{
    std::string fifo = at("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int fd = Quon_StreamCreate(fifo.c_str());
    ASSERT_GE(fd, 0) << Quon_StreamError();
    g_asked = 0;
    Quon_StreamSetQuitTest(quit_on_third_question);
    // More than any pipe holds, with a reader that takes nothing.
    std::string piece(1 << 20, 'x');
    EXPECT_EQ(Quon_StreamAppend(fd, piece.data(), piece.size()), 0);
    EXPECT_STREQ(Quon_StreamError(), "Operation canceled");
    EXPECT_EQ(g_asked, 3) << "asked again after each wait, until it said yes";
    EXPECT_EQ(Quon_StreamClose(fd), 1);
    close(reader);
}

// A file that may grow only so far takes part of a piece and refuses the rest, as a full
// disk does: the piece is taken out again, and the next one follows the last whole piece.
TEST_F(Streams, APieceTheFileRefusesInPartLeavesNothingOfItself)
{
    std::string path = at("limited");
    int fd = Quon_StreamCreate(path.c_str());
    ASSERT_GE(fd, 0) << Quon_StreamError();
    rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit limit = was;
    limit.rlim_cur = 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    void (*before)(int) = signal(SIGXFSZ, SIG_IGN);
    std::string a(4000, 'a'), b(4000, 'b'), c(4000, 'c'), d(1000, 'd');
    int first = Quon_StreamAppend(fd, a.data(), a.size()), second = Quon_StreamAppend(fd, b.data(), b.size());
    int third = Quon_StreamAppend(fd, c.data(), c.size());
    std::string why = Quon_StreamError();
    int fourth = Quon_StreamAppend(fd, d.data(), d.size());
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, before);
    EXPECT_EQ(Quon_StreamClose(fd), 1);
    EXPECT_EQ(first + second, 2);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(why, "File too large");
    EXPECT_EQ(fourth, 1);
    std::ifstream in(path, std::ios::binary);
    std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(held, a + b + d);
}

} // namespace
