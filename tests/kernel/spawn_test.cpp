// The programs this one starts, from any thread, start with no signal blocked and every one at
// its default; what else the caller asked of the start still holds.
#include "platform/plat_spawn.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// The value of a field of /proc/PID/status ("SigBlk:\t0000000000000000"), as a number in base.
unsigned long long status_field(const std::string &status, const std::string &field, int base)
{
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stoull(line.substr(field.size() + 1), nullptr, base);
    ADD_FAILURE() << "no " << field << " in\n" << status;
    return 0;
}

struct Started {
    int failed = -1;
    std::string status; // the child's /proc/PID/status, as cat gave it
};

// cat of its own status, into the file, started as SDL starts a helper: from a thread that
// blocks the quit signals, the process ignoring SIGHUP and SIGQUIT as nohup and a shell's "&"
// leave it.
Started start_cat(bool by_path_search, const char *program, const posix_spawnattr_t *attr, const std::string &out)
{
    Started started;
    struct sigaction ignore = {}, was_hup, was_quit;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &was_hup);
    sigaction(SIGQUIT, &ignore, &was_quit);
    std::thread([&] {
        sigset_t quits;
        sigemptyset(&quits);
        for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) sigaddset(&quits, s);
        pthread_sigmask(SIG_BLOCK, &quits, nullptr);
        posix_spawn_file_actions_t to_file;
        posix_spawn_file_actions_init(&to_file);
        posix_spawn_file_actions_addopen(&to_file, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char *argv[] = {"cat", "/proc/self/status", nullptr};
        char *const *args = const_cast<char *const *>(argv);
        pid_t pid = -1;
        started.failed = by_path_search ? posix_spawnp(&pid, program, &to_file, attr, args, environ)
                                        : posix_spawn(&pid, program, &to_file, attr, args, environ);
        posix_spawn_file_actions_destroy(&to_file);
        int code = -1;
        if (started.failed == 0 && waitpid(pid, &code, 0) == pid && code == 0) started.status = ReadTextFile(out);
    }).join();
    sigaction(SIGHUP, &was_hup, nullptr);
    sigaction(SIGQUIT, &was_quit, nullptr);
    return started;
}

TEST(StartedPrograms, TakeNoMaskAndTheDefaultsAndKeepTheRestOfTheStart)
{
    const char *dir = getenv("TEST_TMPDIR");
    std::string out = std::string(dir ? dir : "/tmp") + "/spawn_status_" + std::to_string(getpid()) + ".txt";
    // The caller's own attributes: a process group of the child's own, and SIGTERM blocked,
    // which the start does not give it.
    posix_spawnattr_t own;
    posix_spawnattr_init(&own);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    posix_spawnattr_setsigmask(&own, &term);
    posix_spawnattr_setpgroup(&own, 0);
    posix_spawnattr_setflags(&own, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    const struct Case {
        const char *name;
        bool by_path_search;
        const char *program;
        const posix_spawnattr_t *attr;
    } cases[] = {
        {"posix_spawn", false, "/bin/cat", nullptr},
        {"posix_spawnp", true, "cat", nullptr},
        {"posix_spawn, the caller's attributes", false, "/bin/cat", &own},
        {"posix_spawnp, the caller's attributes", true, "cat", &own},
    };
    // Standard signals only: the C library's start ignores its own two real-time ones.
    const unsigned long long standard = (1ull << 31) - 1;
    Plat_StartedProgramsTakeDefaults();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Started started = start_cat(c.by_path_search, c.program, c.attr, out);
        ASSERT_EQ(started.failed, 0);
        ASSERT_FALSE(started.status.empty()) << "cat ran";
        EXPECT_EQ(status_field(started.status, "SigBlk", 16), 0u) << started.status;
        EXPECT_EQ(status_field(started.status, "SigIgn", 16) & standard, 0u) << started.status;
        unsigned long long group = status_field(started.status, "NSpgid", 10);
        if (c.attr)
            EXPECT_EQ(group, status_field(started.status, "NSpid", 10)) << "a group of its own";
        else
            EXPECT_EQ(group, static_cast<unsigned long long>(getpgrp())) << "the caller's group";
    }
    posix_spawnattr_destroy(&own);
    unlink(out.c_str());
}

// A start that cannot be made says why, as the C library's does.
TEST(StartedPrograms, AStartThatFailsGivesTheSystemsReason)
{
    for (bool by_path_search : {false, true}) {
        const char *program = by_path_search ? "skv-no-such-program" : "/nonexistent/skv-no-such-program";
        Started started = start_cat(by_path_search, program, nullptr, "/dev/null");
        EXPECT_EQ(started.failed, ENOENT) << program;
    }
}

} // namespace
