// The test runner starts a program a second time only when Wine failed its start, before it
// ran (which a test cannot bring about). A program that ran is never started again, however it
// ended: a crash before its first output, any status a fault gives, a status of its own, or the
// test's ending it.
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class SecondStart : public testing::Test {
  protected:
    void SetUp() override
    {
        const char *tmp = getenv("TEST_TMPDIR");
        folder = std::string(tmp ? tmp : ".") + "/";
        remove(starts_file().c_str());
        remove(list_file().c_str());
        _putenv_s("SKV_SECOND_STARTS", list_file().c_str());
    }
    void TearDown() override
    {
        _putenv_s("SKV_SECOND_STARTS", "");
    }
    std::string starts_file(void) const
    {
        return folder + "starts.txt";
    }
    std::string list_file(void) const
    {
        return folder + "second-starts.log";
    }
    static std::string child(void)
    {
        return BuiltProgramPath("tests/process/second_start_child");
    }
    std::vector<std::string> args(const std::vector<std::string> &end) const
    {
        std::vector<std::string> all = {starts_file()};
        all.insert(all.end(), end.begin(), end.end());
        return all;
    }
    static int lines(const std::string &path)
    {
        std::string text = ReadTextFile(path);
        int n = 0;
        for (char c : text) n += c == '\n';
        return n;
    }
    std::string folder;
};

struct Ending {
    const char *name;
    std::vector<std::string> end; // the status, or "crash", then what is printed
    int exit_code;
};

static const Ending k_endings[] = {
    {"nothing printed, a crash", {"crash"}, -1},
    {"nothing printed, an access violation", {"C0000005"}, -1},
    {"nothing printed, a stack overflow", {"C00000FD"}, -1},
    {"nothing printed, an illegal instruction", {"C000001D"}, -1},
    {"nothing printed, a privileged instruction", {"C0000096"}, -1},
    {"nothing printed, a division by zero", {"C0000094"}, -1},
    {"nothing printed, a damaged heap", {"C0000374"}, -1},
    {"nothing printed, a stack buffer overrun", {"C0000409"}, -1},
    {"nothing printed, a library that failed to start", {"C0000142"}, -1},
    {"nothing printed, a library not found", {"C0000135"}, -1},
    {"nothing printed, the C runtime's abort", {"3"}, 3},
    {"nothing printed, a failure of its own", {"1"}, 1},
    {"nothing printed, success", {"0"}, 0},
    {"a line out, then a Windows status", {"C0000135", "out=x\n"}, -1},
    {"a line on standard error, then an access violation", {"C0000005", "err=x\n"}, -1},
};

TEST_F(SecondStart, AProgramThatRanIsNotStartedAgainHoweverItEnded)
{
    for (const Ending &e : k_endings) {
        SCOPED_TRACE(e.name);
        remove(starts_file().c_str());
        ProgramResult r = RunProgram(child(), args(e.end), {});
        EXPECT_EQ(r.exit_code, e.exit_code);
        EXPECT_EQ(lines(starts_file()), 1);
        EXPECT_EQ(lines(list_file()), 0) << ReadTextFile(list_file());
    }
}

TEST_F(SecondStart, AProgramStartedInTheBackgroundIsNotStartedAgainHoweverItEnded)
{
    for (const Ending &e : k_endings) {
        SCOPED_TRACE(e.name);
        remove(starts_file().c_str());
        int pid = StartProgram(child(), args(e.end), {}, folder + "stderr.txt");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitProgram(pid, 60), e.exit_code);
        EXPECT_EQ(lines(starts_file()), 1);
        EXPECT_EQ(lines(list_file()), 0) << ReadTextFile(list_file());
    }
}

// Killed, or ended for outliving its wait, a program ends with a status and has printed
// nothing: it is the test's doing, not Wine's.
TEST_F(SecondStart, AProgramTheTestEndedIsNotStartedAgain)
{
    for (bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "outlived its wait");
        remove(starts_file().c_str());
        int pid = StartProgram(child(), args({"wait"}), {}, folder + "stderr.txt");
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 600 && lines(starts_file()) == 0; i++) Sleep(100);
        ASSERT_EQ(lines(starts_file()), 1);
        if (killed) KillProgram(pid);
        EXPECT_EQ(WaitProgram(pid, killed ? 60 : 1), -1);
        EXPECT_EQ(lines(starts_file()), 1);
        EXPECT_EQ(lines(list_file()), 0) << ReadTextFile(list_file());
    }
}
