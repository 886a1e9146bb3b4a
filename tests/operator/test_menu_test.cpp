// The test switch taking the cabinet into the menu and the menu's exit back to the boot
// thread, run as the real thread; the menu's lines, cursor and choices.
#include "game/flow/boot.h"
#include "game/play/player.h"
#include "operator_fixture.h"
#include "port/board_io.h"
#include "port/view_shims.h"
#include "quon/libgte/gte.h"

// Both sleepers add to this one counter, so each frame in which the game runs raises it by two.
static int g_sleeper_passes;

// Never returns: it counts a pass and then gives up the processor until the next frame, as a game
// thread must.
static void sleeper(void)
{
    for (;;) {
        g_sleeper_passes++;
        sleep_frames(1);
    }
}

static bool same_rect(const RECT &r, int x, int y, int w, int h)
{
    return r.x == x && r.y == y && r.w == w && r.h == h;
}

// Both buffers for a width x 240 screen, each drawing where the other is shown.
static void expect_screen(int width)
{
    EXPECT_EQ(PortScreenWidth(), static_cast<uint32_t>(width));
    const DisplayBufferRecord &b0 = *display_buffer(0), &b1 = *display_buffer(1);
    EXPECT_TRUE(same_rect(b0.draw.clip, 0, 0, width, 240));
    EXPECT_TRUE(same_rect(b0.disp.disp, 0, 240, width, 240));
    EXPECT_TRUE(same_rect(b1.draw.clip, 0, 240, width, 240));
    EXPECT_TRUE(same_rect(b1.disp.disp, 0, 0, width, 240));
    for (const DisplayBufferRecord *b : {&b0, &b1}) {
        EXPECT_EQ(b->draw.dtd, 1);
        EXPECT_EQ(b->draw.isbg, 1);
    }
    // The geometry offset is checked as well: x is half the width (256 for 512, 160 for 320),
    // while y stays at 128 for both widths.
    int32_t x, y;
    ReadGeometryOffset(&x, &y);
    EXPECT_EQ(x, width / 2);
    EXPECT_EQ(y, 128);
}

// Runs the real test_mode_thread in slot 2 beside two sleepers in slots 0 and 1. The tests read
// slots 0 and 1 to see whether the game was stopped, and slot 0 again to see the boot thread
// started on the way out.
class TestThread : public OperatorTest {
  protected:
    void SetUp() override
    {
        OperatorTest::SetUp();
        init_thread_table();
        g_sleeper_passes = 0;
        start_game_thread(0, sleeper);
        start_game_thread(1, sleeper);
        start_game_thread(2, test_mode_thread);
    }
    // One frame of the game threads and the vertical blank's countdown.
    void frame(uint16_t p1 = 0, uint32_t system = 0)
    {
        // Switches and buttons are set before the threads run, so they act in this very frame. The
        // countdown comes last, so a thread that slept for one frame is ready at the next call.
        set_system(system);
        set_input(p1);
        run_game_threads();
        count_down_sleepers();
    }
    uint16_t *test_record()
    {
        return game_thread_record(2)->words;
    }
};

TEST_F(TestThread, TheTestSwitchStopsTheGameAndOpensTheMenu)
{
    frame();
    frame();
    // Two frames with two sleepers make four passes.
    EXPECT_EQ(g_sleeper_passes, 4) << "outside test mode the game runs on";
    EXPECT_EQ(test_record()[TEST_IN_TEST], 0);

    // Everything the entrance must reset is first given a value it would not have afterwards, so
    // the zeros checked below cannot be left over from the start.
    Coins.lockout_mask = 0;
    Coins.service_switch = 1;
    Coins.coin_switch[0] = 1;
    Coins.coins[0] = 3;
    Coins.credits[0] = Coins.credits[1] = 5;
    Coins.press_timer[0] = 20;
    Coins.pulse_state = 1;
    Coins.pulses_pending = 2;
    Coins.coin_counter = 77;
    PlayerRecords[0].flags = PlayerRecords[1].flags = PF_GAME_OVER_BANNER | PF_IN_GAME;
    AttractActive = 1;
    PortLockoutOutputSet(LATCH_CHUTE1 | LATCH_CHUTE2);

    // The whole entrance happens within this one frame: both game slots freed, the screen changed
    // and the coin state settled.
    frame(0, SWITCH_TEST);
    EXPECT_EQ(test_record()[TEST_IN_TEST], 1);
    EXPECT_EQ(game_thread_record(0)->state, THREAD_FREE);
    EXPECT_EQ(game_thread_record(1)->state, THREAD_FREE);
    expect_screen(512);
    EXPECT_EQ(SystemMode, 1);
    EXPECT_EQ(AttractActive, 0);
    EXPECT_EQ(take_music(), std::vector<uint16_t>{0});
    // The banner bit is dropped while PF_IN_GAME survives.
    for (const PlayerRecord &p : PlayerRecords) EXPECT_EQ(p.flags, PF_IN_GAME);
    // The chutes locked with nothing in flight; the counters saved, the pulses still owed.
    EXPECT_EQ(Coins.lockout_mask, 3);
    // The OR is zero only if each of the five values is zero.
    EXPECT_EQ(Coins.service_switch | Coins.coin_switch[0] | Coins.coins[0] | Coins.credits[0] | Coins.credits[1], 0);
    EXPECT_EQ(Coins.press_timer[0], 0);
    EXPECT_EQ(Coins.pulse_state, 1);
    EXPECT_EQ(Coins.pulses_pending, 2);
    EXPECT_EQ(PortLockoutOutputs() & (LATCH_CHUTE1 | LATCH_CHUTE2), 0);
    uint32_t saved[2];
    // Eight bytes are two 32-bit copies of the counter, one after the other, and both must hold
    // 77.
    memcpy(saved, EepromImage + EEPROM_COIN_COUNTER, 8);
    EXPECT_EQ(saved[0], 77u);
    EXPECT_EQ(saved[1], 77u);

    int passes = g_sleeper_passes;
    frame(0, SWITCH_TEST);
    // The switch is already off here, and the menu opens all the same: once in test mode, the
    // thread does not need the switch held.
    frame();
    EXPECT_EQ(test_record()[TEST_STATE], TEST_MENU_STATE) << "the menu after two settling frames";
    // The frame that reaches the menu state prints nothing yet; the lines appear from the
    // following frame.
    EXPECT_TRUE(Printed.empty());
    frame();
    EXPECT_TRUE(printed({184, 24, 0, "T E S T  M E N U"}));
    EXPECT_EQ(g_sleeper_passes, passes) << "the game stays stopped";
}

TEST_F(TestThread, TurningTheSwitchOffChangesNothingTheExitLineLeaves)
{
    frame(0, SWITCH_TEST);
    frame();
    frame();
    // The first line is 0 and the last, EXIT, is 8, so one step up is the shortest way to the
    // exit.
    frame(INPUT_UP);
    EXPECT_EQ(TestMenuCursor, 8) << "up from the first line selects the last";
    EXPECT_EQ(test_record()[TEST_IN_TEST], 1);
    frame(INPUT_SHOT1);
    EXPECT_EQ(test_record()[TEST_IN_TEST], 0);
    EXPECT_EQ(test_record()[TEST_STATE], 0);
    EXPECT_EQ(game_thread_record(0)->state, THREAD_READY) << "the boot thread starts next frame";
    expect_screen(320);

    frame();
    EXPECT_EQ(test_record()[TEST_IN_TEST], 0) << "a switch that is off does not come back";
    // The boot thread has run by now and may be in another state than ready, so only a freed slot
    // would be wrong.
    EXPECT_NE(game_thread_record(0)->state, THREAD_FREE);
}

TEST_F(TestThread, WithTheSwitchStillOnTheMenuComesBack)
{
    frame(0, SWITCH_TEST);
    frame(0, SWITCH_TEST);
    frame(0, SWITCH_TEST);
    frame(INPUT_UP, SWITCH_TEST);
    // The exit clears the in-test word even with the switch on. The next frame sees the switch,
    // enters again and frees slot 0, which the exit had just given to the boot thread.
    frame(INPUT_SHOT1, SWITCH_TEST);
    EXPECT_EQ(test_record()[TEST_IN_TEST], 0);
    frame(0, SWITCH_TEST);
    EXPECT_EQ(test_record()[TEST_IN_TEST], 1);
    EXPECT_EQ(game_thread_record(0)->state, THREAD_FREE);
    expect_screen(512);
}

// Starts inside the menu: setting TEST_IN_TEST by hand passes over the entrance, and the two steps
// use up the settling frames, so the next step is the first to print.
class TestMenu : public OperatorTest {
  protected:
    void SetUp() override
    {
        OperatorTest::SetUp();
        words()[TEST_IN_TEST] = 1;
        step();
        step();
    }
};

TEST_F(TestMenu, EveryLineAtItsPlace)
{
    step();
    // The whole list is compared, so order and count matter too. The fields are x, y, colour and
    // string. Line n, counted from 0, stands at y = 48 + 16n, which puts EXIT at 176; colour 1
    // marks the selected line and its cursor.
    std::vector<Text> expected = {
        {184, 24, 0, "T E S T  M E N U"},
        {168, 216, 0, "SELECT = 1P UP or DOWN"},
        {168, 224, 0, "START  = 1P SHOT1"},
        {160, 48, 1, ">"},
        {184, 48, 1, "1.  INPUT"},
        {184, 64, 0, "2.  OUTPUT"},
        {184, 80, 0, "3.  SOUND"},
        {184, 96, 0, "4.  COLOR"},
        {184, 112, 0, "5.  DOT CROSS HATCH"},
        {184, 128, 0, "6.  GAME DATA"},
        {184, 144, 0, "7.  CONFIGURATION"},
        {184, 160, 0, "8.  MEMORY CHECK"},
        {184, 176, 0, "9.  EXIT"},
    };
    EXPECT_EQ(Printed, expected);
}

TEST_F(TestMenu, CursorWrapsBothWays)
{
    step(INPUT_UP);
    EXPECT_EQ(TestMenuCursor, 8);
    EXPECT_TRUE(printed({160, 176, 1, ">"}));
    EXPECT_TRUE(printed({184, 176, 1, "9.  EXIT"}));
    EXPECT_TRUE(printed({184, 48, 0, "1.  INPUT"}));
    // A step without buttons lets go of the key, so that the next direction counts as a new press.
    step(0);
    step(INPUT_DOWN);
    EXPECT_EQ(TestMenuCursor, 0);
    step(0);
    step(INPUT_DOWN);
    step(INPUT_DOWN);
    EXPECT_EQ(TestMenuCursor, 1) << "a held direction moves once";
}

TEST_F(TestMenu, ConfigurationLineShowsChangedSettings)
{
    struct Case {
        uint8_t region;
        uint16_t coin, game;
        int cursor;
        int colour;
    } cases[] = {
        {0, 224, 0, 0, 0}, {0, 225, 0, 0, 2}, {0, 224, 1, 0, 2}, {0, 224, 4, 0, 2}, {1, 233, 0, 0, 0},
        {3, 233, 0, 0, 0}, {1, 224, 0, 0, 2}, {2, 224, 0, 0, 0}, {0, 225, 0, 6, 1}, {0, 224, 0, 6, 1},
    };
    for (const Case &c : cases) {
        RegionCode = c.region;
        CoinSettings = c.coin;
        GameSettings = c.game;
        TestMenuCursor = static_cast<uint16_t>(c.cursor);
        step();
        const Text *line = find("7.  CONFIGURATION");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->colour, c.colour) << "region " << int(c.region) << " coin " << c.coin << " game " << c.game;
    }
}

TEST_F(TestMenu, EachLineOpensItsScreen)
{
    static const Text k_titles[8] = {
        {160, 24, 0, "1 . I N P U T   T E S T"},
        {152, 24, 0, "2 . O U T P U T   T E S T"},
        {160, 24, 0, "3. S O U N D  T E S T"},
        {184, 24, 0, "4. C O L O R  T E S T"},
        {160, 24, 0, "5. D O T  C R O S S  H A T C H"},
        {168, 24, 0, "6 . G A M E   D A T A"},
        {96, 24, 0, "7 . C O N F I G U R A T I O N   M E N U"},
        {168, 24, 0, "8 . M E M O R Y  C H E C K"},
    };
    for (int line = 0; line < 8; line++) {
        TestMenuCursor = static_cast<uint16_t>(line);
        words()[TEST_SCREEN_1] = 9; // left over: the screen must start from 0
        step(INPUT_SHOT1);
        EXPECT_EQ(words()[TEST_STATE], TEST_SCREEN_STATE);
        EXPECT_EQ(words()[TEST_SCREEN_1], 0);
        // The title comes a step after the opening. Releasing SHOT1 here also lets the next pass
        // press it afresh.
        step(0);
        EXPECT_TRUE(printed(k_titles[line])) << "line " << line;
        words()[TEST_STATE] = TEST_MENU_STATE;
        // Stops short of TEST_IN_TEST, which must stay set for the thread to remain in the menu.
        for (int w = TEST_SCREEN_1; w < TEST_IN_TEST; w++) words()[w] = 0;
    }
}

TEST_F(TestMenu, StartAndShot1LeaveEveryScreenWithTheCommonExit)
{
    for (int line = 0; line < 6; line++) {
        TestMenuCursor = static_cast<uint16_t>(line);
        step(INPUT_SHOT1);
        step(0);
        step(0);
        EXPECT_TRUE(printed({160, 216, 0, "EXIT = 1P START & SHOT1"})) << "line " << line;
        step(INPUT_START);
        EXPECT_EQ(words()[TEST_STATE], TEST_SCREEN_STATE) << "START alone stays, line " << line;
        // START is still down from the step before, so SHOT1 is the new press that completes the
        // pair.
        step(INPUT_START | INPUT_SHOT1);
        EXPECT_EQ(words()[TEST_STATE], TEST_MENU_STATE) << "line " << line;
        for (int w = TEST_SCREEN_1; w < TEST_IN_TEST; w++) EXPECT_EQ(words()[w], 0) << "line " << line;
        step(INPUT_START | INPUT_SHOT1);
        EXPECT_EQ(words()[TEST_STATE], TEST_MENU_STATE) << "SHOT1 still held opens nothing";
        // Without this release, SHOT1 would still count as held and the next line would not open.
        step(0);
    }
}
