// The versus match frame by frame: a challenge through the real play rules,
// the phases and their lengths, the round's clock, the results, the match's
// end with its winner and streak, and what each phase draws.
#include <algorithm>
#include <map>

#include "game/cabinet/eeprom_data.h"
#include "game/effects/effect_pool.h"
#include "game/effects/effect_seams.h"
#include "game/flow/credits.h"
#include "game/flow/game_flow.h"
#include "game/play/play_frame.h"
#include "game/play/play_topout.h"
#include "game/present/display.h"
#include "game/versus/versus_banners.h"
#include "game/versus/versus_match.h"
#include "game/versus/versus_seams.h"
#include "game/versus/versus_state.h"
#include "port/model_render.h"
#include "quon/kernel/rand.h"
#include "tests/present/ot_walk.h"
#include "tests/versus/versus_fixture.h"

namespace {

// Counts or lists the calls the match makes through its seams, so tests can check that a phase
// called them and in what order.
struct SeamLog {
    int play_screens = 0, frame_sprites = 0, pools = 0, objects_ended = 0, cameras = 0, backgrounds = 0;
    std::vector<int> fades; // start_fade types, -1 for a stop
    std::vector<uint16_t> music;
    std::vector<int> released;
    int voices_stopped = 0;
} Seen;

int Allocations = -1; // objects the pool still gives; -1 for any number

// Every try is logged; a given slot places its object first, as the pool's owner does.
int count_object(const EffectSpawn *spawn)
{
    // Works on a copy, since the place function writes the position into the object it is given
    // and the caller's is const.
    EffectSpawn s = *spawn;
    bool given = Allocations != 0;
    if (given && s.place) s.place(&s);
    // Logged before the refusal is returned, so the log holds the tries and not just the objects
    // given. Tests with a short pool depend on this.
    CurrentHarness->log.objects.push_back(s);
    if (!given) return 0;
    // The count stops at 0, and a negative one is left alone so that it goes on meaning no limit.
    if (Allocations > 0) Allocations--;
    return 1;
}

// Runs the match's state machine directly: frame() calls run_versus_match once and notes the phase
// it left behind. Tests reach a phase either by playing through from the challenge or by setting
// GamePhase and VersusTimer themselves, which lets them start one frame before a change.
class VersusMatch : public VersusTest {
  protected:
    uint16_t held[2] = {0, 0}, previous[2] = {0, 0};
    std::vector<uint8_t> phases; // GamePhase after each frame

    void SetUp() override
    {
        // Must come first, because it resets the versus seams and would undo the stubs installed
        // below.
        VersusTest::SetUp();
        Seen = SeamLog{};
        phases.clear();
        held[0] = held[1] = previous[0] = previous[1] = 0;
        Allocations = -1;
        VersusSeams.draw_play_screen = [] { Seen.play_screens++; };
        VersusSeams.init_frame_sprites = [] { Seen.frame_sprites++; };
        VersusSeams.init_object_pool = [] { Seen.pools++; };
        VersusSeams.end_all_objects = [] { Seen.objects_ended++; };
        VersusSeams.set_default_camera = [] { Seen.cameras++; };
        VersusSeams.draw_stage_background = [] { Seen.backgrounds++; };
        VersusSeams.start_fade = [](int type, int, int) {
            Seen.fades.push_back(type);
            return 0;
        };
        VersusSeams.stop_fade = [] { Seen.fades.push_back(-1); };
        VersusSeams.queue_music = [](uint16_t c) { Seen.music.push_back(c); };
        VersusSeams.release_voice = [](int v) { Seen.released.push_back(v); };
        VersusSeams.stop_all_voices = [] { Seen.voices_stopped++; };
        VersusSeams.set_display_mask = [](int) {};
        PlaySeams.spawn_object = count_object;
        GameSettings = 1;
        VersusStreak = VersusRound = VersusSubPhase = 0;
        VersusWins[0] = VersusWins[1] = 0;
        VersusTimer = VersusFireworkPresses = 0;
        VersusValue = 0;
        VersusFieldDrops[0] = VersusFieldDrops[1] = 0;
        PromptHold = 0;
        GameSubState = SUB_STATE_VERSUS;
        GamePhase = 0;
    }
    void TearDown() override
    {
        GameSettings = 0;
        GameSubState = GamePhase = 0;
        VersusTest::TearDown();
    }

    uint32_t &now()
    {
        // The live flag word. Tests change the shadow word behind game_flags(), and frame() copies
        // it here before the match runs.
        return *PlayWords.game_flags;
    }
    // One frame of the game flow in the versus state.
    void frame(uint16_t held1 = 0, uint16_t held2 = 0)
    {
        held[0] = held1, held[1] = held2;
        for (int i = 0; i < 2; i++) {
            // A button counts as newly pressed in the first frame it is held. A test that wants
            // several presses has to let go for a frame in between.
            PlayWords.newly_pressed[i] = uint16_t(held[i] & ~previous[i]);
            previous[i] = held[i];
        }
        *PlayWords.input_history = uint32_t(held1) | uint32_t(held2) << 16;
        now() = game_flags();
        run_versus_match();
        phases.push_back(GamePhase);
        // Raised after the match has run, so a sound logged in the first frame carries frame 0.
        // The firework tests also use this count to find every 25th frame.
        h.frame++;
        current_display_index ^= 1;
        current_display_buffer = display_buffer(current_display_index);
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
    }
    // Frames until the phase is reached; the frames run, or -1 past the limit.
    int run_to(uint8_t phase, int limit = 2000, uint16_t held1 = 0, uint16_t held2 = 0)
    {
        // Runs a frame before it looks, so calling it for the phase already reached does not
        // return at once with 0.
        for (int n = 1; n <= limit; n++) {
            frame(held1, held2);
            if (GamePhase == phase) return n;
        }
        return -1;
    }
    // Frames spent in the phase: from the frame that entered it to the one that left it.
    int frames_in(uint8_t phase) const
    {
        // Counts over the whole list, so the total grows with each round unless the test clears
        // phases.
        return int(std::count(phases.begin(), phases.end(), phase));
    }

    // Player 1 plays alone; player 2 joins with START and challenges, and the
    // normal game hands over to the match as the flow does.
    void challenge_by_player_2()
    {
        // The challenge comes out of the normal play rules: player 1 must have a piece falling and
        // joining must be open before player 2's START is read as a challenge.
        harness_start_single(h);
        game_flags() |= GF_JOIN_OPEN;
        harness_run_until(
            h, [&] { return p1.state == PLAYER_PLAYING && p1.sub_state == STEP_FALLING; }, 500);
        h.start_allowed[1] = 1;
        harness_frame(h, 0, IN_START);
        ASSERT_TRUE(p2.flags & PF_CHALLENGE);
        // Drops the sounds of the normal game, so later counts cover the match alone.
        h.log.sounds.clear();
        game_flags() |= 0x1;
        GamePhase = 0;
    }
    // Both players in a round of the match, playing.
    void in_round()
    {
        // idle_players leaves both players held, and the next line takes the hold off again
        // because a round in progress has none.
        idle_players();
        for (PlayerRecord &p : PlayerRecords) p.flags &= ~PF_HOLD;
        game_flags() = GF_VERSUS | GF_PLAYING_P1 | GF_PLAYING_P2;
        build_versus_banners();
        VersusRound = 1;
        GamePhase = 6;
    }
    // The result phase of a round won by `winner` (1, 2, or 0 for a draw).
    void in_result(int winner, int wins1, int wins2)
    {
        in_round();
        VersusWins[0] = uint8_t(wins1), VersusWins[1] = uint8_t(wins2);
        // A player who has lost PF_IN_GAME is out, so the other one wins, and with winner 0 both
        // are out. The frame that sees this also adds the win, so wins1 and wins2 are the counts
        // before it: winner 1 with 0 and 0 gives 1 to 0.
        if (winner != 1) p1.flags &= ~PF_IN_GAME;
        if (winner != 2) p2.flags &= ~PF_IN_GAME;
        frame();
        ASSERT_EQ(GamePhase, 7);
    }
    std::vector<EffectSpawn> objects(int kind) const
    {
        std::vector<EffectSpawn> out;
        for (const EffectSpawn &s : h.log.objects)
            if (s.kind == kind) out.push_back(s);
        return out;
    }
    std::vector<SoundCall> sounds(int effect) const
    {
        std::vector<SoundCall> out;
        for (const SoundCall &s : h.log.sounds)
            if (s.effect == effect) out.push_back(s);
        return out;
    }
    // The banner quads linked at the entry of the buffer built last.
    std::vector<const uint32_t *> linked_quads(int entry) const
    {
        // frame() has already moved on to the other buffer, so the one just drawn is at the
        // flipped index.
        std::vector<const uint32_t *> out;
        for (const LinkedPacket &p : entry_packets(display_buffer(current_display_index ^ 1), entry))
            if ((p.code() & 0xFC) == 0x2C) out.push_back(p.words());
        return out;
    }
};

TEST_F(VersusMatch, ThreeRoundsMatchRunsItsPhasesForTheirFrames)
{
    challenge_by_player_2();
    // The fields meet after 7 frames, the next step takes 50, and the wait for the challenge takes
    // 60, together 117.
    ASSERT_EQ(run_to(2), 7 + 50 + 60);
    EXPECT_EQ(PromptHold, 0);
    ASSERT_GT(run_to(6), 0);
    EXPECT_TRUE(p1.flags & PF_IN_GAME);
    EXPECT_TRUE(p2.flags & PF_IN_GAME);
    EXPECT_FALSE(p1.flags & PF_HOLD);
    EXPECT_EQ(frames_in(3), 60);
    EXPECT_EQ(frames_in(4), 70);
    EXPECT_EQ(frames_in(5), 30);
    // The music is asked for once on the way into the round, not again in each phase.
    EXPECT_EQ(Seen.music, std::vector<uint16_t>{0x420});

    // Takes player 2 out as a top-out would, and the very next frame has to end the round.
    p2.flags &= ~PF_IN_GAME;
    ASSERT_EQ(run_to(7), 1);
    EXPECT_EQ(VersusWins[0], 1);
    EXPECT_EQ(VersusValue, 1);
    ASSERT_GT(run_to(99), 0);
    EXPECT_EQ(frames_in(7), 200);
    EXPECT_EQ(VersusRound, 2);
    ASSERT_GT(run_to(6, 3000), 0);
    // The list still holds the first round, so this is 60 frames of round banner for each of two
    // rounds.
    EXPECT_EQ(frames_in(3), 120);

    p2.flags &= ~PF_IN_GAME;
    ASSERT_GT(run_to(10), 0);
    // Setting 1 needs two wins, so the match ends here without a third round.
    EXPECT_EQ(VersusWins[0], 2);
    EXPECT_EQ(VersusStreak, 1);
    ASSERT_GT(run_to(0, 200), 0);
    EXPECT_EQ(frames_in(10), 100);
    EXPECT_EQ(GameSubState, SUB_STATE_NORMAL);
}

TEST_F(VersusMatch, OneRoundMatchGoesStraightToTheReadyBanner)
{
    GameSettings = 0;
    challenge_by_player_2();
    ASSERT_GT(run_to(6), 0);
    // With a single round there is no number to announce, so phase 3 is skipped while the ready
    // banner keeps its 70 frames.
    EXPECT_EQ(frames_in(3), 0);
    EXPECT_EQ(frames_in(4), 70);
    EXPECT_EQ(sounds(32).size(), 1u);
    p1.flags &= ~PF_IN_GAME;
    ASSERT_GT(run_to(10, 300), 0);
    EXPECT_EQ(VersusWins[1], 1);
}

TEST_F(VersusMatch, IntroBringsTheChallengerInAndWaitsForTheChallenge)
{
    challenge_by_player_2();
    frame();
    EXPECT_EQ(VersusFieldOffsets[0], 0);
    // The challenger's field covers half of the remaining way in the frame: from 0x676000 towards
    // 0x62000 is 0x614000, and half of that leaves it at 0x36C000. The champion's field has not
    // moved yet.
    EXPECT_EQ(VersusFieldOffsets[1], 0x676000 + ((0x62000 - 0x676000) >> 1));
    EXPECT_TRUE(game_flags() & 0x8000);
    EXPECT_EQ(PromptHold, 1);
    EXPECT_EQ(Seen.released, (std::vector<int>{6, 7}));
    while (VersusSubPhase == 1) frame();
    EXPECT_EQ(phases.size(), 7u); // the frame that met: the sound and four bursts
    EXPECT_EQ(sounds(25).size(), 1u);
    EXPECT_EQ(objects(3).size(), 4u);
    while (VersusSubPhase == 2) frame();
    // Both fields end at the same distance from the middle, 716800, which is the 0xAF000 that the
    // preparation of a round sets again.
    EXPECT_EQ(VersusFieldOffsets[0], -716800);
    EXPECT_EQ(VersusFieldOffsets[1], 716800);
    // Without the challenge flag the timer stays at 60 however long it takes. Once the flag is
    // back, the full 60 frames still have to pass.
    game_flags() &= ~GF_CHALLENGE;
    for (int i = 0; i < 100; i++) frame();
    EXPECT_EQ(GamePhase, 1);
    EXPECT_EQ(VersusTimer, 60);
    game_flags() |= GF_CHALLENGE;
    EXPECT_EQ(run_to(2), 60);
    EXPECT_EQ(versus_banners().dim_grey, VersusValue >> 4);
}

// The bursts started in the frame the fields meet run in that frame already.
TEST_F(VersusMatch, TheIntroRunsItsObjectsFromTheFrameTheFieldsMeet)
{
    // Static because the seam takes a plain function, and a lambda that captured a local could not
    // be converted to one.
    static int runs;
    runs = 0;
    VersusSeams.run_objects = [] { runs++; };
    challenge_by_player_2();
    int meeting_frames = 0, checked = 0;
    // The limit of 400 frames ends the loop if the intro gets stuck, and the last check then fails
    // instead of the test hanging.
    while (GamePhase <= 1 && checked < 400) {
        uint8_t step = VersusSubPhase;
        int before = runs;
        frame();
        checked++;
        // The frame of the meeting starts in step 0 or 1 and ends in step 2. Judging by the step
        // after the frame is what requires the objects to run in that same frame.
        bool met = step <= 1 && VersusSubPhase == 2;
        meeting_frames += met;
        EXPECT_EQ(runs - before, VersusSubPhase >= 2 ? 1 : 0)
            << "frame " << checked << " from step " << int(step) << " to " << int(VersusSubPhase);
    }
    EXPECT_EQ(meeting_frames, 1);
    EXPECT_EQ(GamePhase, 2) << "the intro ended within the frames checked";
}

TEST_F(VersusMatch, ChampionOnTheRightResetsTheLeftPlayer)
{
    in_round();
    // Flag 0x1000 says that player 2 is the champion, which makes player 1 the challenger: it is
    // reset and slides in from the left with the offsets mirrored.
    game_flags() |= 0x1000 | GF_CHALLENGE;
    p1.score = 1234;
    GamePhase = 0;
    frame();
    EXPECT_EQ(p1.score, 0);
    EXPECT_EQ(VersusFieldOffsets[1], 0);
    EXPECT_EQ(VersusFieldOffsets[0], -0x676000 + ((-0x62000 + 0x676000) >> 1));
}

TEST_F(VersusMatch, TimeWarningOnceAndTimeUpIsADraw)
{
    in_round();
    VersusWins[0] = VersusWins[1] = 0;
    // The warning comes at 17400, which the tenth frame reaches. Frames count from 0, so it is
    // logged as frame 9, and the ten frames after it must not repeat it.
    p1.play_time = 17390;
    for (int i = 0; i < 20; i++) frame();
    std::vector<SoundCall> warned = sounds(8);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].frame, 9);
    EXPECT_EQ(warned[0].voice, 5);
    // Ten frames before the limit of 18000. The round's clock is player 1's play time, so setting
    // this one record is enough.
    p1.play_time = 17990;
    while (GamePhase == 6 && h.frame < 100) frame();
    EXPECT_EQ(p1.play_time, 18000u);
    EXPECT_EQ(GamePhase, 7);
    // Value 0 stands for a draw, and a draw gives each player a win.
    EXPECT_EQ(VersusValue, 0);
    EXPECT_EQ(VersusWins[0], 1);
    EXPECT_EQ(VersusWins[1], 1);
    EXPECT_TRUE(p1.flags & PF_HOLD);
    EXPECT_TRUE(game_flags() & 0x20000);
    EXPECT_EQ(Seen.voices_stopped, 1);
}

TEST_F(VersusMatch, FrozenRoundKeepsItsClock)
{
    in_round();
    // One frame short of the warning, so a clock that moved even once would be caught by the sound
    // as well as by the count.
    p1.play_time = 17399;
    game_flags() |= 0x2;
    for (int i = 0; i < 5; i++) frame();
    EXPECT_EQ(p1.play_time, 17399u);
    EXPECT_TRUE(sounds(8).empty());
}

// The wins are those standing when the last result ends. The winner is an index into
// PlayerRecords, 0 or 1, unlike the 1 and 2 that in_result takes.
struct EndCase {
    uint16_t settings;
    int wins1, wins2;
    bool champion_p2;
    uint8_t streak;
    int winner;
    uint8_t streak_after;
};

// A champion who wins raises the streak by one up to 99, and a challenger who wins starts it again
// at 1. When both have enough wins, as at 2-2 after a draw, the champion stays.
TEST_F(VersusMatch, MatchEndPicksTheWinnerAndCountsTheStreak)
{
    const EndCase cases[] = {
        {1, 2, 1, false, 3, 0, 4},   // the champion wins
        {1, 2, 2, true, 5, 1, 6},    // 2-2 after a draw: the champion on the right
        {1, 2, 2, false, 5, 0, 6},   // 2-2: the champion on the left
        {1, 1, 2, false, 7, 1, 1},   // the challenger wins
        {1, 2, 0, true, 2, 0, 1},    // the challenger on the left wins
        {1, 2, 1, false, 99, 0, 99}, // the streak stops at 99
        {1, 2, 0, false, 0, 0, 1},   // a first match's winner
        {3, 0, 1, false, 1, 0, 2},   // setting 3 needs no wins: the champion takes it
        {0, 0, 1, false, 4, 1, 1},   // one round
        {2, 3, 2, true, 1, 0, 1},    // five rounds
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "settings " << c.settings << " wins " << c.wins1 << "-" << c.wins2);
        SetUp();
        GameSettings = c.settings;
        in_round();
        game_flags() |= (c.champion_p2 ? 0x1000 : 0) | GF_JOIN_OPEN;
        VersusStreak = c.streak;
        GamePhase = 7;
        // One frame is left of the result phase, so the next frame decides the match from the wins
        // set here.
        VersusTimer = 1;
        VersusValue = 0;
        VersusWins[0] = uint8_t(c.wins1), VersusWins[1] = uint8_t(c.wins2);
        frame();
        ASSERT_EQ(GamePhase, 10);
        PlayerRecord &winner = PlayerRecords[c.winner], &loser = PlayerRecords[1 - c.winner];
        // The winner is reset to go on playing while the loser is sent to the ranking step, out of
        // the game.
        EXPECT_EQ(winner.state, PLAYER_RESET);
        EXPECT_EQ(loser.sub_state, STEP_RANKING);
        EXPECT_EQ(loser.flags & (PF_IN_GAME | 0x8000), 0x8000u);
        EXPECT_FALSE(winner.flags & 0x8000);
        EXPECT_EQ(VersusStreak, c.streak_after);
        // The flag for the champion's side has to follow the winner, since the next challenge
        // reads it to choose who slides in.
        EXPECT_EQ(bool(game_flags() & 0x1000), c.winner == 1);
        EXPECT_FALSE(game_flags() & (c.winner ? GF_PLAYING_P1 : GF_PLAYING_P2));
        EXPECT_TRUE(game_flags() & (c.winner ? GF_PLAYING_P2 : GF_PLAYING_P1));
        EXPECT_EQ(game_flags() & (GF_JOIN_OPEN | 0x60), 0x60u);
        TearDown();
    }
}

TEST_F(VersusMatch, RoundsGoOnWhileNobodyHasEnoughWins)
{
    // Player 2's win makes it 0 to 1, one short of the two that setting 1 needs, so the next round
    // is prepared.
    in_result(2, 0, 0);
    VersusTimer = 1;
    frame();
    EXPECT_EQ(GamePhase, 99);
    EXPECT_EQ(VersusRound, 2);
    // A running fade is stopped before each new one starts: type 0 on the way out, and type 1 once
    // the next round is ready to be prepared.
    EXPECT_EQ(Seen.fades, (std::vector<int>{-1, 0}));
    EXPECT_EQ(p1.state, PLAYER_RESET);
    EXPECT_EQ(p2.state, PLAYER_RESET);
    EXPECT_TRUE(game_flags() & 0x1);
    for (int i = 0; i < 3 && GamePhase == 99; i++) frame();
    EXPECT_EQ(GamePhase, 2);
    EXPECT_EQ(Seen.fades, (std::vector<int>{-1, 0, -1, 1}));
    EXPECT_EQ(Seen.frame_sprites, 1);
}

struct SkipCase {
    int press_from; // frame of the result from which START is held; 0 never
    int frames;
};

TEST_F(VersusMatch, StartCutsTheResultShortOnlyInItsSecondHalf)
{
    // START held from frame 2 has no effect in the first hundred frames and ends the phase after
    // 101, so it is read as held and needs no new press. Pressed at frame 150, it ends the phase
    // in that frame.
    for (SkipCase c : {SkipCase{0, 200}, SkipCase{2, 101}, SkipCase{150, 150}}) {
        SCOPED_TRACE(c.press_from);
        SetUp();
        in_result(1, 0, 0);
        // Starts at 1 because in_result has already run the first frame of the phase.
        int n = 1; // the frame that ended the round
        for (int k = 1; k < 300; k++) {
            frame(c.press_from && k >= c.press_from ? IN_START : 0);
            if (GamePhase != 7) break;
            n++;
        }
        EXPECT_EQ(n, c.frames);
        TearDown();
    }
}

TEST_F(VersusMatch, ResultBannersSitByTheWinnerAndBlink)
{
    struct Place {
        int winner, x1, x2, y;
        uint8_t u1, u2;
    };
    for (Place c :
         {Place{1, 37, 238, 114, 80, 160}, Place{2, 241, 34, 114, 80, 160}, Place{0, 32, 236, 115, 160, 160}}) {
        SCOPED_TRACE(c.winner);
        SetUp();
        in_result(c.winner, 0, 0);
        frame();
        std::vector<const uint32_t *> quads = linked_quads(1);
        ASSERT_EQ(quads.size(), 2u);
        // The quad linked last is drawn first: banner 2, then banner 1.
        EXPECT_EQ(int16_t(quads[1][1]), c.x1);
        EXPECT_EQ(int16_t(quads[0][1]), c.x2);
        EXPECT_EQ(int16_t(quads[1][1] >> 16), c.y);
        EXPECT_EQ(quads[1][2] & 0xFF, c.u1);
        EXPECT_EQ(quads[0][2] & 0xFF, c.u2);
        EXPECT_EQ(quads[1][0] & 0xFFFFFF, 0x808080u); // seen, whatever the go banner faded to
        // The palette is in the upper half of the first texture word. A different one two frames
        // later, on the same quad, is the blinking.
        uint16_t clut = uint16_t(quads[1][2] >> 16);
        frame();
        frame();
        EXPECT_NE(uint16_t(linked_quads(1)[1][2] >> 16), clut);
        TearDown();
    }
}

TEST_F(VersusMatch, FireworksForTheWinnerByTimeAndByPresses)
{
    in_result(2, 0, 0);
    while (h.frame % 25 != 0) frame();
    // Each firework takes two numbers, x and then y, cut to 0 to 127 and moved to the winner's
    // side. The first is at x = 3 + 197 = 200 and y = 72 + 57 = 129, the second at x = 2 + 197 =
    // 199 and y = 5 + 57 = 62.
    Script.values = {3, 200, 130, 5};
    h.log.objects.clear();
    frame();
    std::vector<EffectSpawn> f = objects(6);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].screen_x, 3 + 197);
    EXPECT_EQ(f[0].screen_y, (200 & 127) + 57);
    EXPECT_EQ(f[1].screen_x, (130 & 127) + 197);
    EXPECT_EQ(f[1].screen_y, 5 + 57);
    EXPECT_EQ(f[0].value[3], 0);
    EXPECT_EQ(f[1].value[3], 204);
    EXPECT_EQ(f[0].param, 0);
    EXPECT_EQ(VersusSubPhase, 1);
    // Five presses of the winner's buttons bring a pair before the next 25th frame.
    h.log.objects.clear();
    // The empty frame after each press makes the next one count as new. The ten frames stay short
    // of the next 25th, so the pair must come from the presses. Both players press, and still a
    // single pair appears.
    for (int i = 0; i < 5; i++) {
        frame(IN_A, IN_A);
        frame();
    }
    ASSERT_EQ(objects(6).size(), 2u);
    EXPECT_EQ(objects(6)[0].param, 1);
    EXPECT_EQ(VersusFireworkPresses, 0);
}

TEST_F(VersusMatch, FireworksTryBothHalvesOfAPairWhenThePoolIsShort)
{
    in_result(1, 0, 0);
    while (h.frame % 25 != 0) frame();
    h.log.objects.clear();
    // The pool refuses both halves. They must both be tried all the same, and the pair is not
    // counted in VersusSubPhase.
    Allocations = 0;
    frame();
    EXPECT_EQ(objects(6).size(), 2u);
    EXPECT_EQ(VersusSubPhase, 0);
    Allocations = -1;
    // The next chance comes 25 frames later, and with a free pool the pair is then counted.
    for (int i = 0; i < 25; i++) frame();
    EXPECT_EQ(VersusSubPhase, 1);
}

// Two draws go with each object that is given. With one free slot the first half takes 2 and the
// second takes none, and the half pair does not count.
struct PoolCase {
    const char *what;
    int slots; // the pool's free objects
    long draws;
    int pairs; // VersusSubPhase after the frame
};

// A half that finds no object takes no random numbers from the generator the game shares.
TEST_F(VersusMatch, AFireworksHalfDrawsItsPlaceOnlyOnceItHasAnObject)
{
    static const PoolCase k_cases[] = {
        {"full pool", 0, 0, 0},
        {"one object: the first half", 1, 2, 0},
        {"two objects", 2, 4, 1},
    };
    for (const PoolCase &c : k_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        in_result(2, 0, 0);
        while (h.frame % 25 != 0) frame();
        h.log.objects.clear();
        Allocations = c.slots;
        // The script's count goes on from the frames before, so the difference is what this frame
        // took.
        long before = Script.draws;
        frame();
        EXPECT_EQ(Script.draws - before, c.draws);
        EXPECT_EQ(objects(6).size(), 2u) << "both halves are tried";
        EXPECT_EQ(VersusSubPhase, c.pairs);
        TearDown();
    }
}

TEST_F(VersusMatch, AFullEffectPoolLeavesTheGameGeneratorWhereItWas)
{
    // Puts the real effect pool behind the seams in place of the counting stub, and the next line
    // does the same for the generator, so the shared seed itself can be compared.
    aim_effect_seams();
    VersusRandom = Quon_Rand;
    in_result(1, 0, 0);
    while (h.frame % 25 != 0) frame();
    clear_effect_pool();
    // Takes every free object, which leaves nothing for the fireworks of the next frame.
    while (alloc_object()) {}
    Quon_RandSeedSet(1234);
    frame();
    EXPECT_EQ(Quon_RandSeedGet(), 1234u);
    EXPECT_EQ(VersusSubPhase, 0);

    clear_effect_pool();
    while (h.frame % 25 != 0) frame();
    uint32_t seed = Quon_RandSeedGet();
    frame();
    EXPECT_NE(Quon_RandSeedGet(), seed);
    EXPECT_EQ(VersusSubPhase, 1);
    int fireworks = 0;
    for (const EffectObject &o : Effects.slot) {
        if (!o.live || o.kind != 6) continue;
        fireworks++;
        // The random part is 0 to 127, so x runs from -7 to -7 + 127 = 120, and y from 57 to 57 +
        // 127 = 184.
        EXPECT_GE(o.pos_x, -7);
        EXPECT_LE(o.pos_x, 120) << "over player 1's side";
        EXPECT_GE(o.pos_y, 57);
        EXPECT_LE(o.pos_y, 184);
    }
    EXPECT_EQ(fireworks, 2);
    // The pool is global, so the fireworks are removed before another test uses it.
    clear_effect_pool();
}

TEST_F(VersusMatch, NoFireworksForADrawOrWhileHeld)
{
    in_result(0, 0, 0);
    // Sixty frames pass at least two of the 25-frame marks, and the button is held throughout.
    // With a draw there is no winner whose side they could go to.
    for (int i = 0; i < 60; i++) frame(IN_A, IN_A);
    EXPECT_TRUE(objects(6).empty());
    in_result(1, 0, 0);
    // Flag 0x2 holds the result: its timer stands still and no fireworks go up at the 25-frame
    // marks.
    game_flags() |= 0x2;
    uint16_t timer = VersusTimer;
    h.log.objects.clear();
    for (int i = 0; i < 60; i++) frame();
    EXPECT_TRUE(objects(6).empty());
    EXPECT_EQ(VersusTimer, timer);
}

struct NoItemCase {
    int round;
    uint8_t phase;
    uint16_t p1, p2;
    bool on;
};

TEST_F(VersusMatch, NoItemModeOnlyFromBothPlayersInTheFirstRoundsBanners)
{
    // Both players have to hold the same button, in phase 4 or 5, in round 1. Each false row
    // breaks one of these conditions, the last by giving player 1 two other buttons.
    const NoItemCase cases[] = {
        {1, 4, IN_C, IN_C, true}, {1, 5, IN_C, IN_C, true}, {2, 4, IN_C, IN_C, false}, {3, 5, IN_C, IN_C, false},
        {1, 4, IN_C, 0, false},   {1, 5, 0, IN_C, false},   {1, 3, IN_C, IN_C, false}, {1, 4, IN_A | IN_B, IN_C, false},
    };
    for (const NoItemCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "round " << c.round << " phase " << int(c.phase));
        SetUp();
        in_round();
        VersusRound = uint8_t(c.round);
        GamePhase = c.phase;
        // Leaves enough time for the phase not to change during the two frames run below.
        VersusTimer = 10;
        frame(c.p1, c.p2);
        EXPECT_EQ(bool(game_flags() & GF_NO_ITEMS), c.on);
        // The first frame turns the mode on, and this second one gives the text time to be drawn.
        frame(c.p1, c.p2);
        bool shown = std::count(h.log.texts.begin(), h.log.texts.end(), "NO ITEM MODE") > 0;
        EXPECT_EQ(shown, c.on && c.phase != 3);
        TearDown();
    }
}

TEST_F(VersusMatch, NoItemModeLastsTheMatchAndEndsWithIt)
{
    in_round();
    GamePhase = 4;
    VersusTimer = 5;
    frame(IN_C, IN_C);
    ASSERT_TRUE(game_flags() & GF_NO_ITEMS);
    run_to(6);
    p1.flags &= ~PF_IN_GAME;
    run_to(99, 300);
    // Goes on into the preparation of the next round, which clears several other flags and has to
    // leave this one set.
    run_to(2, 50);
    EXPECT_TRUE(game_flags() & GF_NO_ITEMS);
    GamePhase = 10;
    // The match result lasts 100 frames, so the next frame is its last and hands the game back.
    VersusTimer = 99;
    frame();
    EXPECT_FALSE(game_flags() & GF_NO_ITEMS);
}

TEST_F(VersusMatch, ReadyBannerZoomsInAndGoBannerZoomsOut)
{
    in_round();
    GamePhase = 3;
    VersusTimer = 1;
    frame();
    ASSERT_EQ(GamePhase, 4);
    std::vector<int> widths;
    std::vector<bool> semi;
    std::vector<int> greys;
    while (GamePhase == 4) {
        frame();
        std::vector<const uint32_t *> q = linked_quads(2);
        ASSERT_EQ(q.size(), 1u);
        // Words 1 and 3 of a textured quad are its first two corners, so the difference of their x
        // values is the drawn width.
        widths.push_back(int16_t(q[0][3]) - int16_t(q[0][1]));
        semi.push_back(q[0][0] & 0x02000000);
        greys.push_back(int(q[0][0] & 0xFF));
    }
    ASSERT_EQ(widths.size(), 70u);
    // The banner starts at eight times its width of 178, reaches its own size at the 29th frame
    // and keeps it to the end.
    EXPECT_EQ(widths[0], 178 * 8);
    EXPECT_EQ(widths[28], 178);
    EXPECT_EQ(widths[69], 178);
    EXPECT_EQ(greys[0], 8);
    // The grey rises by 8 a frame: 8 in the first and 8 * 16 = 128 in the sixteenth.
    EXPECT_EQ(greys[15], 128);
    EXPECT_TRUE(semi[26]);
    // The banner turns solid one frame before it reaches its final width.
    EXPECT_FALSE(semi[27]);
    EXPECT_EQ(sounds(33).size(), 1u);
    // Go: grows by a quarter a frame, fading and see-through from 127 down.
    frame();
    std::vector<const uint32_t *> q = linked_quads(2);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(int16_t(q[0][3]) - int16_t(q[0][1]), 124);
    EXPECT_EQ(q[0][0] & 0xFF, 116u);
    EXPECT_TRUE(q[0][0] & 0x02000000);
    frame();
    EXPECT_EQ(int16_t(linked_quads(2)[0][3]) - int16_t(linked_quads(2)[0][1]), 124 + 31);
}

TEST_F(VersusMatch, GoEndsTheFreezeAndTheHoldAndFadesTheDimming)
{
    in_round();
    for (PlayerRecord &p : PlayerRecords) p.flags |= PF_HOLD;
    game_flags() |= 0x1 | GF_CHALLENGE;
    GamePhase = 5;
    VersusTimer = 30;
    // Gives the second banner a known starting look before the fade is followed.
    set_banner_look(BANNER_2, 132, false);
    std::vector<int> dims;
    while (GamePhase == 5) {
        frame();
        // The dimming holds at 80 for ten frames and then falls by a shrinking step, first 10 and
        // then 9.
        dims.push_back(versus_banners().dim_grey);
    }
    ASSERT_EQ(dims.size(), 30u);
    EXPECT_EQ(dims[9], 80);  // untouched until the timer reaches 19
    EXPECT_EQ(dims[10], 70); // 80 - 10
    EXPECT_EQ(dims[11], 61);
    // The freeze and the challenge flag must both be gone before play starts, or the round would
    // begin with its players standing still.
    EXPECT_FALSE(game_flags() & (0x1 | GF_CHALLENGE));
    EXPECT_FALSE(p1.flags & PF_HOLD);
    EXPECT_FALSE(p2.flags & PF_HOLD);
}

TEST_F(VersusMatch, RoundAndFinalRoundBanners)
{
    struct BannerCase {
        uint16_t settings;
        int round;
        uint8_t u1, u2;
    };
    // The second quad is the round's digit, whose u moves 22 a round: 125 for round 1, 147 for
    // round 2 and 125 + 3 * 22 = 191 for round 4. The last round of a match, 3 or 5 here, has its
    // own pair of quads at other places.
    for (BannerCase c : {BannerCase{1, 1, 0, 125}, BannerCase{1, 2, 0, 147}, BannerCase{1, 3, 0, 0},
                         BannerCase{2, 4, 0, 191}, BannerCase{2, 5, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "settings " << c.settings << " round " << c.round);
        SetUp();
        GameSettings = c.settings;
        in_round();
        VersusRound = uint8_t(c.round);
        GamePhase = 2;
        // Both players must have asked for their reset, or the preparation would wait and the
        // banner phase would not begin.
        for (PlayerRecord &p : PlayerRecords) p.flags |= PF_RESET_REQUESTED;
        frame();
        ASSERT_EQ(GamePhase, 3);
        frame();
        std::vector<const uint32_t *> q = linked_quads(2);
        ASSERT_EQ(q.size(), 2u);
        bool final_round = c.round == max_rounds();
        EXPECT_EQ(int16_t(q[1][1]), final_round ? 9 : 62);
        EXPECT_EQ(q[1][2] & 0xFF, c.u1);
        EXPECT_EQ(q[0][2] & 0xFF, c.u2);
        EXPECT_EQ(int16_t(q[0][1]), final_round ? 152 : 237);
        TearDown();
    }
}

TEST_F(VersusMatch, PreparationWaitsForBothPlayersThenStartsTheRound)
{
    in_round();
    // A marked next piece left from an earlier round must lose its mark before the new round
    // begins.
    p1.next_piece |= PIECE_ITEM_MARK;
    game_flags() |= 0x10 | 0x8000 | 0x20000;
    game_flags() &= ~GF_VERSUS;
    p1.flags |= PF_RESET_REQUESTED;
    p2.flags &= ~PF_RESET_REQUESTED;
    GamePhase = 2;
    // With one player not ready the phase stays, but the fields are already put in place and the
    // play screen is drawn.
    frame();
    EXPECT_EQ(GamePhase, 2);
    EXPECT_EQ(VersusFieldOffsets[0], -0xAF000);
    EXPECT_EQ(Seen.play_screens, 1);
    p2.flags |= PF_RESET_REQUESTED;
    frame();
    EXPECT_EQ(GamePhase, 3);
    EXPECT_EQ(Seen.frame_sprites, 1);
    EXPECT_EQ(Seen.pools, 1);
    EXPECT_EQ(Seen.backgrounds, 1);
    // The flags of the last round are cleared and the versus flag is set, even though it was
    // missing on the way in.
    EXPECT_EQ(game_flags() & (0x10 | 0x8000 | 0x20000 | GF_VERSUS), uint32_t(GF_VERSUS));
    EXPECT_FALSE(p1.next_piece & PIECE_ITEM_MARK);
}

TEST_F(VersusMatch, MatchResultSinksAndSpinsTheLoserThenHandsBack)
{
    in_round();
    // One round decides the match under setting 0, so a single win leads straight to the match
    // result.
    GameSettings = 0;
    game_flags() |= GF_NO_ITEMS | GF_RESET;
    MusicLevelState = 30;
    p2.flags &= ~PF_IN_GAME;
    run_to(7);
    VersusTimer = 1;
    frame();
    ASSERT_EQ(GamePhase, 10);
    h.log.sounds.clear();
    std::vector<int> drops;
    while (GamePhase == 10 && phases.size() < 400) {
        // START is held from the first frame to show that the phase does not end on it until its
        // 21st frame.
        frame(IN_START);
        drops.push_back(VersusFieldDrops[1]);
        if (Seen.objects_ended == 0) {
            // The objects have to be ended no later than the 19th frame, before START can cut the
            // phase short.
            EXPECT_LT(drops.size(), 19u);
        }
    }
    // START from the 21st frame on.
    ASSERT_EQ(drops.size(), 21u);
    EXPECT_EQ(drops[0], 0);
    EXPECT_EQ(drops[1], -1);
    // The loser's field gains speed by one each frame: 0 + 1 + 2 + 3 = 6 below its place in the
    // fourth frame. The winner's field does not sink.
    EXPECT_EQ(drops[3], -6);
    EXPECT_EQ(VersusFieldDrops[0], 0);
    // The loser's field turns by 64 a frame, over all 21 frames.
    EXPECT_EQ(p2.view.rotation[1], 21 * 64);
    EXPECT_EQ(sounds(15).size(), 1u);
    EXPECT_EQ(Seen.objects_ended, 1);
    EXPECT_EQ(GameSubState, SUB_STATE_NORMAL);
    EXPECT_EQ(GamePhase, 0);
    EXPECT_EQ(MusicLevelState, 99);
    // Of these four flags joining alone is left on, so the normal game starts without the versus
    // flag, the reset or the no-item mode.
    EXPECT_EQ(game_flags() & (GF_VERSUS | GF_RESET | GF_NO_ITEMS | GF_JOIN_OPEN), uint32_t(GF_JOIN_OPEN));
    EXPECT_EQ(Seen.cameras, 1);
    EXPECT_FALSE(p1.flags & PF_HOLD);
}

TEST_F(VersusMatch, MatchResultEndsByItselfAfterAHundredFrames)
{
    in_round();
    GameSettings = 0;
    p1.flags &= ~PF_IN_GAME;
    run_to(7);
    VersusTimer = 1;
    frame();
    // Cleared so that the list starts with the match result. The first frame of the phase has been
    // run, and 100 more lead back to phase 0.
    phases.clear();
    EXPECT_EQ(run_to(0, 200), 100);
    EXPECT_EQ(p2.state, PLAYER_RESET);
}

TEST_F(VersusMatch, UnknownPhaseDoesNothing)
{
    in_round();
    // Phase 8 has no step of its own. The match must leave the phase, the whole player record and
    // the screen as they were.
    GamePhase = 8;
    PlayerRecord before = p1;
    frame();
    EXPECT_EQ(GamePhase, 8);
    EXPECT_EQ(memcmp(&before, &p1, sizeof p1), 0);
    EXPECT_EQ(Seen.play_screens, 0);
}

} // namespace
