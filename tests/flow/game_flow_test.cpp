// The game flow: the game start, the music chosen by level, the play screen's
// background rule, and a normal game run in the real thread from its start to the
// hand-over to the title.
#include "game/attract/title.h"
#include "game/main/game_threads.h"
#include "game/play/play_frame.h"
#include "game/present/panels.h"
#include "game/stage/background.h"
#include "game/versus/versus_state.h"
#include "port/frame_hook.h"
#include "port/model_render.h"
#include "quon/libgte/gte.h"
#include "tests/flow/flow_fixture.h"
#include "tests/present/ot_walk.h"

// Adds the synthetic ROM set and the number sprites to the flow fixture, and zeroes the three
// state numbers of the flow, so that a test calling one routine directly does not depend on where
// an earlier test left the flow.
class GameFlow : public FlowTest {
  protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        install_synthetic_rom_set();
        init_number_sprites();
        GameTopState = GameSubState = GamePhase = 0;
        StageBackgroundIndex = 0;
        MusicLevelState = 0;
    }
};

// The mode requests arrive as flag bits and must end up as mode flags on the starting player only.
// With GF_PLAYING_P1 | 0x10000, record 0 gets PF_MODE_20G and PLAYER_RESET, while record 1 is
// greyed out with no special mode.
TEST_F(GameFlow, StartGivesTheStartingPlayerItsModesAndAnEmptyField)
{
    struct Case {
        uint32_t flags;
        int target;
        uint32_t modes;
        uint32_t shadow_left;
    } cases[] = {
        {GF_PLAYING_P1 | 0x10000, 0, PF_MODE_20G, 0},
        {GF_PLAYING_P1, 0, 0, 0},
        {GF_PLAYING_P2 | 0x40000 | 0x800000, 1, PF_MODE_BIG | PF_MODE_TLS, 0},
        {GF_PLAYING_P1 | 0x80000 | 0x100000 | 0x200000, 0, PF_MODE_UKI | PF_MODE_REV | PF_MODE_MONO, 0},
        {GF_PLAYING_P1 | GF_PLAYING_P2 | 0x10000, 0, PF_MODE_20G, 0}, // both: player 1 alone is prepared
    };
    for (const Case &c : cases) {
        GameSubState = 0;
        GameFlags = c.flags;
        // Two bits that the start must clear are set beforehand; without them the later check for
        // their absence would pass even if start_game left the shadow alone.
        GameFlagsShadow = c.flags | GF_DEMO_PIECES | 0x400000;
        start_game();
        EXPECT_EQ(GameSubState, SUB_STATE_NORMAL);
        const PlayerRecord &p = PlayerRecords[c.target], &other = PlayerRecords[1 - c.target];
        EXPECT_EQ(p.state, PLAYER_RESET);
        EXPECT_EQ(p.flags & PF_SPECIAL_MODES, c.modes) << std::hex << c.flags;
        EXPECT_EQ(other.state, PLAYER_GREY_OUT);
        EXPECT_EQ(other.flags & PF_SPECIAL_MODES, 0u);
        for (int row = 0; row < FIELD_ROWS; row++)
            for (int col = 0; col < FIELD_COLUMNS; col++) {
                // Row 0 is the floor and columns 0 and 11 are the side walls, all holding 1.
                // Everything else must be 0, which leaves columns 1 to 10 for play.
                bool wall = row == 0 || col == 0 || col == 11;
                ASSERT_EQ(p.field.cell[row][col], wall ? 1 : 0) << row << "," << col;
            }
        // The mask covers bits 16 to 21 and bit 23. Bit 22 is left out because it is checked with
        // GF_DEMO_PIECES on the next line.
        EXPECT_EQ(GameFlagsShadow & 0xBF0000u, 0u) << "the requests are taken";
        EXPECT_EQ(GameFlagsShadow & (GF_DEMO_PIECES | 0x400000), 0u);
        EXPECT_EQ(GameFlagsShadow & (GF_BANNERS | GF_JOIN_OPEN), GF_BANNERS | GF_JOIN_OPEN);
        EXPECT_EQ(MusicLevelState, MUSIC_AT_START);
    }
}

// One call of select_music_by_level: the player's situation going in and the exact commands
// expected out, where an empty list means that nothing may be queued.
struct MusicStep {
    uint16_t level;
    uint8_t sub_state;
    bool naming, finished;
    std::vector<uint16_t> commands;
};

// Plays the rows in order against one record. MusicLevelState is set only once, before the first
// row, so what a row queues depends on the rows above it and they cannot be reordered freely.
static void play_music_steps(const std::vector<MusicStep> &steps, uint8_t start_state)
{
    // Static because the player record keeps this pointer after the function has returned.
    static uint8_t name_entry[26];
    PlayerRecord &p = PlayerRecords[0];
    p.name_entry = name_entry;
    MusicLevelState = start_state;
    GameFlags = GF_PLAYING_P1;
    int n = 0;
    for (const MusicStep &s : steps) {
        p.flags = s.finished ? PF_IN_GAME | PF_FINISHED : uint32_t(PF_IN_GAME);
        p.level = s.level;
        p.sub_state = s.sub_state;
        // Byte 19 of the name entry block is the one the music choice is tested against; the other
        // bytes stay zero.
        name_entry[19] = s.naming;
        select_music_by_level();
        std::vector<uint16_t> queued;
        // Emptied after each step, so that a command is counted for the step that queued it and
        // the eight-slot ring cannot fill up over a long list.
        for (; MusicQueue.read != MusicQueue.write; MusicQueue.read = (MusicQueue.read + 1) & 7)
            queued.push_back(MusicQueue.slots[MusicQueue.read]);
        EXPECT_EQ(queued, s.commands) << "step " << n << " at level " << s.level;
        n++;
    }
}

// Level 489 still queues nothing, 490 queues 0x1200, and 500 queues 0x422. Falling back to 480
// queues nothing, since the state has already moved past that range. The naming step then queues
// 0x410 once, and neither its repeat nor sub-state 115 after it queues more.
TEST_F(GameFlow, LevelMusicOnlyMovesForwardWithinAGame)
{
    play_music_steps({{0, 20, false, false, {0x421}},
                      {0, 20, false, false, {}},
                      {489, 20, false, false, {}},
                      {490, 20, false, false, {0x1200}},
                      {499, 20, false, false, {}},
                      {500, 20, false, false, {0x422}},
                      {480, 20, false, false, {}},
                      {520, 113, true, false, {0x410}},
                      {520, 113, true, false, {}},
                      {520, 115, false, false, {}}},
                     MUSIC_AT_START);
}

// Starts from state 20. Sub-state 115, naming and finishing each queue their command in that
// order, but 115 on a finished player comes too late and is ignored. The last row shows that
// sub-state 113 counts only while naming is set.
TEST_F(GameFlow, SpecialStepsAreQueuedOnlyWhenHigher)
{
    play_music_steps({{300, 115, false, false, {0x412}},
                      {300, 113, true, false, {0x410}},
                      {300, 20, false, true, {0x423}},
                      {300, 115, false, true, {}},
                      // Back in play after a special step the level music is chosen afresh.
                      {300, 20, false, false, {0x421}},
                      {300, 113, false, false, {}}},
                     20);
}

// MUSIC_AT_START would queue 0x421 for a player in a game at level 0, so the empty queue here
// comes from the missing player and not from the state.
TEST_F(GameFlow, NothingIsQueuedWhileNobodyIsInAGame)
{
    MusicLevelState = MUSIC_AT_START;
    GameFlags = 0;
    select_music_by_level();
    EXPECT_TRUE(queued_music().empty());
}

// A background of 0 in the table means the index was left as it was, since it is reset before each
// case. The section counts of the players involved are nonzero, so a wrong pick would show.
TEST_F(GameFlow, ThePlayScreenPicksTheBackgroundOfALonePlayersSections)
{
    struct Case {
        uint32_t game_flags, p1_flags, p2_flags;
        uint16_t p1_sections, p2_sections;
        int background;
    } cases[] = {
        {GF_PLAYING_P1, PF_IN_GAME, 0, 3, 0, 3},
        {GF_PLAYING_P2, 0, PF_IN_GAME, 0, 4, 4},
        {GF_PLAYING_P1 | GF_PLAYING_P2, PF_IN_GAME, PF_IN_GAME, 3, 4, 0}, // neither plays alone
        {GF_PLAYING_P2, PF_FINISHED, PF_IN_GAME, 2, 5, 0},                // the other is still finishing
        {GF_PLAYING_P1 | GF_VERSUS, PF_IN_GAME, 0, 3, 0, 0},              // not in versus
        {GF_PLAYING_P1 | 0x2, PF_IN_GAME, 0, 3, 0, 0},                    // not while frozen
    };
    for (const Case &c : cases) {
        StageBackgroundIndex = 0;
        GameFlags = c.game_flags;
        PlayerRecords[0].flags = c.p1_flags;
        PlayerRecords[1].flags = c.p2_flags;
        PlayerRecords[0].sections = c.p1_sections;
        PlayerRecords[1].sections = c.p2_sections;
        PlayerRecords[0].level = PlayerRecords[1].level = 50;
        // The ordering table is emptied for each case; otherwise packets linked by the previous
        // case would still be found in entry 100.
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
        draw_play_screen(&PlayScreenFrame);
        EXPECT_EQ(StageBackgroundIndex, c.background) << std::hex << c.game_flags << " " << c.p1_flags;
        std::vector<LinkedPacket> entry = entry_packets(current_display_buffer, 100);
        ASSERT_FALSE(entry.empty());
        // The mode packet exists once per display buffer, and the one linked must belong to the
        // buffer being built, chosen by the low bit of the display index.
        EXPECT_EQ(entry.back().packet,
                  reinterpret_cast<const uint8_t *>(&PlayScreenFrame.mode[current_display_index & 1]));
    }
}

// The shadow is what game code edits; the frame copies it to GameFlags. Bit 0x2 is dropped from
// both when no player is in a game, so 0x802 becomes 0x800, while bit 0x1 in 0x201 survives.
TEST_F(GameFlow, EachFrameTheShadowBecomesTheFlagsAndTheDebugFreezeEndsWithTheGame)
{
    GameSubState = 7; // no handler: the frame's step alone
    struct Case {
        uint32_t shadow, player_flags, flags_after;
    } cases[] = {
        {0x802, 0, 0x800},
        {0x802, PF_IN_GAME, 0x802},
        {0x201, 0, 0x201},
    };
    for (const Case &c : cases) {
        GameFlagsShadow = c.shadow;
        GameFlags = 0;
        // Only player 2's record changes, which shows that either player being in a game is enough
        // to keep the freeze.
        PlayerRecords[1].flags = c.player_flags;
        uint16_t seed = GlobalSeed;
        game_flow_frame();
        EXPECT_EQ(GameFlags, c.flags_after);
        EXPECT_EQ(GameFlagsShadow, c.flags_after);
        // The seed must move on every frame, even when the sub-state has no handler.
        EXPECT_NE(GlobalSeed, seed);
    }
}

// From 0x2921 the bits 0x2000, 0x20 and 0x1 are dropped and 0x800 is kept in both cases. Bit 0x100
// stays when the settings have 0x4 and goes when they do not. A playing bit that was already set
// passes through.
TEST_F(GameFlow, SetUpTakesTheTwoFieldLayoutFromTheSettings)
{
    struct Case {
        uint16_t game_settings;
        uint32_t shadow, after;
    } cases[] = {
        {0x4, 0x2921, 0x900},
        {0x0, 0x2921 | GF_TWO_FIELDS | GF_PLAYING_P1, 0x800 | GF_PLAYING_P1},
    };
    for (const Case &c : cases) {
        GameSettings = c.game_settings;
        GameFlagsShadow = c.shadow;
        VersusStreak = 5;
        StageBackgroundIndex = 4;
        GameSubState = 2;
        game_flow_setup();
        EXPECT_EQ(GameFlagsShadow, c.after);
        EXPECT_EQ(VersusStreak, 0);
        EXPECT_EQ(StageBackgroundIndex, 0);
        EXPECT_EQ(GameSubState, 0);
        int32_t x, y;
        ReadGeometryOffset(&x, &y);
        // The geometry origin is the centre of the 320 by 240 screen.
        EXPECT_EQ(x, 160);
        EXPECT_EQ(y, 120);
    }
}

// The flow thread in record 0 from a title's start of player 1.
class NormalGame : public GameFlow {
  protected:
    // The start is requested in the shadow, not in GameFlags, because each flow frame overwrites
    // GameFlags from the shadow.
    void SetUp() override
    {
        GameFlow::SetUp();
        GameFlagsShadow = GF_PLAYING_P1;
        start_game_thread(0, game_flow_thread);
    }
    // Runs a frame before each test of the condition, so the result is a count from 1 and a
    // condition that already holds still costs one frame. It gives -1 when the limit runs out,
    // which is why callers assert a result above 0.
    template <class Done>
    static int frames_until(Done done, int limit = 400)
    {
        for (int n = 1; n <= limit; n++) {
            run_frame();
            if (done()) return n;
        }
        return -1;
    }
};

TEST_F(NormalGame, ThePlayerGetsReadyAndItsClockRunsUnlessFrozen)
{
    EXPECT_EQ(frames_until([] { return PlayerRecords[0].state == PLAYER_PLAYING; }), 5);
    EXPECT_EQ(GameSubState, SUB_STATE_NORMAL);
    EXPECT_EQ(queued_music(), std::vector<uint16_t>{0x421});
    ASSERT_GT(frames_until([] { return (PlayerRecords[0].flags & PF_CLOCK_STOPPED) == 0; }), 0);
    uint32_t t = PlayerRecords[0].play_time;
    run_frame();
    EXPECT_EQ(PlayerRecords[0].play_time, t + 1);
    // The freeze is written to the shadow and taken over at the start of the next flow frame,
    // before the clock would advance. Two frames are run to show that the clock stays at t + 1 and
    // does not merely lag by one.
    GameFlagsShadow |= 0x1;
    run_frame();
    run_frame();
    EXPECT_EQ(PlayerRecords[0].play_time, t + 1) << "frozen from the frame the flags take the shadow";
}

// Follows the end frame by frame. The first frame enters phase 1, sets the prompt hold and queues
// command 0; the second asks for the ranking and sleeps; the third leaves record 0 set to restart
// in title_thread with its first word 0.
TEST_F(NormalGame, TheEndTurnsTheDisplayOffAndTheTitleFollowsTheFrameAfterNext)
{
    ASSERT_GT(frames_until([] { return PlayerRecords[0].state == PLAYER_PLAYING; }), 0);
    // Throws away the music queued at the start, so that the later comparison sees only what the
    // end of the game queues.
    queued_music();
    GameFlagsShadow &= ~GF_PLAYING_P1;
    run_frame();
    EXPECT_EQ(GamePhase, 1);
    EXPECT_EQ(PromptHold, 1);
    EXPECT_EQ(queued_music(), std::vector<uint16_t>{0});
    run_frame();
    EXPECT_EQ(ShowRankingNext, 1u);
    EXPECT_EQ(game_thread_record(0)->state, THREAD_READY) << "asleep for one frame, then woken";
    run_frame();
    EXPECT_EQ(game_thread_record(0)->state, THREAD_RESTART);
    EXPECT_EQ(game_thread_record(0)->entry, title_thread);
    EXPECT_EQ(game_thread_record(0)->words[0], 0);
    EXPECT_EQ(GamePhase, 0);
}

// One frame is enough for the switch: command 0 and then 0x411 are queued, in that order, and the
// shadow has bit 0x1 set, the bit that stops the play clock in the test above.
TEST_F(NormalGame, AChallengeSwitchesToTheVersusMatch)
{
    ASSERT_GT(frames_until([] { return PlayerRecords[0].state == PLAYER_PLAYING; }), 0);
    queued_music();
    PlayerRecords[0].flags |= PF_CHALLENGE;
    run_frame();
    EXPECT_EQ(GameSubState, SUB_STATE_VERSUS);
    EXPECT_EQ(GamePhase, 0);
    EXPECT_TRUE(GameFlagsShadow & 0x1);
    EXPECT_EQ(queued_music(), (std::vector<uint16_t>{0, 0x411}));
}
