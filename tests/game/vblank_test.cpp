/*
 * Tests what happens at each vertical blank: the cabinet's switches become input words, and
 * vblank_handler derives new presses, changes and repeats from them, counts the blank and wakes
 * sleeping threads. A test sets switches through the fixture's helpers, calls the handler once per
 * simulated blank and reads the global result arrays. Index 0 of those arrays is player 1 and
 * index 1 is player 2. The handler compares each blank with the one before, so the number and
 * order of calls matter.
 */
#include "game/main/game_main.h"
#include "game/main/vblank.h"
#include "game_fixture.h"

#include <cstring>

// The input arrays and flags are globals that outlive a test. They are zeroed here so that a
// switch held in one test does not count as already held in the next.
class Vblank : public GameTest {
  protected:
    void SetUp() override
    {
        GameTest::SetUp();
        memset(InputHistory, 0, sizeof InputHistory);
        memset(NewlyPressed, 0, sizeof NewlyPressed);
        memset(ChangedInputs, 0, sizeof ChangedInputs);
        memset(RepeatInputs, 0, sizeof RepeatInputs);
        memset(UnchangedFrames, 0, sizeof UnchangedFrames);
        VblankFlag = 0;
        DeveloperFlags = 0;
        LastSystemSwitches = 0;
    }
};

// One set of pressed switches, given active high, and the word expected for it. The low 16 bits of
// `pair` are player 1's input and the high 16 bits are player 2's.
struct InputCase {
    const char *what;
    uint32_t p1, p2, p3, p4, system;
    uint16_t extra1, extra2;
    uint32_t pair;
};

// For example, player 2's 0x201 is up (0x1000) plus start (0x0800), together 0x1800 in the high
// half. Buttons of players 3 and 4 land in the halves of players 1 and 2. In the row of ignored
// bits, 0xBFFF is all of extra word 2 except bit 14, which has a row of its own.
static const InputCase k_input_cases[] = {
    {"idle", 0, 0, 0, 0, 0, 0, 0, 0},
    {"up", 0x001, 0, 0, 0, 0, 0, 0, 0x1000},
    {"down and left", 0x006, 0, 0, 0, 0, 0, 0, 0xC000},
    {"right", 0x008, 0, 0, 0, 0, 0, 0, 0x2000},
    {"up and left", 0x005, 0, 0, 0, 0, 0, 0, 0x9000},
    {"three buttons", 0x070, 0, 0, 0, 0, 0, 0, 0x0098},
    {"second button", 0x020, 0, 0, 0, 0, 0, 0, 0x0010},
    {"start", 0x200, 0, 0, 0, 0, 0, 0, 0x0800},
    {"player 2 up and start", 0, 0x201, 0, 0, 0, 0, 0, 0x1800u << 16},
    {"coin 1 in both words", 0, 0, 0, 0, 0x01, 0, 0, 0x01000100},
    {"coin 2 and test stay out", 0, 0, 0, 0, 0x12, 0, 0, 0},
    {"extra word 1 bits 0-2", 0, 0, 0, 0, 0, 0x0007, 0, 0x0062},
    {"extra word 1 bits 4-5", 0, 0, 0, 0, 0, 0x0030, 0, 0x0060u << 16},
    {"extra word 2 bit 14", 0, 0, 0, 0, 0, 0, 0x4000, 0x0002u << 16},
    {"other extra bits ignored", 0, 0, 0, 0, 0, 0xBFC8, 0xBFFF, 0},
    {"player 3 buttons", 0, 0, 0x030, 0, 0, 0, 0, 0x0060},
    {"player 4 buttons", 0, 0, 0, 0x040, 0, 0, 0, 0x0002u << 16},
    {"player 3 directions ignored", 0, 0, 0x20F, 0, 0, 0, 0, 0},
};

TEST_F(Vblank, CabinetSwitchesBecomeInputWords)
{
    for (const InputCase &c : k_input_cases) {
        ReleaseAllSwitches();
        set_player(1, c.p1);
        set_player(2, c.p2);
        set_player(3, c.p3);
        set_player(4, c.p4);
        set_system(c.system);
        set_extra(BOARD_SWITCH_WORD1, c.extra1);
        set_extra(BOARD_SWITCH_WORD2, c.extra2);
        EXPECT_EQ(read_cabinet_inputs(), c.pair) << c.what;
    }
}

TEST_F(Vblank, PressAndHoldRepeatsAfterTwentyBlanks)
{
    set_player(1, 0x10);
    vblank_handler();
    EXPECT_EQ(NewlyPressed[0], INPUT_SHOT1);
    EXPECT_EQ(RepeatInputs[0], INPUT_SHOT1);
    // The press itself is reported at once. The next 20 blanks are silent, and from the 21st
    // unchanged blank on the word is repeated at each blank for as long as it is held.
    for (int blank = 1; blank <= 20; blank++) {
        vblank_handler();
        EXPECT_EQ(NewlyPressed[0], 0) << blank;
        EXPECT_EQ(RepeatInputs[0], 0) << blank;
    }
    for (int blank = 21; blank <= 24; blank++) {
        vblank_handler();
        EXPECT_EQ(RepeatInputs[0], INPUT_SHOT1) << blank;
        EXPECT_EQ(UnchangedFrames[0], blank);
    }
    EXPECT_EQ(InputHistory[0], INPUT_SHOT1);
    EXPECT_EQ(InputHistory[3], INPUT_SHOT1);
}

TEST_F(Vblank, ReleaseIsAChangeAndRepeatsTheSmallerWordOnce)
{
    set_player(2, 0x30);
    for (int i = 0; i < 30; i++) vblank_handler();
    set_player(2, 0x10);
    vblank_handler();
    // Going from 0x30 to 0x10 lets go of the second button. That bit counts as changed but not as
    // newly pressed, and the change starts the repeat afresh with the word that is left.
    EXPECT_EQ(ChangedInputs[1], INPUT_SHOT2);
    EXPECT_EQ(NewlyPressed[1], 0);
    EXPECT_EQ(RepeatInputs[1], INPUT_SHOT1);
    // Entry 1 is the blank before the current one, still with both buttons, and player 2's word
    // sits in the high half.
    EXPECT_EQ(InputHistory[1], static_cast<uint32_t>(INPUT_SHOT1 | INPUT_SHOT2) << 16);
    vblank_handler();
    EXPECT_EQ(RepeatInputs[1], 0);
    EXPECT_EQ(ChangedInputs[1], 0);
}

TEST_F(Vblank, UnchangedCountWrapsAndPausesTheRepeatAgain)
{
    set_player(1, 0x1);
    vblank_handler();
    // Set directly to save 65535 calls. The next blank wraps the count to 0, which is treated like
    // a fresh change: the word is repeated once and the silent stretch begins again.
    UnchangedFrames[0] = 0xFFFF;
    vblank_handler();
    EXPECT_EQ(UnchangedFrames[0], 0);
    EXPECT_EQ(RepeatInputs[0], INPUT_UP);
    vblank_handler();
    EXPECT_EQ(RepeatInputs[0], 0);
}

TEST_F(Vblank, ServiceTogglesThePauseOncePerPressOnlyWhenEnabled)
{
    set_system(0x20);
    for (int i = 0; i < 5; i++) vblank_handler();
    EXPECT_EQ(DeveloperFlags, 0u);
    EXPECT_EQ(LastSystemSwitches, 0u);

    // Either 0x2 or 0x8 enables the switch, and each press flips bit 0x4. Holding it for five
    // blanks flips the bit once, from 0x2 to 0x6, and the next press takes it back to 0x2. From
    // 0x8 a press leads to 0xC.
    DeveloperFlags = 0x2;
    for (int i = 0; i < 5; i++) vblank_handler();
    EXPECT_EQ(DeveloperFlags, 0x6u);
    set_system(0);
    vblank_handler();
    set_system(0x20);
    vblank_handler();
    EXPECT_EQ(DeveloperFlags, 0x2u);

    DeveloperFlags = 0x8;
    set_system(0);
    vblank_handler();
    set_system(0x20);
    vblank_handler();
    EXPECT_EQ(DeveloperFlags, 0xCu);
}

TEST_F(Vblank, CountsTheBlankAndWakesOnlySleepingRecords)
{
    GameThreadRecord *r0 = game_thread_record(0), *r1 = game_thread_record(1), *r2 = game_thread_record(2);
    *r0 = {};
    r0->state = THREAD_SLEEPING;
    r0->sleep_count = 2;
    // The suspended flag makes this state differ from plain sleeping, so its count must stand
    // still. The running record's count must not move either.
    r1->state = THREAD_SLEEPING | THREAD_SUSPENDED;
    r1->sleep_count = 1;
    r2->state = THREAD_RUNNING;
    r2->sleep_count = 1;
    AuxInputRecord[6] = 1;
    uint16_t counter = VblankCounter;
    vblank_handler();
    EXPECT_EQ(r0->state, THREAD_SLEEPING);
    EXPECT_EQ(r0->sleep_count, 1);
    EXPECT_EQ(AuxInputRecord[6], 0);
    // The second blank takes the count from 1 to 0, and the record becomes ready at that same
    // blank.
    vblank_handler();
    EXPECT_EQ(r0->state, THREAD_READY);
    EXPECT_EQ(r0->sleep_count, 0);
    EXPECT_EQ(r1->state, THREAD_SLEEPING | THREAD_SUSPENDED);
    EXPECT_EQ(r1->sleep_count, 1);
    EXPECT_EQ(r2->sleep_count, 1);
    EXPECT_EQ(VblankFlag, 2);
    EXPECT_EQ(VblankCounter, static_cast<uint16_t>(counter + 2));
}

TEST_F(Vblank, VblankWordKeepsSixteenBits)
{
    VblankFlag = 0xFFFF;
    // 0xFFFF plus one must come out as 0 and not as 0x10000.
    vblank_handler();
    EXPECT_EQ(VblankFlag, 0);
}
