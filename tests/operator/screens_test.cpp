// The test screens one frame at a time: switches shown, outputs driven, sounds
// requested, patterns linked, statistics printed and the ROM check on the synthetic
// set's chips.
#include "game/cabinet/rom_check.h"
#include "game/present/packets.h"
#include "operator_fixture.h"
#include "port/board_io.h"
#include "port/board_memory.h"
#include "port/model_render.h"
#include "port/music/sound_start.h"
#include "tests/fixtures/romset.h"
#include "tests/present/ot_walk.h"

#include <map>

// Places the test thread directly on one test screen, steps it a frame at a time and checks what
// each step leaves behind: recorded text, linked packets, lockout latches, queued sound commands
// or counters. The screen is picked through the menu cursor before the first step, and its
// progress lives in the thread's words, which persist between steps and which some tests set by
// hand. Each step empties the recorded text first, so checks see the latest frame. Leaving a
// screen shows as the state word going back to the menu. The ROM check tests add chip images that
// can be altered and installed again.
class Screen : public OperatorTest {
  protected:
    void SetUp() override
    {
        OperatorTest::SetUp();
        // The words belong to the current game thread, which the base SetUp selects, so they can
        // be written only after it.
        words()[TEST_IN_TEST] = 1;
        words()[TEST_STATE] = TEST_SCREEN_STATE;
    }
    void open(int line)
    {
        TestMenuCursor = static_cast<uint16_t>(line);
    }
    bool in_menu()
    {
        return words()[TEST_STATE] == TEST_MENU_STATE;
    }
    // The input test's 0/1 cells, by place.
    std::map<std::pair<int, int>, int> cells() const
    {
        // Keying by place means a cell printed twice in one frame would still count once.
        std::map<std::pair<int, int>, int> out;
        for (const Text &t : Printed)
            if (t.text == "0" || t.text == "1") {
                // Every cell is checked here for its colour as well: 2 for a lit "1" and 0 for a
                // "0".
                EXPECT_EQ(t.colour, t.text == "1" ? 2 : 0) << t;
                out[{t.x, t.y}] = t.text == "1";
            }
        return out;
    }
    std::vector<std::pair<int, int>> lit_cells() const
    {
        std::vector<std::pair<int, int>> out;
        for (auto [place, on] : cells())
            if (on) out.push_back(place);
        return out;
    }
};

TEST_F(Screen, InputTestLabels)
{
    open(0);
    step();
    for (const Text &t : std::vector<Text>{{64, 40, 6, "SERVICE"},
                                           {64, 48, 6, "TEST"},
                                           {64, 72, 6, "COIN"},
                                           {64, 80, 6, "START"},
                                           {64, 96, 6, "LEVER"},
                                           {64, 128, 6, "SHOT"},
                                           {192, 64, 2, "1P"},
                                           {352, 64, 2, "2P"}})
        EXPECT_TRUE(printed(t)) << t;
    EXPECT_EQ(cells().size(), 4u + 2 * 12) << "four switches, and per player START, eight lever cells, three shots";
    EXPECT_TRUE(lit_cells().empty());
}

TEST_F(Screen, InputTestShowsEachSwitchInItsCell)
{
    using Cells = std::vector<std::pair<int, int>>;
    // The lever cells form a grid with 8 between neighbours, around (192, 104) for player 1 and
    // 160 further right for player 2. A diagonal lights its one corner cell, as UP with LEFT does
    // at (184, 96), while the opposed UP and DOWN light both of theirs.
    struct Case {
        uint32_t system;
        uint16_t p1, p2;
        Cells lit;
    } cases[] = {
        {0x20, 0, 0, {{200, 40}}},
        {0x10, 0, 0, {{200, 48}}},
        {0x01, 0, 0, {{200, 72}}},
        {0x02, 0, 0, {{360, 72}}},
        {0, INPUT_START, INPUT_START, {{200, 80}, {360, 80}}},
        {0, INPUT_UP, 0, {{192, 96}}},
        {0, INPUT_DOWN, 0, {{192, 112}}},
        {0, INPUT_LEFT, 0, {{184, 104}}},
        {0, INPUT_RIGHT, 0, {{200, 104}}},
        {0, INPUT_UP | INPUT_LEFT, 0, {{184, 96}}},
        {0, INPUT_UP | INPUT_RIGHT, 0, {{200, 96}}},
        {0, INPUT_DOWN | INPUT_LEFT, 0, {{184, 112}}},
        {0, 0, INPUT_DOWN | INPUT_RIGHT, {{360, 112}}},
        {0, INPUT_UP | INPUT_DOWN, 0, {{192, 96}, {192, 112}}},
        {0, INPUT_SHOT1, INPUT_SHOT3, {{184, 128}, {360, 128}}},
        {0, INPUT_SHOT2, INPUT_SHOT1 | INPUT_SHOT2, {{192, 128}, {344, 128}, {352, 128}}},
    };
    open(0);
    for (const Case &c : cases) {
        // The system word keeps its value until it is set again, so each case writes it, even when
        // it is 0.
        set_system(c.system);
        step(c.p1, c.p2);
        Cells lit = lit_cells();
        std::sort(lit.begin(), lit.end());
        Cells want = c.lit;
        // Both lists are sorted so that a case may name its cells in whatever order reads best.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(lit, want) << "system " << c.system << " p1 " << c.p1 << " p2 " << c.p2;
    }
    set_system(0);
}

TEST_F(Screen, OutputTestLocksEachChuteWhileItsPlayerHoldsShot1)
{
    open(1);
    // Both latches start cleared, so finding 0x22 after the first step proves that the screen set
    // them.
    PortLockoutOutputClear(LATCH_CHUTE1 | LATCH_CHUTE2);
    step();
    EXPECT_TRUE(printed({144, 56, 0, "COIN LOCK 1P      (1P SHOT1)"}));
    EXPECT_TRUE(printed({144, 72, 0, "COIN LOCK 2P      (2P SHOT1)"}));
    EXPECT_TRUE(printed({144, 96, 0, "ELECTRIC COUNTER  (1P SHOT2)"}));
    EXPECT_EQ(PortLockoutOutputs() & 0x22, 0x22);
    step(INPUT_SHOT1);
    // A cleared bit means a locked chute: player 1's is 0x02 and player 2's 0x20, so holding SHOT1
    // on the first side leaves 0x20.
    EXPECT_EQ(PortLockoutOutputs() & 0x22, 0x20);
    step(0, INPUT_SHOT1);
    EXPECT_EQ(PortLockoutOutputs() & 0x22, 0x02);
    step(INPUT_SHOT1, INPUT_SHOT1);
    EXPECT_EQ(PortLockoutOutputs() & 0x22, 0x00);
    step();
    EXPECT_EQ(PortLockoutOutputs() & 0x22, 0x22);
    // START with SHOT1 is the exit. Only player 1 holds SHOT1, yet both bits must be clear
    // afterwards.
    step(INPUT_START | INPUT_SHOT1);
    EXPECT_TRUE(in_menu());
    EXPECT_EQ(PortLockoutOutputs() & 0x22, 0) << "leaving locks both chutes";
}

TEST_F(Screen, OutputTestCountsATapOfShot2AndNoLongHold)
{
    // A hold of 1 to 49 frames counts once and one of 50 or more not at all, so the decision
    // cannot fall before the release.
    struct Case {
        int frames_held;
        int pulses;
    } cases[] = {{1, 1}, {2, 1}, {49, 1}, {50, 0}, {51, 0}, {200, 0}};
    open(1);
    for (const Case &c : cases) {
        Coins.pulses_pending = 0;
        Coins.coins[0] = 0;
        for (int i = 0; i < c.frames_held; i++) step(INPUT_SHOT2);
        // The second idle step would expose a pulse that was repeated after the release.
        step();
        step();
        EXPECT_EQ(Coins.pulses_pending, c.pulses) << c.frames_held << " frames";
        EXPECT_EQ(Coins.coins[0], c.pulses) << c.frames_held << " frames";
    }
    // 255 is the largest value of an 8-bit count; one more must not wrap it to 0.
    Coins.coins[0] = 255;
    tap(INPUT_SHOT2);
    EXPECT_EQ(Coins.coins[0], 255) << "the chute's count saturates";
}

TEST_F(Screen, SoundTestCodes)
{
    // Static locals can be used by a lambda that captures nothing. They outlive the test, hence
    // the explicit reset below.
    static int opened;
    static const void *header;
    opened = 0;
    header = nullptr;
    SoundLib.open_bank_header = [](void *h, int) {
        opened++;
        header = h;
        // The failing result makes the screen try again, which gives the four calls expected
        // below: the first and three retries.
        return -1;
    };
    open(2);
    step();
    EXPECT_EQ(opened, 4) << "the effects bank is opened on entry, with its retries";
    EXPECT_EQ(header, PortSampleBankHeader) << "the bank the ROM set holds";
    EXPECT_TRUE(printed({168, 64, 0, "SOUND CODE No.  0"}));
    for (const Text &t : std::vector<Text>{{168, 100, 0, "CODE +01 = 1P UP"},
                                           {168, 110, 0, "CODE -01 = 1P DOWN"},
                                           {168, 120, 0, "CODE +10 = 1P RIGHT"},
                                           {168, 130, 0, "CODE -10 = 1P LEFT"},
                                           {168, 140, 0, "REQUEST  = 1P SHOT1"},
                                           {168, 150, 0, "STOP     = 1P SHOT2"}})
        EXPECT_TRUE(printed(t)) << t;

    // Steps of one wrap between 0 and 8, while the big steps stop at the ends: RIGHT from 1 gives
    // 8 and LEFT from 8 gives 0. Each row starts from the code the row before left.
    struct Move {
        uint16_t press;
        int code;
    } moves[] = {
        {INPUT_RIGHT, 8}, {INPUT_UP, 0},   {INPUT_DOWN, 8},  {INPUT_LEFT, 0}, {INPUT_UP, 1},
        {INPUT_UP, 2},    {INPUT_DOWN, 1}, {INPUT_RIGHT, 8}, {INPUT_DOWN, 7}, {INPUT_LEFT, 0},
    };
    for (const Move &m : moves) {
        tap(m.press);
        EXPECT_EQ(words()[TEST_VALUE], m.code) << "press " << m.press;
        EXPECT_TRUE(find("SOUND CODE No.  " + std::to_string(m.code)));
    }
    // A direction moves the code only while none of the other three is held.
    words()[TEST_VALUE] = 4;
    // Starting from 4, in the middle of the range, a step in either direction would show.
    for (uint16_t pair : {INPUT_UP | INPUT_LEFT, INPUT_UP | INPUT_RIGHT, INPUT_DOWN | INPUT_LEFT,
                          INPUT_DOWN | INPUT_RIGHT, INPUT_UP | INPUT_DOWN, INPUT_LEFT | INPUT_RIGHT}) {
        tap(static_cast<uint16_t>(pair));
        EXPECT_EQ(words()[TEST_VALUE], 4) << "pressing " << pair;
    }
    // LEFT brings the code to 0; UP pressed while it is still held must not raise it to 1.
    step(INPUT_LEFT);
    step(INPUT_LEFT | INPUT_UP);
    EXPECT_EQ(words()[TEST_VALUE], 0) << "up while left is held";
    step();
    EXPECT_EQ(opened, 4) << "opened once";
    // Whatever is queued so far is dropped, so that each check below sees its own request alone.
    take_music();
    // The index is the code on the screen and the value is the command it queues, so code 0
    // requests 0x408 and code 8 requests 0x423.
    const uint16_t codes[9] = {0x408, 0x409, 0x400, 0x410, 0x411, 0x420, 0x421, 0x422, 0x423};
    for (int code = 0; code < 9; code++) {
        words()[TEST_VALUE] = static_cast<uint16_t>(code);
        tap(INPUT_SHOT1);
        EXPECT_EQ(take_music(), std::vector<uint16_t>{codes[code]});
    }
    tap(INPUT_SHOT2);
    EXPECT_EQ(take_music(), std::vector<uint16_t>{0});
    tap(INPUT_SHOT1 | INPUT_SHOT2);
    // The code is still 8 from the loop, and with both buttons pressed its request is queued ahead
    // of the stop command 0.
    EXPECT_EQ(take_music(), (std::vector<uint16_t>{0x423, 0}));
    step(INPUT_START | INPUT_SHOT1);
    EXPECT_TRUE(in_menu());
    EXPECT_EQ(take_music(), (std::vector<uint16_t>{0x423, 0})) << "the SHOT1 of the exit requests, leaving stops";
    // The hook is global state and has to be removed for the tests that follow.
    SoundLib = {};
}

static std::vector<LinkedPacket> pattern_packets(void)
{
    return entry_packets(current_display_buffer, 1029);
}

// The flip comes before the clearing, so the next step links into an empty table; without it,
// packets from an earlier frame would be counted again.
static void next_buffer(void)
{
    current_display_index ^= 1;
    current_display_buffer = display_buffer(current_display_index);
    PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
}

TEST_F(Screen, ColourBarsInFourRowsOf32Steps)
{
    open(3);
    // Two frames cover both display buffers.
    for (int frame = 0; frame < 2; frame++) {
        step();
        std::vector<LinkedPacket> quads = pattern_packets();
        ASSERT_EQ(quads.size(), 128u) << "frame " << frame;
        // Quads are looked up by their packed top left corner, so the order in which they are
        // linked does not matter.
        std::map<uint32_t, int> at;
        for (const LinkedPacket &q : quads) {
            EXPECT_EQ(q.code(), 0x28);
            at[q.words()[1]] = static_cast<int>(&q - quads.data());
        }
        // Each bar is 10 wide and 24 high, with 32 to a row from x 96 and rows 28 apart. Step n
        // has brightness 8 * n, except that the last is full: x 396 is step 30, 0xF0, and x 406 is
        // step 31, 0xFF instead of 0xF8. Red sits in the low byte and blue in the high one.
        struct Bar {
            int x0, y0, x1, y1;
            uint32_t colour;
        } bars[] = {
            {96, 59, 106, 83, 0x000000},    {106, 59, 116, 83, 0x000008},  {396, 59, 406, 83, 0x0000F0},
            {406, 59, 416, 83, 0x0000FF},   {176, 87, 186, 111, 0x004000}, {406, 115, 416, 139, 0xFF0000},
            {246, 143, 256, 167, 0x787878},
        };
        for (const Bar &b : bars) {
            auto it = at.find(screen_xy(b.x0, b.y0));
            ASSERT_NE(it, at.end()) << b.x0 << "," << b.y0;
            const uint32_t *w = quads[static_cast<size_t>(it->second)].words();
            EXPECT_EQ(w[0] & 0xFFFFFF, b.colour) << b.x0 << "," << b.y0;
            // The corners run top left, top right, bottom left, bottom right, which is the order
            // the GPU takes for a quad and not a walk around its edge.
            EXPECT_EQ(w[2], screen_xy(b.x1, b.y0));
            EXPECT_EQ(w[3], screen_xy(b.x0, b.y1));
            EXPECT_EQ(w[4], screen_xy(b.x1, b.y1));
        }
        next_buffer();
    }
    // A hex digit stands over every second step, at 106 + 20 * digit, with "+" between: "e" is at
    // 106 + 280 = 386.
    EXPECT_TRUE(printed({106, 50, 0, "0"}));
    EXPECT_TRUE(printed({386, 50, 0, "e"}));
    EXPECT_TRUE(printed({406, 50, 0, "f"}));
    EXPECT_TRUE(printed({116, 50, 0, "+"}));
    EXPECT_TRUE(printed({396, 50, 0, "+"}));
    for (const Text &t :
         std::vector<Text>{{48, 67, 2, "RED"}, {48, 95, 6, "GREEN"}, {48, 123, 4, "BLUE"}, {48, 151, 0, "WHITE"}})
        EXPECT_TRUE(printed(t)) << t;
}

TEST_F(Screen, CrossHatchLinesOverThePicture)
{
    open(4);
    step();
    std::vector<LinkedPacket> lines = pattern_packets();
    ASSERT_EQ(lines.size(), 49u);
    int red = 0, horizontal = 0, vertical = 0;
    for (const LinkedPacket &l : lines) {
        EXPECT_EQ(l.code(), 0x40);
        uint32_t colour = l.words()[0] & 0xFFFFFF;
        EXPECT_TRUE(colour == 0x0000FF || colour == 0xFFFFFF);
        red += colour == 0x0000FF;
        uint32_t a = l.words()[1], b = l.words()[2];
        // The high half of a vertex word is y and the low half x, so equal high halves mean a
        // horizontal line.
        horizontal += (a >> 16) == (b >> 16);
        vertical += (a & 0xFFFF) == (b & 0xFFFF);
    }
    EXPECT_EQ(red, 8);
    EXPECT_EQ(horizontal, 16);
    EXPECT_EQ(vertical, 33);
    // The end points must match in the order given; a line drawn from its other end would not be
    // found.
    auto has = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
        for (const LinkedPacket &l : lines)
            if (l.words()[1] == screen_xy(x0, y0) && l.words()[2] == screen_xy(x1, y1) &&
                (l.words()[0] & 0xFFFFFF) == colour)
                return true;
        return false;
    };
    EXPECT_TRUE(has(0, 32, 512, 32, 0x0000FF));
    EXPECT_TRUE(has(0, 208, 512, 208, 0x0000FF));
    EXPECT_TRUE(has(0, 48, 512, 48, 0xFFFFFF));
    EXPECT_TRUE(has(480, 0, 480, 240, 0x0000FF));
    EXPECT_TRUE(has(496, 0, 496, 240, 0xFFFFFF));
    EXPECT_TRUE(has(511, 0, 511, 240, 0x0000FF));
    EXPECT_TRUE(has(0, 239, 512, 239, 0x0000FF));
}

// Made up for this system: 34 single presses of the three buttons.
static const uint16_t k_code[34] = {
    0x80, 0x10, 0x08, 0x08, 0x10, 0x80, 0x80, 0x80, 0x10, 0x10, 0x08, 0x80, 0x08, 0x10, 0x80, 0x08, 0x08,
    0x80, 0x10, 0x80, 0x10, 0x08, 0x10, 0x10, 0x80, 0x08, 0x80, 0x80, 0x08, 0x10, 0x08, 0x08, 0x10, 0x80,
};

TEST_F(Screen, TheOperatorCodeAllowsTheDebugFeatures)
{
    open(4);
    step();
    // Each tap includes a release, so equal presses in a row count separately. One press short of
    // the end, nothing may have changed yet.
    for (int i = 0; i < 33; i++) tap(k_code[i]);
    EXPECT_EQ(DeveloperFlags & 0x2, 0u);
    EXPECT_FALSE(find("PUB ON"));
    tap(k_code[33]);
    EXPECT_EQ(DeveloperFlags & 0x2, 0x2u);
    EXPECT_TRUE(printed({20, 189, 6, "PUB ON"}));
}

TEST_F(Screen, AWrongPressStartsTheCodeOver)
{
    struct Case {
        int wrong_after;
        uint16_t wrong;
    } cases[] = {{1, INPUT_UP}, {10, INPUT_SHOT2}, {33, INPUT_LEFT}, {20, INPUT_SHOT1 | INPUT_SHOT2}};
    open(4);
    for (const Case &c : cases) {
        DeveloperFlags = 0;
        // Progress through the code is kept in this word, so clearing it gives each case the same
        // start.
        words()[TEST_SCREEN_2] = 0;
        step();
        for (int i = 0; i < c.wrong_after; i++) tap(k_code[i]);
        tap(c.wrong);
        // The correct presses around the wrong one add up to the whole code, so this would succeed
        // if a wrong press were merely ignored.
        for (int i = c.wrong_after; i < 34; i++) tap(k_code[i]);
        EXPECT_EQ(DeveloperFlags & 0x2, 0u) << "wrong press after " << c.wrong_after;
        // The presses after the mistake may have matched the start of the code again; one more
        // wrong press clears that before the full run.
        tap(INPUT_UP);
        for (int i = 0; i < 34; i++) tap(k_code[i]);
        EXPECT_EQ(DeveloperFlags & 0x2, 0x2u) << "then the whole code, after " << c.wrong_after;
    }
}

TEST_F(Screen, GameDataAverages)
{
    // The average is total seconds over plays, rounded down, and 0 when there are no plays. Only
    // its low 16 bits are shown: 65536 + 61 over one play reads 00:01:01, and 0xFFFFFFFF / 3 =
    // 0x55555555 leaves 0x5555 = 21845 seconds, 06:04:05.
    struct Case {
        uint32_t time, plays, vs_time, vs_plays;
        const char *normal, *versus;
    } cases[] = {
        {0, 0, 0, 0, "AVERAGE  TIME     00:00:00", "AVERAGE  TIME(VS) 00:00:00"},
        {12345, 0, 99, 0, "AVERAGE  TIME     00:00:00", "AVERAGE  TIME(VS) 00:00:00"},
        {2 * (2 * 3600 + 3 * 60 + 4), 2, 61, 1, "AVERAGE  TIME     02:03:04", "AVERAGE  TIME(VS) 00:01:01"},
        {65535, 1, 65536 + 61, 1, "AVERAGE  TIME     18:12:15", "AVERAGE  TIME(VS) 00:01:01"},
        {0xFFFFFFFF, 3, 7, 2, "AVERAGE  TIME     06:04:05", "AVERAGE  TIME(VS) 00:00:03"},
    };
    open(5);
    for (const Case &c : cases) {
        NormalPlayTime = c.time;
        NormalPlayCount = c.plays;
        VersusPlayTime = c.vs_time;
        VersusPlayCount = c.vs_plays;
        step();
        EXPECT_TRUE(printed({152, 48, 0, c.normal})) << c.normal;
        EXPECT_TRUE(printed({152, 64, 0, c.versus})) << c.versus;
    }
    // The totals are globals, so they are put back to 0 for later tests.
    NormalPlayTime = NormalPlayCount = VersusPlayTime = VersusPlayCount = 0;
}

TEST_F(Screen, GameDataCountersAndTheFreePlayLineByRegion)
{
    Coins.coin_counter = 5;
    Coins.service_counter = 123456;
    // This is above the signed 32-bit maximum and longer than the six padded digits, so it must
    // print unsigned and uncut.
    Coins.free_play_counter = 3000000000u;
    open(5);
    for (uint8_t region = 0; region <= 6; region++) {
        RegionCode = region;
        step();
        EXPECT_TRUE(printed({152, 80, 0, "COIN     COUNTER    000005"}));
        EXPECT_TRUE(printed({152, 96, 0, "SERVICE  COUNTER    123456"}));
        bool shown = printed({152, 112, 0, "FREEPLAY COUNTER    3000000000"});
        // The other two counters are expected in every region; only the free play line goes away,
        // in regions 4 and 5.
        EXPECT_EQ(shown, region != 4 && region != 5) << "region " << int(region);
    }
}

class MemoryCheck : public Screen {
  protected:
    void SetUp() override
    {
        Screen::SetUp();
        // The chip images are held by the fixture, so a test can change a byte and install them
        // again.
        fixed = RomSetMemberBytes("qox-05m.3h", ROM_BANK_SIZE);
        banked = RomSetMemberBytes("qox-06m.4h", ROM_BANK_SIZE);
        open(7);
    }
    // A bank other than the first in the window, so that the check must select it.
    void install()
    {
        PortRomInstall(fixed.data(), banked.data(), 1, nullptr, 0);
        PortRomSelectBank(1);
    }
    // Results are told apart from the chip names by their column, x 216 against 152.
    std::vector<Text> results()
    {
        std::vector<Text> out;
        for (const Text &t : Printed)
            if (t.x == 216) out.push_back(t);
        return out;
    }
    std::vector<uint8_t> fixed, banked;
};

TEST_F(MemoryCheck, TheSyntheticSetPassesAndTheMenuReturns)
{
    install();
    step();
    EXPECT_TRUE(printed({152, 80, 0, "ROM 05"}));
    EXPECT_TRUE(printed({152, 96, 0, "ROM 06"}));
    // One chip is checked per step, so after the first the second result is still two blanks.
    EXPECT_EQ(results(), (std::vector<Text>{{216, 80, 0, "OK"}, {216, 96, 0, "  "}}));
    step();
    EXPECT_EQ(results(), (std::vector<Text>{{216, 80, 0, "OK"}, {216, 96, 0, "OK"}}));
    // install() left bank 1 in the window, so a 0 here shows that the check changed the selection.
    EXPECT_EQ(PortRomCurrentBank(), 0);
    step(INPUT_START | INPUT_SHOT1);
    EXPECT_FALSE(in_menu()) << "no common exit";
    int frames = 0;
    // The limit ends the loop if the menu fails to come back, so the test fails instead of
    // hanging.
    while (!in_menu() && frames < 500) {
        step();
        frames++;
    }
    EXPECT_EQ(frames, 120) << "back to the menu 120 frames after the decision";
}

TEST_F(MemoryCheck, AFlippedCheckByteIsNgAndTheTestSwitchLeaves)
{
    // Each case damages one chip, and the other must still read OK, so the two results are
    // independent.
    struct Case {
        bool in_fixed;
        uint32_t offset;
        std::vector<Text> shown;
    } cases[] = {
        {true, 0x000000, {{216, 80, 0, "NG"}, {216, 96, 0, "OK"}}},
        {true, 0x3fffff, {{216, 80, 0, "NG"}, {216, 96, 0, "OK"}}},
        {false, 0x155555, {{216, 80, 0, "OK"}, {216, 96, 0, "NG"}}},
        {false, 0x2aaaaa, {{216, 80, 0, "OK"}, {216, 96, 0, "NG"}}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> &chip = c.in_fixed ? fixed : banked;
        // One flipped bit is enough to fail the chip; the same XOR at the end of the loop restores
        // it for the next case.
        chip[c.offset] ^= 0x01;
        install();
        set_system(SWITCH_TEST); // still held from entering test mode
        step();
        step();
        step();
        // Every second step is a fresh press of the usual exit, and 300 steps run well past the
        // 120 frames after which a passing check returns.
        for (int i = 0; i < 300; i++) step(i % 2 ? INPUT_START | INPUT_SHOT1 : 0);
        EXPECT_FALSE(in_menu()) << "an NG result stays up";
        EXPECT_EQ(results(), c.shown);
        set_system(0);
        step();
        EXPECT_FALSE(in_menu()) << "releasing the switch is not a press";
        set_system(SWITCH_TEST);
        step();
        EXPECT_TRUE(in_menu()) << "a fresh press of the test switch leaves";
        set_system(0);
        chip[c.offset] ^= 0x01;
        // Leaving put the thread in the menu state, so the next case has to be set back on the
        // screen by hand.
        words()[TEST_STATE] = TEST_SCREEN_STATE;
    }
}
