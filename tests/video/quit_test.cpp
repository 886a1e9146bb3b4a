// The harness ends with code 0 when quit arrives as a pushed event or as a real Escape key.
#include "tests/support/run_program.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#ifdef _WIN32
#include "tests/support/window_keys.h"

#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
#endif

static std::string HarnessPath(void)
{
    return BuiltProgramPath("tests/video/video_harness");
}

TEST(VideoQuit, PushedQuitEventEndsWithCodeZero)
{
    // The harness opens a window, so the display has to be up before it runs; a negative result
    // ends the test here.
    ASSERT_GE(TestXvfbStart(), 0);
    ProgramResult r = RunProgram(HarnessPath(), {"quit"}, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The harness prints "ready" only once its platform is up, before the frame loop that pushes
    // the quit event. The other ways out give 2 for no platform and 3 for 1200 frames without a
    // quit.
    EXPECT_NE(r.out.find("ready"), std::string::npos) << r.err;
}

#ifdef _WIN32
TEST(VideoQuit, EscapeKeyEndsWithCodeZero)
{
    ASSERT_GE(TestXvfbStart(), 0);
    std::string err = std::string(getenv("TEST_TMPDIR")) + "/harness.txt";
    int pid = StartProgram(HarnessPath(), {}, {}, err);
    ASSERT_GT(pid, 0);
    void *window = FindProgramWindow("video harness", 10);
    bool pressed = window && PressWindowKey(window, VK_ESCAPE);
    int code = WaitProgram(pid, 15);
    // ASSERT leaves the test at once, so the window is checked only after WaitProgram. Checked
    // earlier, a missing window would skip the wait for the started harness.
    ASSERT_NE(window, nullptr) << "the harness window never appeared\n" << ReadTextFile(err);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(code, 0) << "Escape did not end the harness\n" << ReadTextFile(err);
}
#else
TEST(VideoQuit, EscapeKeyEndsWithCodeZero)
{
    ASSERT_GE(TestXvfbStart(), 0);
    pid_t pid;
    std::string path = HarnessPath();
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    std::string id;
    // The window may not exist yet right after the spawn: up to 100 tries with 100 ms between
    // them, so at least 10 s before giving up.
    for (int i = 0; i < 100 && id.empty(); i++) {
        id = CommandOutput("xdotool search --onlyvisible --name '^video harness$' 2>/dev/null | head -n 1");
        if (id.empty()) usleep(100000);
    }
    ASSERT_FALSE(id.empty()) << "the harness window never appeared";
    CommandOutput("xdotool windowfocus --sync " + id + " key Escape");
    int status = 0;
    pid_t done = 0;
    // With WNOHANG, waitpid returns 0 while the harness still runs, so done stays 0 through 150
    // pauses of 100 ms, about 15 s.
    for (int i = 0; i < 150 && done == 0; i++) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) usleep(100000);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        // SIGKILL cannot be caught, so this blocking wait returns and leaves no zombie behind.
        waitpid(pid, &status, 0);
        FAIL() << "Escape did not end the harness";
    }
    // WEXITSTATUS has a meaning only after a normal exit, not after death by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
