/*
 * Checks how button sequences typed on a waiting player's screen become mode requests, and how
 * joining turns those requests, or the other player's modes, into player flags. A request sits in
 * the shadow flag word until a join consumes it. Some tests set the words through PlayWords and
 * call enter_mode_commands or join_player directly; others go through harness_frame to fix the
 * timing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/mode_commands.h"
#include "game/play/play_frame.h"
#include "quon/kernel/rand.h"
#include "tests/play/harness.h"

namespace {

class ModeCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        harness_reset(h);
        init_players();
        for (PlayerRecord &r : PlayerRecords) {
            r.state = PLAYER_WAITING;
            r.flags = 0;
        }
    }
    // Types a sequence of presses on player 2's waiting screen, one press a frame.
    void type(const std::vector<uint16_t> &presses)
    {
        for (uint16_t key : presses) {
            PlayWords.newly_pressed[1] = key;
            enter_mode_commands(&PlayerRecords[1]);
        }
        // Left set, the last key would still read as newly pressed in a later direct call.
        PlayWords.newly_pressed[1] = 0;
    }
    Harness h;
};

constexpr uint16_t U = IN_UP, D = IN_DOWN, L = IN_LEFT, R = IN_RIGHT, A = IN_A, B = IN_B, C = IN_C;

TEST_F(ModeCommandsTest, SequencesSetTheirRequests)
{
    struct Case {
        const char *name;
        std::vector<uint16_t> presses;
        uint8_t region;
        int commands_allowed;
        uint32_t requests;
        uint32_t mode; // the player flag a two-field join makes of it
    };
    const std::vector<uint16_t> uki = {C, A, C, A, C, A, C, A, C, A, C, A, C, A, C, A, A};
    // A third up breaks the 20G sequence and the first two are not counted again, so the correct
    // presses after it give nothing. Two buttons in one frame do not match either, while START is
    // skipped over.
    const Case cases[] = {
        {"20G", {U, U, R, L, A, D, B, U, C, L, R}, 0, 1, 0x10000, PF_MODE_20G},
        {"20G after a third up", {U, U, U, R, L, A, D, B, U, C, L, R}, 0, 1, 0, 0},
        {"BIG", {R, A, U, U, B, L, C, D}, 0, 1, 0x40000, PF_MODE_BIG},
        {"UKI", uki, 0, 1, 0x80000, PF_MODE_UKI},
        {"UKI in region 2", uki, 2, 1, 0, 0},
        {"REV", {L, R, R, L, A, C, B}, 0, 1, 0x100000, PF_MODE_REV},
        {"MONO", {D, D, D, L, A, C, B}, 0, 1, 0x200000, PF_MODE_MONO},
        {"TLS", {C, B, B, A, C, A, B, A, C}, 0, 1, 0x800000, PF_MODE_TLS},
        {"no credit", {R, A, U, U, B, L, C, D}, 0, 0, 0, 0},
        {"two buttons at once", {R, A | B, U, U, B, L, C, D}, 0, 1, 0, 0},
        {"START does not count", {R, A, IN_START, U, U, B, L, C, D}, 0, 1, 0x40000, PF_MODE_BIG},
    };
    for (const Case &c : cases) {
        // Typing progress and requests are globals, so each case clears them; region and
        // commands_allowed outlive the reset and are set every time.
        SetUp();
        h.region = c.region;
        h.commands_allowed = c.commands_allowed;
        type(c.presses);
        EXPECT_EQ(*PlayWords.game_flags_shadow, c.requests) << c.name;
        *PlayWords.game_flags_shadow |= GF_TWO_FIELDS;
        h.start_allowed[1] = 1;
        join_player(&PlayerRecords[1]);
        EXPECT_EQ(PlayerRecords[1].flags & PF_SPECIAL_MODES, c.mode) << c.name;
        // Exact equality shows that the join took the request bit out of the shadow word.
        EXPECT_EQ(*PlayWords.game_flags_shadow, GF_TWO_FIELDS | GF_PLAYING_P2) << c.name;
    }
}

TEST_F(ModeCommandsTest, AFinishedRequestStaysAndLabelsFollowTheGameFlags)
{
    type({R, A, U, U, B, L, C, D, L});
    EXPECT_EQ(*PlayWords.game_flags_shadow, 0x40000u);
    EXPECT_EQ(ModeCommandProgress[1][1], 0u);
    // Labels are drawn from the live flags, which typing does not change; once 0x10000 and 0x40000
    // are set there, both appear.
    EXPECT_TRUE(h.log.texts.empty());
    *PlayWords.game_flags = *PlayWords.game_flags_shadow | 0x10000;
    enter_mode_commands(&PlayerRecords[1]);
    EXPECT_EQ(h.log.texts, (std::vector<std::string>{"20G  MODE", "BIG  MODE"}));
}

TEST_F(ModeCommandsTest, ADamagedPositionRestarts)
{
    // A position far past the end of the sequence has to be treated as the start, so this up
    // counts as the first press of 20G.
    ModeCommandProgress[0][1] = 0xFFFFFFF0u;
    type({U});
    EXPECT_EQ(ModeCommandProgress[0][1], 1u);
}

TEST_F(ModeCommandsTest, ChallengerTurnsASingleGameIntoVersus)
{
    PlayerRecord &p1 = PlayerRecords[0], &p2 = PlayerRecords[1];
    p1.state = PLAYER_PLAYING;
    p1.flags = PF_IN_GAME | PF_HOLD | PF_MODE_20G | PF_MODE_TLS;
    p2.flags = PF_HOLD | PF_MODE_BIG;
    *PlayWords.game_flags_shadow = GF_PLAYING_P1 | GF_JOIN_OPEN;
    *PlayWords.global_seed = 100;
    Quon_RandSeedSet(0); // the first draw is 0
    h.start_allowed[1] = 1;
    join_player(&p2);
    EXPECT_EQ(p2.state, PLAYER_RESET);
    // The challenger loses its own BIG and takes player 1's 20G and TLS; both lose PF_HOLD.
    EXPECT_EQ(p2.flags, PF_CHALLENGE | PF_MODE_20G | PF_MODE_TLS);
    EXPECT_EQ(p1.flags, PF_IN_GAME | PF_LEAVE | PF_CHALLENGE | PF_MODE_20G | PF_MODE_TLS);
    uint32_t want = GF_PLAYING_P1 | GF_PLAYING_P2 | GF_JOIN_OPEN | GF_CHALLENGE | GF_LEAVE;
    EXPECT_EQ(*PlayWords.game_flags_shadow, want);
    // The live word is written too, so the challenge shows before the next frame's copy from the
    // shadow.
    EXPECT_EQ(*PlayWords.game_flags, want);
    EXPECT_EQ(*PlayWords.global_seed, 101);
    EXPECT_TRUE(h.log.counted_plays.empty()); // the challenger plays in special modes
}

TEST_F(ModeCommandsTest, JoiningCountsNormalPlays)
{
    struct Case {
        uint32_t shadow;
        uint32_t other_flags;
        std::vector<int> counted;
    };
    // The logged number is 1 for a challenge and 0 for the other two joins.
    const Case cases[] = {
        {GF_PLAYING_P1 | GF_JOIN_OPEN, PF_IN_GAME, {1}}, // a challenge
        {GF_JOIN_OPEN, 0, {0}},
        {GF_TWO_FIELDS, 0, {0}},
    };
    for (const Case &c : cases) {
        SetUp();
        PlayerRecords[0].flags = c.other_flags;
        *PlayWords.game_flags_shadow = c.shadow;
        h.start_allowed[1] = 1;
        join_player(&PlayerRecords[1]);
        EXPECT_EQ(h.log.counted_plays, c.counted) << c.shadow;
    }
}

TEST_F(ModeCommandsTest, TwoFieldJoinTakesTheRequests)
{
    PlayerRecord &p2 = PlayerRecords[1];
    p2.flags = PF_MODE_REV | PF_MODE_TLS;
    *PlayWords.game_flags_shadow = GF_TWO_FIELDS | 0x10000 | 0x40000 | 0x200000;
    h.start_allowed[1] = 1;
    join_player(&p2);
    // The old REV and TLS are replaced, not merged: 0x10000, 0x40000 and 0x200000 become 20G, BIG
    // and MONO.
    EXPECT_EQ(p2.flags, PF_MODE_20G | PF_MODE_BIG | PF_MODE_MONO);
    EXPECT_EQ(*PlayWords.game_flags_shadow, GF_TWO_FIELDS | GF_PLAYING_P2);
}

TEST_F(ModeCommandsTest, NoStartNoJoin)
{
    *PlayWords.game_flags_shadow = GF_JOIN_OPEN;
    // start_allowed is still 0, so the fake refuses the start and the join must leave state and
    // flags alone.
    join_player(&PlayerRecords[1]);
    EXPECT_EQ(PlayerRecords[1].state, PLAYER_WAITING);
    EXPECT_EQ(*PlayWords.game_flags_shadow, GF_JOIN_OPEN);
}

TEST_F(ModeCommandsTest, WaitingPlayerJoinsThroughTheFrame)
{
    harness_start_single(h);
    *PlayWords.game_flags_shadow |= GF_JOIN_OPEN;
    for (int i = 0; i < 200; i++) harness_frame(h);
    h.start_allowed[1] = 1;
    harness_frame(h);
    EXPECT_EQ(PlayerRecords[1].state, PLAYER_RESET);
    EXPECT_TRUE(PlayerRecords[0].flags & PF_CHALLENGE);
    // Player 1 is updated before player 2, so it acts on the challenge a frame after the join.
    harness_frame(h);
    EXPECT_EQ(PlayerRecords[0].state, PLAYER_RESET); // its game is reset
}

TEST_F(ModeCommandsTest, GreyOutTakesFiveFramesARowAndThenWaits)
{
    PlayerRecord &p = PlayerRecords[1];
    p.state = PLAYER_GREY_OUT;
    p.sub_state = 0;
    // A leftover position, to show that greying out clears it.
    ModeCommandProgress[3][1] = 4;
    int frames = 0;
    while (p.state == PLAYER_GREY_OUT && frames < 500) {
        harness_frame(h);
        frames++;
    }
    // Rows 1 to 21 at five frames each make 105, well below the loop's limit of 500.
    EXPECT_EQ(frames, 21 * 5);
    EXPECT_EQ(ModeCommandProgress[3][1], 0u);
    for (int row = 1; row <= 21; row++)
        for (int col = 0; col <= 10; col++) EXPECT_LE(p.field.cell[row][col], 1);
    int16_t angle = p.view.rotation[1];
    harness_frame(h);
    // The view turns by 12 a frame and wraps at 4096: 4090 would go to 6.
    EXPECT_EQ(p.view.rotation[1], (angle + 12) & 4095);
}

TEST_F(ModeCommandsTest, NormalModeAndClearingModes)
{
    PlayerRecord &p = PlayerRecords[0];
    p.flags = PF_IN_GAME | PF_MODE_UKI;
    EXPECT_EQ(player_in_normal_mode(&p), 0);
    clear_player_modes(&p);
    // Clearing takes away the mode flag and leaves PF_IN_GAME, so a running game goes on as a
    // normal one.
    EXPECT_EQ(p.flags, PF_IN_GAME);
    EXPECT_EQ(player_in_normal_mode(&p), 1);
}

} // namespace
