// The boot thread frame by frame: its timing through the region pages, the presses
// that end them, the display modes, and what its first state sets from the settings.
#include "game/attract/title.h"
#include "game/flow/region_pages.h"
#include "game/main/game_threads.h"
#include "port/board_io.h"
#include "port/view_shims.h"
#include "quon/libgpu/renderer.h"
#include "quon/libgte/gte.h"
#include "tests/flow/flow_fixture.h"

#include <set>

static int g_display_on_frame;
static int g_frame;
static GpuRenderer g_watching;

static void watch_display(int enabled)
{
    if (enabled && !g_display_on_frame) g_display_on_frame = g_frame;
}

class Boot : public FlowTest {
  protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        install_synthetic_rom_set();
        set_trailer(0, 0);
        g_watching = *GpuDraw;
        g_watching.setDisplayEnable = watch_display;
        Quon_GpuSetRenderer(&g_watching);
        g_display_on_frame = g_frame = 0;
    }
    static bool handed_over()
    {
        const GameThreadRecord *r = game_thread_record(0);
        return r->state == THREAD_RESTART && r->entry == title_thread;
    }
    // Frames until the boot hands over, pressing `button` in the given frames (the
    // press is new in the frame named).
    static int boot(const std::set<int> &presses, void (*press)(bool))
    {
        start_game_thread(0, boot_thread);
        for (g_frame = 1; g_frame <= 400; g_frame++) {
            run_game_threads();
            if (handed_over()) return g_frame;
            press(presses.count(g_frame + 1) > 0);
            vblank_handler();
        }
        return -1;
    }
};

static void press_start_1(bool on)
{
    set_player(1, on ? 0x200 : 0);
}

static void press_shot_2(bool on)
{
    set_player(2, on ? 0x10 : 0);
}

static void coin_1(bool on)
{
    set_system(on ? 0x01 : 0);
}

static void coin_2(bool on)
{
    set_system(on ? 0x02 : 0);
}

TEST_F(Boot, PagesLastTheirFramesUnlessANewPressEndsThem)
{
    struct Case {
        std::set<int> presses;
        void (*press)(bool);
        int hand_over;
    } cases[] = {
        {{}, press_start_1, 1 + 1 + 5 + 180 + 180 + 1},
        {{8}, press_start_1, 189},       // the first title frame: the warning page follows
        {{100}, press_shot_2, 281},      // player 2's button as well
        {{8, 10}, press_start_1, 11},    // a new press on the warning page ends it at once
        {{190}, press_start_1, 191},     // the warning page alone
        {{50}, coin_1, 231},             // the first chute is in both input words
        {{50}, coin_2, 368},             // the second chute is in neither
        {{5, 6, 7}, press_start_1, 368}, // presses before the pages count for nothing
    };
    for (const Case &c : cases) {
        ResetGameThreads();
        ReleaseAllSwitches();
        NewlyPressed[0] = NewlyPressed[1] = 0;
        InputHistory[0] = 0;
        g_display_on_frame = 0;
        EXPECT_EQ(boot(c.presses, c.press), c.hand_over) << "first press at " << *c.presses.begin();
        EXPECT_EQ(g_display_on_frame, 7) << "display on with page step 4";
        EXPECT_EQ(PortScreenWidth(), 320u);
        int32_t x, y;
        ReadGeometryOffset(&x, &y);
        EXPECT_EQ(x, 160);
        EXPECT_EQ(y, 128);
        EXPECT_EQ(PromptHold, 1);
        EXPECT_EQ(game_thread_record(1)->state, THREAD_SLEEPING) << "the credits thread waits for its prompts";
        EXPECT_EQ(game_thread_record(0)->words[BOOT_STATE], 0) << "the title begins with its first state";
    }
}

TEST_F(Boot, PagesAreShownOnA512PixelScreenFromTheirFirstStep)
{
    start_game_thread(0, boot_thread);
    for (int frame = 1; frame <= 3; frame++) {
        run_frame();
        EXPECT_EQ(PortScreenWidth(), frame < 3 ? 320u : 512u) << frame;
    }
    int32_t x, y;
    ReadGeometryOffset(&x, &y);
    EXPECT_EQ(x, 256);
    EXPECT_EQ(y, 128);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(display_buffer(i)->draw.clip.w, 512);
        EXPECT_EQ(display_buffer(i)->disp.disp.y, i ? 0 : 240);
        EXPECT_EQ(display_buffer(i)->draw.isbg, 1);
        EXPECT_EQ(display_buffer(i)->draw.dtd, 1);
    }
}

TEST_F(Boot, StatisticsAndCountersAreReadBeforeTheHandOver)
{
    set_eeprom_settings(0, 0);
    const uint32_t count = 7, time = 12345, coins = 3;
    for (int i = 0; i < 2; i++) {
        memcpy(FlowEeprom + EEPROM_NORMAL_PLAY_COUNT + 4 * i, &count, 4);
        memcpy(FlowEeprom + EEPROM_NORMAL_PLAY_TIME + 4 * i, &time, 4);
        memcpy(FlowEeprom + EEPROM_COIN_COUNTER + 4 * i, &coins, 4);
    }
    EXPECT_EQ(boot({8, 10}, press_start_1), 11);
    EXPECT_EQ(NormalPlayCount, count);
    EXPECT_EQ(NormalPlayTime, time);
    EXPECT_EQ(Coins.coin_counter, coins);
}

class BootSettings : public FlowTest {
  protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        CurrentGameThread = game_thread_record(0);
        PortLockoutOutputClear(0xFF);
    }
};

TEST_F(BootSettings, SoundModeChutesAndCreditPoolsFollowTheCoinSettings)
{
    struct Case {
        uint16_t coin_settings;
        uint16_t command;
        uint8_t outputs, mask, pool_2;
    } cases[] = {
        {0x000, 0x3000, 0x22, 0, 0},                              // mono, two chutes sharing one pool
        {0x080, 0x3001, 0x22, 0, 0},                              // stereo
        {0x100, 0x3000, 0x22, 0, 1},                              // a pool for each player
        {0x200, 0x3000, 0x02, 2, 0},                              // one chute: the second is locked
        {0x300, 0x3000, 0x22, 0, 0}, {0x011, 0x3000, 0x00, 3, 0}, // free play locks both
        {0x291, 0x3001, 0x00, 3, 0},                              // free play over a single chute
    };
    for (const Case &c : cases) {
        set_eeprom_settings(c.coin_settings, 0);
        PortLockoutOutputClear(0xFF);
        Coins.lockout_mask = 0xF0;
        CreditSlot[1] = 7;
        AttractActive = 0; // as at power-on and after the test menu
        boot_read_settings();
        EXPECT_EQ(CoinSettings, c.coin_settings);
        EXPECT_EQ(queued_music(), std::vector<uint16_t>{c.command}) << std::hex << c.coin_settings;
        EXPECT_EQ(PortLockoutOutputs() & 0x22, c.outputs) << std::hex << c.coin_settings;
        EXPECT_EQ(Coins.lockout_mask, c.mask) << "the boot clears the mask first";
        EXPECT_EQ(CreditSlot[0], 0);
        EXPECT_EQ(CreditSlot[1], c.pool_2);
    }
}

TEST_F(BootSettings, FirstStateResetsTheGameWideFlagsAndStates)
{
    set_eeprom_settings(0, 0);
    GameFlags = GameFlagsShadow = 0x12345;
    GameSubState = 2;
    GamePhase = 1;
    ShowRankingNext = 1;
    SystemMode = 1;
    PromptHold = 1;
    Coins.credits[0] = 5;
    Coins.press_timer[1] = 9;
    Coins.coin_counter = 4;
    boot_read_settings();
    EXPECT_EQ(GameFlags, 0x800u);
    EXPECT_EQ(GameFlagsShadow, 0x800u);
    EXPECT_EQ(GameSubState, 0);
    EXPECT_EQ(GamePhase, 0);
    EXPECT_EQ(ShowRankingNext, 0u);
    EXPECT_EQ(SystemMode, 0);
    EXPECT_EQ(AttractActive, 1);
    EXPECT_EQ(PromptHold, 0);
    EXPECT_EQ(Coins.credits[0], 0);
    EXPECT_EQ(Coins.press_timer[1], 0);
    EXPECT_EQ(Coins.coin_counter, 0u) << "read back from the EEPROM";
    EXPECT_EQ(CurrentGameThread->words[BOOT_STATE], 1);
}

TEST_F(BootSettings, DeveloperBoardsReadTheButtonsHeldAtTheBoot)
{
    struct Case {
        uint8_t trailer_flags;
        uint32_t held; // player 1 low, player 2 high
        uint32_t flags;
    } cases[] = {
        {1, 0, 0x1},
        {1, 0x0080, 0x9},         // player 1's SHOT1 allows the pause toggle
        {1, 0x0080u << 16, 0x11}, // player 2's mutes the music
        {1, 0x00800080, 0x19},
        {0, 0x00800080, 0x0}, // an ordinary board ignores them
    };
    for (const Case &c : cases) {
        set_eeprom_settings(0, 0);
        set_trailer(c.trailer_flags, 0);
        DeveloperFlags = 0x18;
        InputHistory[0] = c.held;
        boot_read_settings();
        EXPECT_EQ(DeveloperFlags, c.flags) << std::hex << c.held;
        queued_music();
    }
}
