/*
 * Tests a per-frame hook that alternates between running the blank callback and only flushing,
 * along with the pacing, title and hot keys it drives. The fixtures reset state that outlives a
 * test, then the tests call the hook and read back g_blanks, the video title or captured stderr.
 * Key tests set flags in g_keys, which reach the hook through a scripted keyboard source, and
 * measure time in pairs of hook calls.
 */
#include "platform/sdl3_video.h"
#include "port/controls.h"
#include "port/frame_hook.h"
#include "port/frame_stats.h"
#include "quon/kernel/vsync.h"

#include "tests/port/rom_test_util.h"

#include <cstring>
#include <vector>

static int g_blanks;
static volatile int32_t g_vblank_word;

static int count_blank(void)
{
    g_blanks++;
    return 0;
}

class FrameHook : public testing::Test {
  protected:
    void SetUp() override
    {
        Quon_SetPreVblankHook(count_blank);
        PortFrameHookBind(&g_vblank_word);
        // -1 matches no word value used here; starting from it, the first call with the word at 0
        // advances at once.
        const int32_t fresh[2] = {-1, 0};
        PortFrameStateLoad(fresh);
        g_blanks = 0;
        g_vblank_word = 0;
    }
};

TEST_F(FrameHook, AdvancesThenFlushesWhileTheWordStaysZero)
{
    std::vector<int> blanks;
    for (int i = 0; i < 6; i++) {
        PortFrameHook(1);
        blanks.push_back(g_blanks);
    }
    EXPECT_EQ(blanks, (std::vector<int>{1, 1, 2, 2, 3, 3}));
}

TEST_F(FrameHook, ModeZeroOnlyFlushes)
{
    int32_t before[2], after[2];
    PortFrameStateSave(before);
    PortFrameHook(0);
    PortFrameStateSave(after);
    EXPECT_EQ(g_blanks, 0);
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[1], after[1]);
}

TEST_F(FrameHook, AWordThatMovedOnAloneIsOnlyFlushedOnce)
{
    // 5 differs from the loaded -1, so the first call stores it and runs no blank. The second call
    // finds 5 unchanged, runs the blank itself and raises state[1] to 1.
    g_vblank_word = 5;
    PortFrameHook(1);
    EXPECT_EQ(g_blanks, 0);
    int32_t state[2];
    PortFrameStateSave(state);
    EXPECT_EQ(state[0], 5);
    EXPECT_EQ(state[1], 0);
    PortFrameHook(1);
    EXPECT_EQ(g_blanks, 1) << "the same non-zero word advances";
    PortFrameStateSave(state);
    EXPECT_EQ(state[1], 1);
}

TEST_F(FrameHook, StateBlockCarriesTheRhythm)
{
    ASSERT_EQ(PortFrameStateSize(), 8);
    PortFrameHook(1);
    int32_t saved[2];
    PortFrameStateSave(saved);
    PortFrameHook(1);
    PortFrameHook(1);
    PortFrameStateLoad(saved);
    PortFrameHook(1);
    EXPECT_EQ(g_blanks, 2) << "restored right after an advance, the next call only flushes";
}

TEST(FrameStats, WorkBuckets)
{
    // A lower edge belongs to the bucket it opens: 0.002 s gives 1 and 0.012 s gives 4, while
    // 0.0119 s is still 3. Bucket 7 also takes a full second.
    struct Case {
        double seconds;
        int bucket;
    } cases[] = {{0.0, 0},    {0.0019, 0}, {0.002, 1},
                 {0.004, 2},  {0.0119, 3}, {0.012, 4},
                 {0.0167, 5}, {0.02, 6},   {0.03333333333333333, 7},
                 {1.0, 7}};
    for (const Case &c : cases) EXPECT_EQ(PortStatsWorkBucket(c.seconds), c.bucket) << c.seconds;
}

TEST(FrameStats, InitSetsPacingAndTitle)
{
    // The environment is shared by the whole process, so a value from the shell or another test
    // would otherwise still be set during PortStatsInit.
    unsetenv("SKV_STATS");
    PortStatsInit();
    EXPECT_EQ(Quon_VideoGetVsyncMode(), VSYNC_OFF_LIMITED);
    EXPECT_DOUBLE_EQ(Quon_VideoGetRefreshRate(), 59.8260978565);
    EXPECT_STREQ(Quon_VideoGetTitle(), "Stakko: The Vantrel");
}

static bool g_keys[512];

// Has the same form as SDL_GetKeyboardState: flags indexed by scancode, with an optional count
// that must match the length of g_keys.
static const bool *scripted_keys(int *count)
{
    if (count) *count = 512;
    return g_keys;
}

class FrameHookKeys : public FrameHook {
  protected:
    void SetUp() override
    {
        FrameHook::SetUp();
        memcpy(ControlBindings, k_default_bindings, sizeof ControlBindings);
        memset(g_keys, 0, sizeof g_keys);
        PortSetKeyboardSource(scripted_keys);
        PortStatsInit();
        PortTitleUpdate();
    }
    void TearDown() override
    {
        memset(g_keys, 0, sizeof g_keys);
        // The keys are cleared first so that these frames see Tab up; the Tab press below then
        // counts as a new edge and switches fast forward off.
        frames(400); // let any state message run out and fast forward settle
        if (PortFastForward()) {
            g_keys[SDL_SCANCODE_TAB] = true;
            frames(1);
            g_keys[SDL_SCANCODE_TAB] = false;
        }
        // Done last, because the frames above still read g_keys.
        PortSetKeyboardSource(nullptr);
    }
    // One game frame: the advancing call and its flush-only call.
    static std::string frames(int n)
    {
        return CaptureStderrOf([n] {
            // The pairing holds only while g_vblank_word stays unchanged and the count of earlier
            // calls is even.
            for (int i = 0; i < 2 * n; i++) PortFrameHook(1);
        });
    }
};

TEST_F(FrameHookKeys, FastForwardTogglesOnPressEdges)
{
    g_keys[SDL_SCANCODE_TAB] = true;
    frames(3);
    EXPECT_EQ(Quon_VideoGetVsyncMode(), VSYNC_OFF_UNLIMITED);
    EXPECT_STREQ(Quon_VideoGetTitle(), "Stakko: The Vantrel (fast forward)   |   F1 Controls");
    // A frame with Tab up is needed here, since a key held down makes no second press edge.
    g_keys[SDL_SCANCODE_TAB] = false;
    frames(1);
    g_keys[SDL_SCANCODE_TAB] = true;
    frames(1);
    EXPECT_EQ(Quon_VideoGetVsyncMode(), VSYNC_OFF_LIMITED) << "the second press restores the saved mode";
    EXPECT_STREQ(Quon_VideoGetTitle(), "Stakko: The Vantrel   |   F1 Controls");
}

TEST_F(FrameHookKeys, SaveWinsOverLoadInTheSameFrame)
{
    g_keys[SDL_SCANCODE_F5] = g_keys[SDL_SCANCODE_F7] = true;
    std::string err = frames(2);
    EXPECT_EQ(err.find("[state] state not saved: "), 0u) << err;
    EXPECT_EQ(err.find("[state] state not loaded"), std::string::npos) << err;
    EXPECT_EQ(std::string(Quon_VideoGetTitle()).rfind("Stakko: The Vantrel - state not saved: ", 0), 0u);
    // Both keys go up for one frame so that F7 alone is a fresh press. Its load message then shows
    // that the earlier silence came from the save taking precedence.
    g_keys[SDL_SCANCODE_F5] = g_keys[SDL_SCANCODE_F7] = false;
    frames(1);
    g_keys[SDL_SCANCODE_F7] = true;
    err = frames(1);
    EXPECT_EQ(err.rfind("[state] state not loaded: ", 0), 0u) << err;
}

TEST_F(FrameHookKeys, FastForwardKeepsAStateMessageUntilItRunsOut)
{
    g_keys[SDL_SCANCODE_F5] = true;
    frames(1);
    g_keys[SDL_SCANCODE_F5] = false;
    g_keys[SDL_SCANCODE_TAB] = true;
    frames(1);
    EXPECT_EQ(std::string(Quon_VideoGetTitle()).rfind("Stakko: The Vantrel - state not saved", 0), 0u);
    // The Tab frame was the first after the message, so 1 + 177 = 178. The message still stands
    // there and gives way to the fast forward title on frame 179.
    frames(177); // 178 frames after the message
    EXPECT_EQ(std::string(Quon_VideoGetTitle()).rfind("Stakko: The Vantrel - state not saved", 0), 0u);
    frames(1);
    EXPECT_STREQ(Quon_VideoGetTitle(), "Stakko: The Vantrel (fast forward)   |   F1 Controls");
}
