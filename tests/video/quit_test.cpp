// The harness ends with code 0 when quit arrives as a pushed event or as a real Escape key.
#include "tests/support/run_program.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static std::string HarnessPath(void)
{
    return std::string(getenv("SKV_BINARY_DIR")) + "/tests/video/video_harness";
}

TEST(VideoQuit, PushedQuitEventEndsWithCodeZero)
{
    ASSERT_GE(TestXvfbStart(), 0);
    ProgramResult r = RunProgram(HarnessPath(), {"quit"}, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("ready"), std::string::npos) << r.err;
}

TEST(VideoQuit, EscapeKeyEndsWithCodeZero)
{
    ASSERT_GE(TestXvfbStart(), 0);
    pid_t pid;
    std::string path = HarnessPath();
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    std::string id;
    for (int i = 0; i < 100 && id.empty(); i++) {
        id = CommandOutput("xdotool search --onlyvisible --name '^video harness$' 2>/dev/null | head -n 1");
        if (id.empty()) usleep(100000);
    }
    ASSERT_FALSE(id.empty()) << "the harness window never appeared";
    CommandOutput("xdotool windowfocus --sync " + id + " key Escape");
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 150 && done == 0; i++) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) usleep(100000);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "Escape did not end the harness";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
