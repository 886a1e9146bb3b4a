/*
 * Drives VerticalSync and the small system entries with fakes that each append a letter to
 * g_trace, so one string shows which steps ran and in what order. W is the wait, H the hook before
 * the blank, S and C the pad hooks and V the vblank slot. InstallFakes sets them all, and tests
 * then replace single ones or leave them out to see what VerticalSync does without them.
 */
#include "tests/kernel/kernel_fixture.h"

#include <functional>

using VSync = KernelTest;

static int g_wait_mode;

// The result 156 has no meaning of its own: VerticalSync must hand it back unchanged.
static int FakeWait(int mode)
{
    g_wait_mode = mode;
    g_trace += 'W';
    return 156;
}

static void InstallFakes(void)
{
    Quon_SetWaitVerticalBlank(FakeWait);
    Quon_SetPreVblankHook([] {
        g_trace += 'H';
        return 0;
    });
    Quon_SetPadVsyncHooks(Mark<'S'>, Mark<'C'>);
    SetVblankCallbackSlot(0, Mark<'V'>);
}

// Mode 0 raises one blank, 2 and 3 raise that many, and 1 and the negative modes only wait. The
// pad and input hooks run once however many blanks follow: mode 3 gives one S, H and C, then VVV.
// Mode -7 reaches the wait as -1.
TEST_F(VSync, EachModeWaitsAndRaisesAsManyBlanksAsItAsksFor)
{
    struct Case {
        int mode, waited_with;
        const char *trace;
    } cases[] = {
        {0, 0, "WSHCV"}, {2, 2, "WSHCVV"}, {3, 3, "WSHCVVV"}, {1, 1, "W"}, {-1, -1, "W"}, {-7, -1, "W"},
    };
    InstallFakes();
    for (const Case &c : cases) {
        g_trace.clear();
        // No case expects 99, so a wait that was not called can't pass on the value of the case
        // before.
        g_wait_mode = 99;
        EXPECT_EQ(VerticalSync(c.mode), 156) << c.mode;
        EXPECT_EQ(g_wait_mode, c.waited_with) << c.mode;
        EXPECT_EQ(g_trace, c.trace) << c.mode;
    }
}

TEST_F(VSync, InputHookRunsBeforeTheGamesHandlerSamplesIt)
{
    static int board_input;
    static int sampled;
    InstallFakes();
    // Replaces the hook from InstallFakes. Had the event handler run first, it would have copied 0
    // instead of 42.
    Quon_SetPreVblankHook([] { return board_input = 42; });
    ActivateEvent(RegisterEvent(EVENT_VBLANK, 2, EVENT_MODE_HANDLER, [] { sampled = board_input; }));
    VerticalSync(0);
    EXPECT_EQ(sampled, 42);
}

TEST_F(VSync, WithoutAWaitInstalledOneBlankStillRises)
{
    SetVblankCallbackSlot(0, Mark<'V'>);
    EXPECT_EQ(VerticalSync(0), 0);
    EXPECT_EQ(VerticalSync(-1), 0);
    // One V for two calls: mode 0 raised it, mode -1 raised none.
    EXPECT_EQ(g_trace, "V");
}

TEST_F(VSync, BlanksInsideACriticalSectionArriveAsOneDelivery)
{
    InstallFakes();
    BeginCriticalSection();
    VerticalSync(3);
    // The wait and the hooks run at once even inside the section; only the three blanks are held
    // back, and they merge into one V on leaving.
    EXPECT_EQ(g_trace, "WSHC");
    EndCriticalSection();
    EXPECT_EQ(g_trace, "WSHCV");
}

TEST_F(VSync, VideoStandardSetterReturnsThePreviousValue)
{
    EXPECT_EQ(GetVideoStandard(), 0u);
    EXPECT_EQ(SetVideoStandard(1), 0u);
    EXPECT_EQ(SetVideoStandard(7), 1u);
    EXPECT_EQ(GetVideoStandard(), 7u);
}

TEST_F(VSync, PreVblankHookSetterReturnsThePreviousHook)
{
    QuonPreVblankHook a = [] { return 1; };
    EXPECT_EQ(Quon_SetPreVblankHook(a), nullptr);
    // Captureless lambdas convert to function pointers, so the hook handed back can be compared
    // with the one set.
    EXPECT_EQ(Quon_SetPreVblankHook(nullptr), a);
}

TEST_F(VSync, SystemErrorLogsAnErrorLine)
{
    testing::internal::CaptureStderr();
    SystemError('B', 0x1F);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[E]["), std::string::npos) << err;
    EXPECT_NE(err.find("[SystemError] SystemError('B', 0x1F)\n"), std::string::npos) << err;
}

// None of them waits, presents, polls, raises a blank or touches the video standard.
TEST_F(VSync, TheEntriesWithoutEffectAnswerTheirValueAndChangeNothing)
{
    InstallFakes();
    SetVideoStandard(1);
    // These two wrappers give void and int entries the same string result, so one table can hold
    // both kinds.
    auto none = [](void (*entry)(void)) {
        return [entry] {
            entry();
            return std::string("none");
        };
    };
    auto value = [](int (*entry)(void)) { return [entry] { return std::to_string(entry()); }; };
    struct Case {
        const char *entry;
        std::function<std::string()> call;
        const char *want;
    } cases[] = {
        {"Quon_SystemOkA", value(Quon_SystemOkA), "1"},       {"Quon_SystemOkB", value(Quon_SystemOkB), "1"},
        {"Quon_SystemZeroA", value(Quon_SystemZeroA), "0"},   {"Quon_SystemZeroB", value(Quon_SystemZeroB), "0"},
        {"Quon_SystemZeroC", value(Quon_SystemZeroC), "0"},   {"Quon_SystemIdleA", none(Quon_SystemIdleA), "none"},
        {"Quon_SystemIdleB", none(Quon_SystemIdleB), "none"}, {"Quon_SystemIdleC", none(Quon_SystemIdleC), "none"},
        {"Quon_SystemIdleD", none(Quon_SystemIdleD), "none"}, {"Quon_SystemIdleE", none(Quon_SystemIdleE), "none"},
        {"Quon_SystemIdleF", none(Quon_SystemIdleF), "none"}, {"Quon_SystemIdleG", none(Quon_SystemIdleG), "none"},
    };
    for (const Case &c : cases) {
        g_trace.clear();
        g_wait_mode = 99;
        EXPECT_EQ(c.call(), c.want) << c.entry;
        EXPECT_EQ(g_trace, "") << c.entry;
        EXPECT_EQ(g_wait_mode, 99) << c.entry;
        EXPECT_EQ(GetVideoStandard(), 1u) << c.entry;
    }
    SetVideoStandard(0);
}
