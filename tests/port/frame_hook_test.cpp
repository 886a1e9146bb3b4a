#include "platform/sdl3_video.h"
#include "port/frame_hook.h"
#include "port/frame_stats.h"
#include "quon/kernel/vsync.h"

#include <gtest/gtest.h>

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
    struct Case {
        double seconds;
        int bucket;
    } cases[] = {{0.0, 0},   {0.0019, 0}, {0.002, 1}, {0.004, 2}, {0.0119, 3},
                 {0.012, 4}, {0.0167, 5}, {0.02, 6},  {0.03333333333333333, 7}, {1.0, 7}};
    for (const Case &c : cases) EXPECT_EQ(PortStatsWorkBucket(c.seconds), c.bucket) << c.seconds;
}

TEST(FrameStats, InitSetsPacingAndTitle)
{
    unsetenv("SKV_STATS");
    PortStatsInit();
    EXPECT_EQ(Quon_VideoGetVsyncMode(), VSYNC_OFF_LIMITED);
    EXPECT_DOUBLE_EQ(Quon_VideoGetRefreshRate(), 59.8260978565);
    EXPECT_STREQ(Quon_VideoGetTitle(), "Stakko: The Vantrel");
}
