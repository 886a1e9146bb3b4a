#include "game/present/display.h"
#include "port/input.h"
#include "port/tools/game_view.h"
#include "port/tools/runahead.h"
#include "port/tools/test_hooks.h"
#include "tests/tools/fake_tools.h"
#include "tests/tools/png_read.h"
#include "tests/tools/vram_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

namespace fs = std::filesystem;

static const char *const k_variables[] = {"SKV_FAST",         "SKV_OTDUMP",      "SKV_EXIT",       "SKV_SHOT_DIR",
                                          "SKV_SHOT",         "SKV_STATE_OUT",   "SKV_STATE_IN",   "SKV_SAVE_AT",
                                          "SKV_LOAD_AT",      "SKV_STATE_BENCH", "SKV_STATE_VRAM", "SKV_STATE_AUDIO",
                                          "SKV_STATE_SPU_RAM"};

static DisplayBufferRecord g_records[2];
static DisplayBufferRecord *g_current;

static void set_frame(uint32_t v)
{
    uint8_t block[16] = {};
    memcpy(block, &v, 4);
    PortInputStateLoad(block);
}

class Hooks : public testing::Test {
  protected:
    void SetUp() override
    {
        char name[] = "/tmp/skv-hooks-XXXXXX";
        dir = mkdtemp(name);
        StartTestVram();
        for (DisplayBufferRecord &r : g_records) {
            ClearOTagR(r.ot, DISPLAY_OT_ENTRIES);
            r.disp.disp = {0, 240, 8, 4};
        }
        g_current = &g_records[1];
        PortGame = {&g_current, {&g_records[0], &g_records[1]}, nullptr, nullptr, nullptr};
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        for (const char *v : k_variables) unsetenv(v);
    }
    void start(std::initializer_list<std::pair<const char *, std::string>> settings)
    {
        for (const char *v : k_variables) unsetenv(v);
        setenv("SKV_SHOT_DIR", dir.c_str(), 1);
        for (const auto &[name, value] : settings) setenv(name, value.c_str(), 1);
        PortTestEnvInit();
    }
    // One picture handed over at frame v.
    static void hand_over(uint32_t v)
    {
        set_frame(v);
        PortDrawOTagHook(&g_records[0].ot[DISPLAY_OT_ENTRIES - 1]);
    }
    // What the hooks printed for it.
    static std::string picture(uint32_t v)
    {
        testing::internal::CaptureStderr();
        hand_over(v);
        return testing::internal::GetCapturedStderr();
    }
    std::string shot(const char *name) const
    {
        return (dir / name).string();
    }
    fs::path dir;
};

TEST_F(Hooks, ShootsEachListedFrameOnceWhenTheCountReachesIt)
{
    start({{"SKV_SHOT", "2,4-6/2,9"}});
    EXPECT_EQ(picture(1), "");
    EXPECT_EQ(picture(2), "[test] frame 2 saved to " + shot("shot_2.png") + "\n");
    EXPECT_EQ(picture(3), "");
    EXPECT_EQ(picture(7), "[test] frame 4 saved to " + shot("shot_4.png") + "\n[test] frame 6 saved to " +
                              shot("shot_6.png") + "\n");
    EXPECT_EQ(picture(7), "");
    EXPECT_TRUE(fs::exists(shot("shot_2.png")));
    EXPECT_FALSE(fs::exists(shot("shot_9.png")));
}

TEST_F(Hooks, AShotShowsTheDisplayedAreaOfTheRecordBeingBuilt)
{
    for (int x = 0; x < 8; x++) Vram.pixels[240][x] = 0x001F;
    g_records[0].disp.disp = {0, 0, 16, 16};
    start({{"SKV_SHOT", "3"}});
    picture(3);
    PngPicture p = ReadPng(shot("shot_3.png"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 8u);
    EXPECT_EQ(p.height, 4u);
    EXPECT_EQ(p.rgb[0], 248);
    EXPECT_EQ(p.rgb[3 * 8], 0) << "the second row is black";
}

TEST_F(Hooks, AShotWhoseNameDoesNotFitIsSkipped)
{
    // Cut at 1023 characters this name would still be a good path: ".../shot_12".
    std::string padded = dir.string() + std::string(1015 - dir.string().size(), '/');
    start({{"SKV_SHOT", "12"}});
    setenv("SKV_SHOT_DIR", padded.c_str(), 1);
    PortTestEnvInit();
    EXPECT_EQ(picture(12), "");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Hooks, AnEmptyDisplayAreaIsNotShot)
{
    g_records[1].disp.disp = {0, 0, 320, 0};
    start({{"SKV_SHOT", "1"}});
    EXPECT_EQ(picture(1), "");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Hooks, DumpsOneOrderingTableOnce)
{
    start({{"SKV_OTDUMP", "3"}});
    EXPECT_EQ(picture(2), "");
    EXPECT_EQ(picture(5), "[otdump] frame 3\n  ot[000] ?+0x0 len  4 code 00 rgb 000000 : 00000000 00000000 00000000 "
                          "00000000\n");
    EXPECT_EQ(picture(6), "");
}

struct ExitCase {
    std::initializer_list<std::pair<const char *, std::string>> settings;
    bool exits;
};

TEST_F(Hooks, ExitsAtItsFrameUnlessADeterminismVerdictIsDue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ExitCase cases[] = {
        {{{"SKV_EXIT", "5"}}, true},
        {{{"SKV_EXIT", "5"}, {"SKV_LOAD_AT", "9"}}, true},
        {{{"SKV_EXIT", "5"}, {"SKV_SAVE_AT", "2"}}, true},
        {{{"SKV_EXIT", "5"}, {"SKV_SAVE_AT", "2"}, {"SKV_LOAD_AT", "9"}}, false},
    };
    for (const ExitCase &c : cases) {
        start(c.settings);
        EXPECT_EQ(picture(4), "");
        if (c.exits)
            EXPECT_EXIT(hand_over(5), testing::ExitedWithCode(0), "exiting at frame 5 \\(2 pictures drawn\\)");
        else
            EXPECT_EQ(picture(5), "");
    }
}

TEST_F(Hooks, HiddenFramesOnlyPassTheTableOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InstallFakeTools();
    setenv("SKV_RUNAHEAD", "1", 1);
    PortRunaheadInit();
    start({{"SKV_SHOT", "5"}, {"SKV_OTDUMP", "5"}, {"SKV_EXIT", "5"}});
    set_frame(5);
    PortRunaheadFrame();
    ASSERT_TRUE(PortRunaheadActive());
    EXPECT_EQ(picture(5), "") << "no dump, no shot, no exit";
    EXPECT_TRUE(fs::is_empty(dir));
    PortRunaheadFrame();
    ASSERT_FALSE(PortRunaheadActive());
    unsetenv("SKV_RUNAHEAD");
    PortRunaheadInit();
    EXPECT_EXIT(hand_over(5), testing::ExitedWithCode(0),
                "shot_5.png\n(.|\n)*exiting at frame 5 \\(1 pictures drawn\\)");
}

TEST_F(Hooks, NoExitWithoutItsFrame)
{
    start({});
    EXPECT_EQ(picture(100000), "");
}

TEST(HookHelpers, ComparesDoublesAscending)
{
    double v[] = {3.5, -1, 2, 2, 10};
    qsort(v, 5, sizeof(double), PortCompareDoubles);
    EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{-1, 2, 2, 3.5, 10}));
}

TEST(HookHelpers, BreakPrintsItsNumber)
{
    testing::internal::CaptureStderr();
    PortBreakPrint(42);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[break] 42\n");
}
