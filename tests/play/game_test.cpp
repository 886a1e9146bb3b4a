/*
 * Plays games frame by frame through the harness and checks the player's steps, their lengths and
 * what each leaves behind, from the opening banners to the wait after a top-out. A test runs until
 * the player reaches a certain step, changes the record or the shared game flags there, and then
 * measures the frames to the next step. The usual path is start, banners, spawn, falling, lock,
 * clear delay if rows were filled, ARE, pre-spawn and spawn again. Input is given per frame, so a
 * press needs a released frame after it before it can count again. All games share the global
 * player records, which the harness reset puts back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/play/play_frame.h"
#include "game/play/play_move.h"
#include "game/play/play_topout.h"
#include "tests/play/harness.h"

namespace {

using Rows = std::vector<std::string>;

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        harness_reset(h);
    }

    // Frames until player 1 enters the given play step; returns the frames run.
    long run_to_step(uint8_t step, uint16_t held = 0, long limit = 5000)
    {
        return harness_run_until(
            h, [&] { return p.state == PLAYER_PLAYING && p.sub_state == step; }, limit, held);
    }
    void tap(uint16_t key, int times = 1)
    {
        // Each tap costs two frames, during which the piece goes on falling.
        for (int i = 0; i < times; i++) {
            harness_frame(h, key);
            harness_frame(h, 0);
        }
    }
    // Starts a single game and runs to the first falling frame.
    void start_game()
    {
        harness_start_single(h);
        run_to_step(STEP_FALLING);
    }
    // Bottom rows with the falling piece drawn as '@'.
    Rows view(int top = 3)
    {
        Rows rows = board_rows(p, top, 1);
        for (int k = 0; k < 4; k++)
            for (int j = 0; j < 4; j++) {
                if (!piece_shape_cell(p.active_piece, p.rotation, k, j)) continue;
                // The whole row is in the upper 16 bits of y and belongs to the top of the piece's
                // box; k counts downwards from there. The first string is row `top`, so row r is
                // at index top - r. Cells above the view or outside columns 1 to 10 are skipped.
                int row = int(p.y >> 16) - k, col = p.x + j;
                if (row >= 1 && row <= top && col >= 1 && col <= 10) rows[top - row][col - 1] = '@';
            }
        return rows;
    }
    // Holds down until the piece is written into the field; returns the
    // frames down was held while the piece fell.
    int soft_drop_and_lock()
    {
        int frames = 0;
        while (p.sub_state == STEP_FALLING) {
            harness_frame(h, IN_DOWN);
            frames++;
        }
        // Down is let go once falling ends. If rows were cleared, this also runs through the clear
        // delay, so the field has collapsed by the time it returns.
        run_to_step(STEP_ARE);
        return frames;
    }
    Harness h;
    PlayerRecord &p = PlayerRecords[0];
};

TEST_F(GameTest, ScriptedSingleGameThroughAClear)
{
    harness_start_single(h);
    run_to_step(STEP_FALLING);
    EXPECT_EQ(p.active_piece, KIND_J);
    EXPECT_EQ(p.next_piece, KIND_I);
    // The view starts at row 21, so index 1 is row 20 and index 2 is row 19, where the piece
    // appears.
    EXPECT_EQ(view(21)[1], "...@@@....");
    EXPECT_EQ(view(21)[2], ".....@....");

    tap(IN_A, 2); // J to rotation 2
    EXPECT_EQ(p.rotation, 2);
    tap(IN_LEFT, 3);
    // The piece enters at x = 4, so three taps to the left bring it to 1 and its flat side over
    // columns 1 to 3.
    EXPECT_EQ(p.x, 1);
    soft_drop_and_lock();
    EXPECT_EQ(board_rows(p, 2), (Rows{"#.........", "###......."}));
    EXPECT_EQ(p.score, 0u);

    run_to_step(STEP_FALLING);
    EXPECT_EQ(p.active_piece, KIND_I);
    // The first spawn leaves the level at 0; each later one adds a step.
    EXPECT_EQ(p.level, 1);
    soft_drop_and_lock();
    EXPECT_EQ(board_rows(p, 2), (Rows{"#.........", "#######..."}));

    run_to_step(STEP_FALLING);
    EXPECT_EQ(p.active_piece, KIND_L);
    tap(IN_C, 2); // C turns the same way as A
    tap(IN_RIGHT, 4);
    EXPECT_EQ(view(21)[1], ".........@");
    EXPECT_EQ(view(21)[2], ".......@@@");
    int dropped = soft_drop_and_lock();
    EXPECT_EQ(p.sub_state, STEP_ARE);
    // Row 1 is full and goes; what remains are the J's and the L's single upper cells, fallen to
    // row 1 at both edges.
    EXPECT_EQ(board_rows(p, 2), (Rows{"..........", "#........#"}));
    EXPECT_EQ(p.lines, 1);
    // A single at level 2: level 3, ((3 + 3) >> 2) = 1, plus the soft-drop frames.
    EXPECT_EQ(p.level, 3);
    EXPECT_EQ(p.score, uint32_t(1 + dropped));
    run_to_step(STEP_FALLING);
    EXPECT_EQ(p.level, 4);
    EXPECT_EQ(p.active_piece, KIND_S);
}

TEST_F(GameTest, LevelStopsAt99UntilASingleCarriesItOver)
{
    start_game(); // J, then I and L
    p.level = 98;
    set_board(p, 1, {"#######..."});
    soft_drop_and_lock();
    run_to_step(STEP_FALLING);
    EXPECT_EQ(p.level, 99);
    soft_drop_and_lock();
    harness_run_until(
        h, [&] { return p.sub_state == STEP_PRE_SPAWN; }, 40);
    EXPECT_EQ(p.level, 99); // 100 for the ARE's last step, 99 again in the same frame
    run_to_step(STEP_FALLING);
    EXPECT_EQ(p.active_piece, KIND_L);
    tap(IN_C, 2);
    tap(IN_RIGHT, 4);
    harness_run_until(
        h, [&] { return p.sub_state == STEP_CLEAR_DELAY; }, 200, IN_DOWN);
    // A cleared row, unlike a spawn, may carry the level past 99, and it also counts the section.
    EXPECT_EQ(p.level, 100);
    EXPECT_EQ(p.sections, 1);
    // h.frame is already one past the frame that ran last, so this takes the sounds of that frame
    // alone.
    EXPECT_EQ(sounds_since(h, h.frame - 1), (std::vector<int>{6, 27}));
}

TEST_F(GameTest, BannersTakeOnePlusHundredSixtySevenFrames)
{
    harness_start_single(h);
    run_to_step(STEP_START); // the frame that starts playing
    long frames = run_to_step(STEP_SPAWN);
    EXPECT_EQ(frames, 1 + 167);
    EXPECT_EQ(p.pieces_dealt, 0);
    EXPECT_EQ(sounds_since(h, 0), (std::vector<int>{32, 33}));
    harness_frame(h);
    EXPECT_EQ(p.sub_state, STEP_FALLING);
    EXPECT_EQ(p.pieces_dealt, 1);
    // Two counts: the last banner frame and the spawn frame just run.
    EXPECT_EQ(p.play_time, 2u); // the clock starts in the frame GO ends
    EXPECT_EQ(h.log.seeds_saved, 1);
}

TEST_F(GameTest, BannerColoursAndPlaces)
{
    harness_start_single(h);
    run_to_step(STEP_READY_IN);
    // Drops what was drawn on the way here, so that the count below covers the banners from this
    // step on.
    h.log.banners.clear();
    harness_run_until(
        h, [&] { return p.sub_state == STEP_SPAWN; }, 200);
    ASSERT_EQ(h.log.banners.size(), 166u + 2); // two copies to the other buffer
    const BannerQuad &ready = h.log.banners[3];
    EXPECT_EQ(ready.r, 15);
    // 110 to 210 is centred on 160, the middle of a 320-wide screen.
    EXPECT_EQ(ready.x0, 110);
    EXPECT_EQ(ready.x1, 210);
    EXPECT_EQ(ready.y0, 110);
    EXPECT_TRUE(ready.semi_transparent);
    const BannerQuad &last = h.log.banners.back();
    EXPECT_EQ(last.x0, 137);
    // The last banner has faded to 0.
    EXPECT_EQ(last.r, 125 - 5 * 25);
}

TEST_F(GameTest, VersusAndAttractSpawnInTheSecondPlayFrame)
{
    for (int attract = 0; attract < 2; attract++) {
        SetUp();
        harness_start_single(h);
        if (attract)
            *PlayWords.attract_active = 1;
        else
            *PlayWords.game_flags_shadow |= GF_VERSUS;
        // The flag is set before this step, because the step after it decides whether the banners
        // are shown.
        run_to_step(STEP_START);
        harness_frame(h);
        // Versus and attract play go straight from start to spawn, without the 167 banner frames
        // of a single game.
        EXPECT_EQ(p.sub_state, STEP_SPAWN);
        harness_frame(h);
        EXPECT_EQ(p.sub_state, STEP_FALLING);
    }
}

TEST_F(GameTest, FrozenBannersStandButTheLockStepAndAreRun)
{
    harness_start_single(h);
    run_to_step(STEP_READY_IN);
    harness_frame(h);
    *PlayWords.game_flags_shadow |= 0x2;
    for (int i = 0; i < 10; i++) harness_frame(h);
    EXPECT_EQ(p.timer, 1);
    EXPECT_EQ(p.sub_state, STEP_READY_IN);
    *PlayWords.game_flags_shadow &= ~0x2u;
    run_to_step(STEP_FALLING);
    harness_run_until(
        h, [&] { return p.sub_state == STEP_LOCK; }, 100, IN_DOWN);
    *PlayWords.game_flags_shadow |= 0x2;
    // The lock step and the ARE finish although the bit is set again; the player halts only at the
    // pre-spawn step and stays there.
    harness_run_until(
        h, [&] { return p.sub_state == STEP_PRE_SPAWN; }, 40);
    EXPECT_EQ(p.sub_state, STEP_PRE_SPAWN);
    for (int i = 0; i < 5; i++) harness_frame(h);
    EXPECT_EQ(p.sub_state, STEP_PRE_SPAWN);
}

TEST_F(GameTest, LockIsWrittenFourFramesAfterTheDelayEnds)
{
    start_game();
    // Holding down brings the piece to the floor and ends its lock delay early.
    harness_run_until(
        h, [&] { return p.sub_state == STEP_LOCK; }, 100, IN_DOWN);
    long f = h.frame - 1; // the frame whose falling step ended the delay
    harness_run_until(
        h, [&] { return p.active_piece & PIECE_LOCKED; }, 10);
    // Counted from the frame that left the falling step, the piece is marked as locked in the
    // fourth frame after it.
    EXPECT_EQ(h.frame - 1, f + 4);
    EXPECT_EQ(sounds_since(h, f), (std::vector<int>{1, 0}));
}

TEST_F(GameTest, NextSpawnAfterTheLockFrame)
{
    struct Case {
        bool clear;
        long after;
    };
    // The same drop is timed with and without a clear; removing a row makes the next piece 41
    // frames later, 68 instead of 27.
    for (const Case &c : {Case{false, 27}, Case{true, 68}}) {
        SetUp();
        start_game(); // J
        if (c.clear) set_board(p, 1, {"...#######"});
        tap(IN_A, 2);
        tap(IN_LEFT, 3); // J's flat side over columns 1..3
        harness_run_until(
            h, [&] { return p.active_piece & PIECE_LOCKED; }, 200, IN_DOWN);
        long lock = h.frame - 1;
        // Makes sure the drop really did, or did not, clear a row, since the timing below means
        // nothing otherwise.
        EXPECT_EQ(p.cleared_rows != 0, c.clear);
        run_to_step(STEP_FALLING);
        EXPECT_EQ(h.frame - 1, lock + c.after) << c.clear;
    }
}

TEST_F(GameTest, HoldDuringTheAreStopsItsTimer)
{
    start_game();
    harness_run_until(
        h, [&] { return p.sub_state == STEP_ARE; }, 200, IN_DOWN);
    harness_frame(h);
    uint16_t timer = p.timer;
    p.flags |= PF_HOLD;
    // Thirty frames are more than the whole ARE takes, so a running timer would have reached the
    // next step by now.
    for (int i = 0; i < 30; i++) harness_frame(h);
    EXPECT_EQ(p.sub_state, STEP_ARE);
    EXPECT_EQ(p.timer, timer);
    p.flags &= ~PF_HOLD;
    run_to_step(STEP_PRE_SPAWN);
    EXPECT_EQ(p.timer, 0);
}

TEST_F(GameTest, LeaveBitSendsThePlayerToReset)
{
    start_game();
    p.flags |= PF_LEAVE;
    harness_frame(h);
    // Leaving takes two frames: the first moves the player to reset, the second to start, with the
    // reset requested both for the player and in the game flags and the abandoned piece marked as
    // locked.
    EXPECT_EQ(p.state, PLAYER_RESET);
    harness_frame(h);
    EXPECT_EQ(p.state, PLAYER_START);
    EXPECT_TRUE(p.flags & PF_RESET_REQUESTED);
    EXPECT_TRUE(p.active_piece & PIECE_LOCKED);
    EXPECT_TRUE(*PlayWords.game_flags_shadow & GF_RESET);
}

TEST_F(GameTest, RisingRowsEnterBeforeTheNextSpawn)
{
    start_game();
    harness_run_until(
        h, [&] { return p.sub_state == STEP_ARE; }, 200, IN_DOWN);
    long lock = h.frame - 1;
    p.rising_rows = 2;
    // Queue columns count from 0, so the gap at 4 appears in field column 5.
    for (int i = 0; i < 2; i++)
        for (int col = 0; col < 10; col++)
            p.rising_queue.cell[i][col] = FieldCell(col == 4 ? 0 : (KIND_GREY | FORM_HARD));
    run_to_step(STEP_RISE);
    EXPECT_EQ(h.frame - 1, lock + 27); // the spawn step hands over to the rise
    long rise = run_to_step(STEP_FALLING);
    // Two rows of (1 + 4) frames, 15 to end, pre-spawn and the spawn.
    EXPECT_EQ(rise, 5 + 5 + 15 + 1 + 1);
    // The two new rows lie at the bottom and the J, which was in rows 1 and 2, has moved up to
    // rows 3 and 4.
    EXPECT_EQ(board_rows(p, 4, 1), (Rows{"...###....", ".....#....", "####.#####", "####.#####"}));
    // The hard attribute given in the queue is gone.
    EXPECT_EQ(p.field.cell[1][1], KIND_GREY); // only the kind rises
    EXPECT_EQ(p.rising_rows, 0);
    EXPECT_FALSE(p.flags & PF_FIELD_BUSY);
}

TEST_F(GameTest, ABlockedSpawnEndsTheGameWithoutItsSound)
{
    start_game();
    // The pattern blocks the next spawn, and its gaps keep the rows from filling and clearing.
    for (int row = 18; row <= 20; row++) set_board(p, row, {"#.#.#.#.#."});
    harness_run_until(
        h, [&] { return p.sub_state == STEP_TOP_OUT; }, 300, IN_DOWN);
    long blocked = h.frame - 1;
    EXPECT_FALSE(p.flags & PF_IN_GAME);
    for (const SoundCall &s : h.log.sounds)
        if (s.frame == blocked) {
            // No effect from 18 to 24 may start in the blocked frame; other sounds may.
            EXPECT_TRUE(s.effect < 18 || s.effect > 24) << s.effect;
        }
}

TEST_F(GameTest, VersusSpawnsCountTowardsTheNextItem)
{
    struct Case {
        uint32_t game_flags;
        uint16_t since_item;
        uint8_t busy_item;
        uint16_t since_after;
        int picked;
    };
    // Below 19 a versus spawn adds one to the count; at 19 it picks an item and leaves the count
    // as it is. A busy item, the no-items flag or a game outside versus stops both.
    const Case cases[] = {
        {GF_VERSUS, 3, 0, 4, 0}, {GF_VERSUS, 19, 0, 19, 1},
        {GF_VERSUS, 3, 5, 3, 0}, {GF_VERSUS | GF_NO_ITEMS, 19, 0, 19, 0},
        {0, 3, 0, 3, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        start_game();
        harness_run_until(
            h, [&] { return p.sub_state == STEP_PRE_SPAWN; }, 200, IN_DOWN);
        *PlayWords.game_flags_shadow |= c.game_flags;
        // Set at the pre-spawn step so that exactly one spawn sees these values.
        p.pieces_since_item = c.since_item;
        p.busy_item = c.busy_item;
        run_to_step(STEP_FALLING);
        EXPECT_EQ(p.pieces_since_item, c.since_after) << c.game_flags;
        EXPECT_EQ(h.log.items_picked, c.picked) << c.game_flags;
    }
}

TEST_F(GameTest, BreakingThePieceSkipsTheLockAndLeavesTheField)
{
    start_game();
    tap(IN_LEFT);
    // Copied before the break, to show afterwards that no cell of the piece reached the field.
    Playfield before = p.field;
    p.flags |= PF_BREAK_NOW;
    harness_frame(h);
    // The step after a break is pre-spawn at once, without lock or ARE, and one object appears for
    // each of the four blocks. The piece is marked as locked although it was never written.
    EXPECT_EQ(p.sub_state, STEP_PRE_SPAWN);
    EXPECT_TRUE(p.active_piece & PIECE_LOCKED);
    EXPECT_EQ(h.log.objects.size(), 4u);
    run_to_step(STEP_FALLING);
    EXPECT_EQ(0, memcmp(&before, &p.field, sizeof before));
    EXPECT_EQ(p.pieces_dealt, 2);
}

TEST_F(GameTest, AnItemSetOffInVersusStartsItsEffectAtTheCollapse)
{
    start_game();
    *PlayWords.game_flags_shadow |= GF_VERSUS;
    set_board(p, 1, {"...#######"});
    // The item sits in the row that the J will complete.
    p.field.cell[1][9] = KIND_O | PIECE_ITEM_MARK | (4 << PIECE_ITEM_ID_SHIFT);
    tap(IN_A, 2);
    tap(IN_LEFT, 3);
    harness_run_until(
        h, [&] { return p.sub_state == STEP_CLEAR_DELAY; }, 200, IN_DOWN);
    EXPECT_EQ(p.pending_item, 4);
    // The lock only notes the item; it starts once the clear delay is over and the rows collapse.
    EXPECT_EQ(h.log.items_started, 0);
    run_to_step(STEP_ARE);
    EXPECT_EQ(h.log.items_started, 1);
    EXPECT_EQ(PlayerRecords[1].rising_rows, 0);
}

TEST_F(GameTest, VersusTopOutWaitsAfterTheGreyOut)
{
    start_game();
    *PlayWords.game_flags_shadow |= GF_VERSUS;
    for (int row = 18; row <= 20; row++) set_board(p, row, {"#.#.#.#.#."});
    harness_run_until(
        h, [&] { return p.sub_state == STEP_TOP_OUT; }, 300, IN_DOWN);
    harness_run_until(
        h, [&] { return p.sub_state == STEP_VERSUS_WAIT; }, 200);
    EXPECT_EQ(p.sub_state, STEP_VERSUS_WAIT);
    EXPECT_TRUE(*PlayWords.game_flags_shadow & GF_RESET);
    // Nothing in the player's own steps ends this wait: after 300 more frames it is still playing
    // and still waiting.
    for (int i = 0; i < 300; i++) harness_frame(h);
    EXPECT_EQ(p.sub_state, STEP_VERSUS_WAIT);
    EXPECT_EQ(p.state, PLAYER_PLAYING);
    for (const BannerQuad &q : h.log.banners) EXPECT_NE(q.font, 0); // no GAME OVER
}

// From the blocked spawn: grey-out, ranking, banner, waiting.
struct TopOutTimes {
    long ranking, banner, waiting;
};

// Must be called right after the frame that blocked the spawn, since that frame is the zero of all
// the times. A step is noted when a frame ends in it and did not begin in it; one never seen stays
// 0, and the run gives up after about 1000 frames.
TopOutTimes run_top_out(Harness &h, PlayerRecord &p, uint16_t held)
{
    long blocked = h.frame - 1;
    TopOutTimes t{};
    while (p.state == PLAYER_PLAYING && h.frame - blocked < 1000) {
        uint8_t before = p.sub_state;
        harness_frame(h, held);
        if (before != STEP_RANKING && p.sub_state == STEP_RANKING) t.ranking = h.frame - 1 - blocked;
        if (before != STEP_BANNER && p.sub_state == STEP_BANNER) t.banner = h.frame - 1 - blocked;
    }
    t.waiting = h.frame - 1 - blocked;
    return t;
}

TEST_F(GameTest, TopOutGreysTheFieldShowsTheBannerAndWaits)
{
    struct Case {
        uint16_t held;
        TopOutTimes times;
    };
    // Rows 1..21 at 5 frames each (2 with START), ranking, name entry, 240
    // banner frames (START ends them at once).
    const Case cases[] = {{0, {105, 107, 347}}, {IN_START, {42, 44, 45}}};
    for (const Case &c : cases) {
        SetUp();
        start_game();
        for (int row = 18; row <= 20; row++) set_board(p, row, {"#.#.#.#.#."});
        harness_run_until(
            h, [&] { return p.sub_state == STEP_TOP_OUT; }, 300, IN_DOWN);
        // Leaves only what the top-out itself reports: one entry, the play time.
        h.log.play_statistics.clear();
        TopOutTimes t = run_top_out(h, p, c.held);
        EXPECT_EQ(t.ranking, c.times.ranking) << c.held;
        EXPECT_EQ(t.banner, c.times.banner) << c.held;
        EXPECT_EQ(t.waiting, c.times.waiting) << c.held;
        EXPECT_EQ(p.state, PLAYER_WAITING);
        // The level is already cleared when the player waits, so a test that needs the final level
        // must read it earlier.
        EXPECT_EQ(p.level, 0);
        for (int row = 1; row <= 21; row++)
            for (int col = 0; col <= 10; col++) EXPECT_LE(p.field.cell[row][col], 1) << row << "," << col;
        EXPECT_EQ(h.log.play_statistics, std::vector<uint32_t>{p.play_time});
        EXPECT_FALSE(*PlayWords.game_flags_shadow & GF_PLAYING_P1);
        EXPECT_FALSE(p.flags & PF_GAME_OVER_BANNER);
    }
}

TEST_F(GameTest, RankedPlayerEntersANameAndSpecialModesAreNotRanked)
{
    struct Case {
        uint32_t mode;
        int place;
        uint8_t active;
        size_t statistics;
    };
    // A plain game in place 2 enters a name. The big mode is neither ranked nor counted in the
    // statistics, whatever place the harness offers; an unplaced plain game is counted but gets no
    // entry.
    const Case cases[] = {{0, 2, 1, 1}, {PF_MODE_BIG, 2, 0, 0}, {0, 0, 0, 1}};
    for (const Case &c : cases) {
        SetUp();
        start_game();
        p.flags |= c.mode;
        h.rank_place = c.place;
        h.name_entry_frames = 10;
        for (int row = 18; row <= 20; row++) set_board(p, row, {"#.#.#.#.#."});
        harness_run_until(
            h, [&] { return p.sub_state == STEP_NAME_ENTRY; }, 500, IN_DOWN);
        // Byte 19 of the block handed to the name entry says whether a name is entered, and byte
        // 20 gives the place, 0 for a special mode.
        EXPECT_EQ(h.name_entry_blocks[0][19], c.active);
        EXPECT_EQ(h.name_entry_blocks[0][20], c.mode ? 0 : c.place);
        long entry = harness_run_until(
            h, [&] { return p.sub_state == STEP_BANNER; }, 100);
        // An active entry lasts the 10 frames set above and one more; an inactive one passes in a
        // single frame.
        EXPECT_EQ(entry, c.active ? 11 : 1);
        harness_run_until(
            h, [&] { return p.state == PLAYER_WAITING; }, 300);
        EXPECT_EQ(h.log.play_statistics.size(), c.statistics);
        EXPECT_FALSE(p.flags & PF_SPECIAL_MODES);
    }
}

TEST_F(GameTest, EndingHandsOverToTheTopOut)
{
    start_game();
    h.ending_frames = 5;
    // One short of 999, so the single row about to be cleared finishes the game.
    p.level = 998;
    p.sections = 9;
    set_board(p, 1, {"...#######"});
    tap(IN_A, 2);
    tap(IN_LEFT, 3);
    harness_run_until(
        h, [&] { return p.flags & PF_FINISHED; }, 300, IN_DOWN);
    EXPECT_EQ(p.level, 999);
    EXPECT_EQ(h.log.endings_started, 1);
    // Read in the frame that finished the game; the clock must show the same after the ending.
    uint32_t time = p.play_time;
    harness_run_until(
        h, [&] { return p.sub_state >= STEP_TOP_OUT; }, 200);
    EXPECT_EQ(p.play_time, time); // the clock stands during the ending
    EXPECT_FALSE(p.flags & PF_IN_GAME);
    EXPECT_TRUE(p.flags & PF_CLOCK_STOPPED);
    harness_run_until(
        h, [&] { return p.state == PLAYER_WAITING; }, 500);
    EXPECT_EQ(p.state, PLAYER_WAITING);
}

// Plays a whole game from start to top-out with a fixed script; the result
// is taken when the spawn is blocked.
struct GameResult {
    Rows board;
    uint32_t score;
    uint16_t level, grade, lines, pieces;
    bool operator==(const GameResult &) const = default;
};

GameResult scripted_game(Harness &h)
{
    // The reset also clears the global records left by an earlier game. The seed is set after it
    // and before the start, so both games deal the same pieces.
    harness_reset(h);
    *PlayWords.global_seed = 4321;
    harness_start_single(h);
    PlayerRecord &p = PlayerRecords[0];
    long n = 0;
    // The limit keeps a game that never tops out from running forever.
    while (!(p.state == PLAYER_PLAYING && p.sub_state == STEP_TOP_OUT) && n < 200000) {
        // Each piece: a turn or a move chosen from the piece count, then down.
        int piece = p.pieces_dealt;
        // In each stretch of 40 frames the first 12 alternate a key with a release, which makes up
        // to six taps; the rest hold down. The key depends on the count of dealt pieces: for 4, 4
        // % 3 = 1 gives left.
        long since = n % 40;
        uint16_t held = IN_DOWN;
        if (p.sub_state == STEP_FALLING && since < 12)
            held = (since % 2) ? 0 : ((piece % 3 == 0) ? IN_A : (piece % 3 == 1 ? IN_LEFT : IN_RIGHT));
        harness_frame(h, held);
        n++;
    }
    // Taken before the run to the waiting state, which greys the field and clears the level.
    GameResult r{board_rows(p, 21, 1), p.score, p.level, p.grade, p.lines, p.pieces_dealt};
    harness_run_until(
        h, [&] { return p.state == PLAYER_WAITING; }, 1000);
    return r;
}

TEST_F(GameTest, AScriptedGameIsTheSameTwice)
{
    GameResult first = scripted_game(h);
    EXPECT_EQ(PlayerRecords[0].state, PLAYER_WAITING);
    // The second harness has its own log, but plays on the same global player records.
    Harness again;
    GameResult second = scripted_game(again);
    EXPECT_EQ(first, second);
    EXPECT_GT(first.pieces, 10);
    // Each piece after the first adds one level and each cleared row another. This holds only
    // while the game ends before the level is held back at 99.
    EXPECT_EQ(first.level, first.pieces - 1 + first.lines);
}

} // namespace
