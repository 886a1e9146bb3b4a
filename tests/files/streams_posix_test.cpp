// The recordings' appends: a full pipe is waited for only as long as the caller's quit test
// allows.
#include "platform/plat_file_stream.h"
#include "tests/support/temp_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A named pipe whose reader takes nothing is filled until the append has to wait, and the quit
// test's third answer ends that wait.
class Streams : public testing::Test {
  protected:
    void SetUp() override
    {
        const char *tmp = getenv("TEST_TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/skv-streams-XXXXXX";
        // The Xs are replaced in the string's own buffer, so dir is copied from name afterwards.
        ASSERT_NE(TempFolderMake(name.data()), nullptr);
        dir = name;
    }
    void TearDown() override
    {
        // The quit test is set without naming a stream, so it would outlast this one.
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
    // The reader comes first and does not block: without O_NONBLOCK this open would wait for a
    // writer, and the writer in turn needs a reader to be there.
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

} // namespace
