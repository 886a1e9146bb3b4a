/*
 * Drives the run-ahead step frame by frame against fake tools and compares the calls they record.
 * A period opens with a frame that locks and captures the state; the last hidden frame presents,
 * restores and unlocks, and the lock is held in between. start sets the environment and then calls
 * PortRunaheadInit, while frame plays one step and advances the count. Further tests cover
 * failures, accepted settings and the log of presented pictures.
 */
#include "port/tools/runahead.h"
#include "tests/tools/fake_tools.h"
#include "tests/tools/vram_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using Calls = std::vector<std::string>;

class Runahead : public testing::Test {
  protected:
    void SetUp() override
    {
        StartTestVram();
        InstallFakeTools();
        SetFrame(100);
    }
    void TearDown() override
    {
        unsetenv("SKV_RUNAHEAD");
        unsetenv("SKV_PRESENT_LOG");
    }
    // A null argument removes its variable, so no earlier value stays in force. Both are settled
    // before PortRunaheadInit, which reports a bad setting at once: the Settings test captures its
    // message around start.
    static void start(const char *frames, const char *log = nullptr)
    {
        if (frames)
            setenv("SKV_RUNAHEAD", frames, 1);
        else
            unsetenv("SKV_RUNAHEAD");
        if (log)
            setenv("SKV_PRESENT_LOG", log, 1);
        else
            unsetenv("SKV_PRESENT_LOG");
        PortRunaheadInit();
    }
    // One game frame as the frame hook runs it: the run-ahead step, then the vertical
    // blank that advances the count.
    static std::string frame(void)
    {
        testing::internal::CaptureStderr();
        PortRunaheadFrame();
        std::string err = testing::internal::GetCapturedStderr();
        // The count is read again here, since the step may just have restored it to the captured
        // value.
        SetFrame(PortVblankCount() + 1);
        return err;
    }
};

static const Calls k_capture = {"lock", "capture", "flags 2"};
static const Calls k_show = {"present", "restore", "unlock", "flags 1"};

TEST_F(Runahead, OneHiddenFrameAPeriod)
{
    start("1");
    frame();
    Calls first = {"create 120", "lock", "capture", "flags 2"};
    EXPECT_EQ(TakeCalls(), first);
    EXPECT_TRUE(PortRunaheadActive());
    frame();
    EXPECT_EQ(TakeCalls(), k_show);
    EXPECT_FALSE(PortRunaheadActive());
    // Captured at 100, advanced to 101, restored to 100 and advanced once more by frame; without
    // the restore it would be 102.
    EXPECT_EQ(PortVblankCount(), 101u) << "the restore took the count back to the real frame";
    frame();
    EXPECT_EQ(TakeCalls(), k_capture) << "the state is made once";
    frame();
    EXPECT_EQ(TakeCalls(), k_show);
    EXPECT_EQ(Fake.lock_depth, 0);
}

TEST_F(Runahead, TwoHiddenFramesAPeriod)
{
    start("2");
    frame();
    TakeCalls();
    for (int period = 0; period < 3; period++) {
        EXPECT_TRUE(PortRunaheadActive());
        frame();
        EXPECT_EQ(TakeCalls(), Calls{}) << "the first hidden frame only counts";
        EXPECT_TRUE(PortRunaheadActive());
        frame();
        EXPECT_EQ(TakeCalls(), k_show);
        EXPECT_FALSE(PortRunaheadActive());
        EXPECT_EQ(Fake.lock_depth, 0);
        // This frame opens the next period, so each pass of the loop starts with a capture already
        // done.
        frame();
        EXPECT_EQ(TakeCalls(), k_capture);
    }
}

// The three flags choose which fake call fails. first and second are the calls expected on the
// first two frames; an empty second means the first frame already turned run-ahead off.
struct FailureCase {
    bool create, capture, restore;
    Calls first, second;
    std::string message;
};

TEST_F(Runahead, AnyFailureTurnsItOffForTheRun)
{
    // A failed capture still has to unlock, or lock_depth would stay at 1. A failed restore goes
    // through the full k_show list, and flags 0 follows only on later frames.
    const FailureCase cases[] = {
        {true, false, false, {"create 120", "flags 0"}, {}, "[runahead] no state; run-ahead is off\n"},
        {false,
         true,
         false,
         {"create 120", "lock", "capture", "unlock", "flags 0"},
         {},
         "[runahead] save failed; run-ahead is off\n"},
        {false,
         false,
         true,
         {"create 120", "lock", "capture", "flags 2"},
         k_show,
         "[runahead] restore failed; run-ahead is off\n"},
    };
    for (const FailureCase &c : cases) {
        InstallFakeTools();
        Fake.fail_create = c.create;
        Fake.fail_capture = c.capture;
        Fake.fail_restore = c.restore;
        // Starting again has to clear the failure of the previous case, as each case expects a new
        // create.
        start("1");
        std::string err = frame();
        EXPECT_EQ(TakeCalls(), c.first);
        if (!c.second.empty()) {
            err += frame();
            EXPECT_EQ(TakeCalls(), c.second);
        }
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(Fake.lock_depth, 0) << c.message;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(frame(), "");
            EXPECT_EQ(TakeCalls(), Calls{"flags 0"}) << c.message;
        }
    }
}

TEST_F(Runahead, Settings)
{
    struct FramesCase {
        const char *text;
        bool on, reported;
    } frames[] = {{"0", false, true},  {"-3", false, true}, {"abc", false, true}, {"", false, false},
                  {" 2", true, false}, {"+2", true, false}, {"2x", true, false}};
    // A number is read from the front of the text, so "2x" turns run-ahead on. An empty text
    // leaves it off without a message.
    for (const auto &[text, on, reported] : frames) {
        InstallFakeTools();
        testing::internal::CaptureStderr();
        start(text);
        std::string said = reported ? std::string("[runahead] SKV_RUNAHEAD: expected a number of frames above 0; \"") +
                                          text + "\" is ignored\n"
                                    : "";
        // The capture must end here, because frame starts its own and googletest allows one at a
        // time.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said) << text;
        frame();
        // TakeCalls comes first so the list is emptied in the off cases too. The loop below plays
        // out the open period, which releases the lock before the next case.
        EXPECT_EQ(!TakeCalls().empty() && PortRunaheadActive(), on) << text;
        while (PortRunaheadActive()) frame();
    }
    const std::pair<const char *, bool> logs[] = {{"0", false}, {"0x", false}, {"", false}, {"1", true}, {"yes", true}};
    for (const auto &[text, on] : logs) {
        start(nullptr, text);
        EXPECT_EQ(frame().empty(), !on) << text;
    }
}

TEST_F(Runahead, ThePresentLogHashesTheDisplayedArea)
{
    DisplayEnvironment env = {};
    env.disp = {10, 20, 2, 1};
    PutDispEnv(&env);
    Vram.pixels[20][10] = 0x1234;
    Vram.pixels[20][11] = 0x8000;
    EXPECT_EQ(PortPresentHash(), 0x38029007ddf76eb9ull);
    start(nullptr, "1");
    EXPECT_EQ(frame(), "[present] 100 38029007ddf76eb9\n");
    EXPECT_EQ(frame(), "[present] 101 38029007ddf76eb9\n");
    Vram.pixels[20][11] = 0x8001;
    EXPECT_NE(frame(), "[present] 102 38029007ddf76eb9\n");
    // Sizes that hash to 0. The case of -2 by -2 has a product of 4, so a check of the area alone
    // would let it through.
    for (RECT empty : {RECT{0, 0, 0, 240}, RECT{0, 0, 320, 0}, RECT{0, 0, 1024, 512}, RECT{0, 0, -2, -2}}) {
        env.disp = empty;
        PutDispEnv(&env);
        EXPECT_EQ(PortPresentHash(), 0u) << empty.w << "x" << empty.h;
    }
}

TEST_F(Runahead, WithRunAheadOnePresentLineAPeriodWithTheRealCount)
{
    DisplayEnvironment env = {};
    env.disp = {0, 0, 4, 4};
    PutDispEnv(&env);
    start("2", "1");
    EXPECT_EQ(frame(), "") << "the capture frame";
    EXPECT_EQ(frame(), "");
    // The first 14 characters are the tag, the count and a space; the hash isn't compared. The
    // capture is at 100, the next steps run at 101 and 102, and the restore brings back 100 before
    // the line is written.
    EXPECT_EQ(frame().substr(0, 14), "[present] 100 ") << "after the second hidden frame, at the restored count";
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(frame().substr(0, 14), "[present] 101 ");
}
