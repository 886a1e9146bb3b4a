// Quitting by signal during a call that waits in a loop of its own.
#include "platform/plat_signal.h"
#include "tests/support/processes_posix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

int raise_signal(void *signal)
{
    raise(*static_cast<int *>(signal));
    return 1;
}

volatile sig_atomic_t g_seen;

void count(int)
{
    g_seen = g_seen + 1;
}

int seven(void *)
{
    return 7;
}

TEST(QuitOnSignals, ASignalDuringTheCallEndsTheProgramWithCodeZero)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        EXPECT_EXIT(Plat_QuitOnSignalsDuring(raise_signal, &signal), testing::ExitedWithCode(0), "") << signal;
}

// Whoever handled them before (the program's quit) handles them again after.
TEST(QuitOnSignals, TheHandlingFromBeforeComesBack)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        void (*before)(int) = std::signal(signal, count);
        g_seen = 0;
        EXPECT_EQ(Plat_QuitOnSignalsDuring(seven, nullptr), 7);
        raise(signal);
        EXPECT_EQ(g_seen, 1) << signal;
        std::signal(signal, before);
    }
}

// Started as SDL starts a box's or a dialog's zenity: from a thread of its own that blocks
// the quit signals, by posix_spawn (no fork handler runs), the child taking that mask. It
// holds none of the test's pipes, which would keep the test waiting on it. Its pid goes to the
// file named, and then the quit comes.
const char *g_pid_file;

int start_helper_then_quit(void *signal)
{
    pid_t helper = 0;
    std::thread([&helper] {
        sigset_t quits;
        sigemptyset(&quits);
        sigaddset(&quits, SIGINT);
        sigaddset(&quits, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &quits, nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&quiet, fd, "/dev/null", O_RDWR, 0);
        posix_spawn_file_actions_addclosefrom_np(&quiet, 3);
        const char *argv[] = {"sleep", "300", nullptr};
        posix_spawnp(&helper, "sleep", &quiet, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
    }).join();
    std::ofstream(g_pid_file) << helper << "\n";
    raise(*static_cast<int *>(signal));
    return 1;
}

// Left behind, a helper's window would stay on the screen with nobody to take its answer.
TEST(QuitOnSignals, AHelperTheCallStartedEndsWithTheProgram)
{
    std::string file = testing::TempDir() + "skv_signal_helper_" + std::to_string(getpid()) + ".txt";
    g_pid_file = file.c_str();
    for (int signal : {SIGTERM, SIGINT}) {
        std::remove(g_pid_file);
        EXPECT_EXIT(Plat_QuitOnSignalsDuring(start_helper_then_quit, &signal), testing::ExitedWithCode(0), "")
            << signal;
        pid_t helper = 0;
        std::ifstream(g_pid_file) >> helper;
        ASSERT_GT(helper, 0) << signal;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ProcessEnded(helper) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(ProcessEnded(helper)) << signal;
        if (!ProcessEnded(helper)) kill(helper, SIGKILL);
    }
    std::remove(g_pid_file);
}

} // namespace
