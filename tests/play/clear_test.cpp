#include <gtest/gtest.h>

#include "game/play/play_clear.h"
#include "game/play/play_move.h"
#include "tests/play/harness.h"

namespace {

class ClearTest : public ::testing::Test {
  protected:
    // Some tests call this again for each case, because p and q refer to the global records and
    // would otherwise carry board, combo and score over.
    void SetUp() override
    {
        harness_reset(h);
        init_players();
        for (PlayerRecord &r : PlayerRecords) {
            start_player_game(&r);
            r.flags |= PF_IN_GAME;
        }
    }
    // Locks an upright I into column `column` from row `bottom` up.
    void lock_upright_i(int column, int bottom)
    {
        p.active_piece = KIND_I;
        p.rotation = 1;
        p.x = int16_t(column - 2);
        p.y = uint32_t(bottom + 3) << 16;
        lock_piece(&p);
        clear_full_rows(&p);
    }
    Harness h;
    PlayerRecord &p = PlayerRecords[0];
    PlayerRecord &q = PlayerRecords[1];
};

TEST_F(ClearTest, SingleAtLevelZero)
{
    set_board(p, 1, {"#########."});
    SoftDropFrames[0] = 3;
    lock_upright_i(10, 1);
    EXPECT_EQ(p.level, 1);
    EXPECT_EQ(p.combo, 1u);
    // Rows times combo times ((level + 3) >> 2, plus the soft-drop frames), with the level after
    // the clear: (1 + 3) >> 2 = 1, so 1 * 1 * (1 + 3) = 4.
    EXPECT_EQ(p.score, 1u * 1 * (1 + 3));
    EXPECT_EQ(p.cleared_rows, 1u << 1);
}

TEST_F(ClearTest, TwoDoublesBuildTheCombo)
{
    p.level = 10;
    set_board(p, 2, {"#########.", "#########."});
    lock_upright_i(10, 1); // rows 1 and 2; rows 3 and 4 keep the I's top
    // A clear of n rows adds 2 * (n - 1) to the combo: 1 becomes 3 here, then 5, while a single
    // leaves it as it is.
    EXPECT_EQ(p.combo, 3u);
    EXPECT_EQ(p.level, 12);
    // 2 rows * combo 3 * ((12 + 3) >> 2 = 3) = 18.
    EXPECT_EQ(p.score, 18u);
    collapse_cleared_rows(&p);
    advance_level_after_are(&p);
    EXPECT_EQ(p.level, 13);
    set_board(p, 2, {"#########.", "#########."});
    // Column 10 must be open through row 4 for the second I; the first one left cells there after
    // the collapse.
    p.field.cell[1][10] = p.field.cell[2][10] = 0;
    p.field.cell[3][10] = p.field.cell[4][10] = 0;
    lock_upright_i(10, 1);
    EXPECT_EQ(p.combo, 5u);
    EXPECT_EQ(p.level, 15);
    // The second clear ends at level 15: 2 * 5 * ((15 + 3) >> 2 = 4) = 40.
    EXPECT_EQ(p.score, 18u + 40u);
    // A lock without a clear ends the combo.
    collapse_cleared_rows(&p);
    lock_upright_i(1, 5);
    EXPECT_EQ(p.combo, 1u);
    EXPECT_EQ(p.cleared_rows, 0u);
}

TEST_F(ClearTest, FourRowsAtLevel896AndTheAllClear)
{
    struct Case {
        bool leave_a_block;
        uint32_t score;
        uint8_t all_clears;
    };
    // 4 rows * combo 7 * ((900 + 3) >> 2 = 225) = 6300. With the block in row 5 left out the field
    // ends up empty, and the score is four times that.
    for (const Case &c : {Case{true, 6300, 0}, Case{false, 25200, 1}}) {
        SetUp();
        p.level = 896;
        set_board(
            p, 5,
            {c.leave_a_block ? "#........." : "..........", "#########.", "#########.", "#########.", "#########."});
        lock_upright_i(10, 1);
        EXPECT_EQ(p.combo, 7u);
        EXPECT_EQ(p.level, 900);
        EXPECT_EQ(p.score, c.score);
        EXPECT_EQ(p.all_clears, c.all_clears);
        EXPECT_EQ(p.clears_4, 1u);
        bool banner = false;
        // An object of kind 8 with parameter 1 must appear for the all-clear and only then.
        for (const EffectSpawn &s : h.log.objects) banner |= s.kind == 8 && s.param == 1;
        EXPECT_EQ(banner, !c.leave_a_block);
        h.log.objects.clear();
    }
}

TEST_F(ClearTest, AllClearBarredInTheDemoKindsThatForbidIt)
{
    *PlayWords.attract_active = 1;
    *PlayWords.demo_kind = 3;
    set_board(p, 1, {"#########."});
    lock_upright_i(10, 1);
    // With the two attract words set above, the row still raises the level but earns no points.
    EXPECT_EQ(p.level, 1);
    EXPECT_EQ(p.score, 0u);
    EXPECT_EQ(p.all_clears, 0);
}

TEST_F(ClearTest, ClearSoundsFollowTheFourRowCombo)
{
    set_board(p, 4, {"#########.", "#########.", "#########.", "#########."});
    lock_upright_i(10, 1);
    collapse_cleared_rows(&p);
    set_board(p, 1, {"#########."});
    lock_upright_i(10, 1);
    collapse_cleared_rows(&p);
    lock_upright_i(1, 5); // no clear: the next four-row clear is a first one again
    collapse_cleared_rows(&p);
    // One sound per clear: the four rows, then the single. The last lock adds none and drops the
    // combo flag.
    EXPECT_EQ(sounds_since(h, 0), (std::vector<int>{11, 9}));
    EXPECT_FALSE(p.flags & PF_FOUR_ROW_COMBO);
}

TEST_F(ClearTest, HardCellKeepsItsRowButTheClearCounts)
{
    set_board(p, 2, {"#########.", "###H#####."});
    lock_upright_i(10, 1);
    EXPECT_EQ(p.level, 2);
    // Both rows count for the level, but only row 2 is marked for removal. Row 1 with the hard
    // cell leaves its own bit clear and sets the top bit instead.
    EXPECT_EQ(p.cleared_rows, (1u << 2) | 0x80000000u);
    EXPECT_EQ(p.field.cell[1][4], KIND_GREY); // attribute gone
    for (int col = 1; col <= 10; col++)
        if (col != 4) {
            EXPECT_EQ(p.field.cell[1][col], 0) << col;
        }
    collapse_cleared_rows(&p);
    // Row 2 is gone, so the I's two upper cells sink to rows 2 and 3, while the former hard cell
    // stays in row 1.
    EXPECT_EQ(board_rows(p, 3, 1), (std::vector<std::string>{".........#", ".........#", "...#......"}));
}

TEST_F(ClearTest, CollapseMovesEveryRowAboveDown)
{
    set_board(p, 6, {"2.........", "#########.", "3.........", "#########.", "4.........", "#########."});
    lock_upright_i(10, 1); // rows 1..4: rows 1 and 3 are full
    EXPECT_EQ(p.cleared_rows, (1u << 1) | (1u << 3));
    // With rows 1 and 3 removed, row 2 drops by one and row 4 by two, taking the I's top cell
    // along; row 6 ends in row 4.
    collapse_cleared_rows(&p);
    EXPECT_EQ(p.lines, 2);
    EXPECT_EQ(p.field.cell[1][1], 4);
    EXPECT_EQ(p.field.cell[2][1], 3);
    EXPECT_EQ(p.field.cell[2][10], KIND_I);
    EXPECT_EQ(p.field.cell[4][1], 2);
    EXPECT_EQ(p.field.cell[5][1], 0);
}

TEST_F(ClearTest, VersusSendsRowsWithoutTheLockingPiece)
{
    *PlayWords.game_flags = GF_VERSUS;
    set_board(p, 3, {"#########.", "#########.", "#########."});
    // Must be taken before the lock: the rows sent are those of the snapshot, without the piece
    // that completed them.
    take_lock_snapshot(&p);
    lock_upright_i(10, 1);
    EXPECT_EQ(q.rising_rows, 3);
    for (int row = 0; row < 3; row++) {
        EXPECT_EQ(q.rising_queue.cell[row][0], KIND_GREY);
        // Queue columns count from 0 and field columns from 1, so index 9 is field column 10.
        EXPECT_EQ(q.rising_queue.cell[row][9], 0); // the I's column stays open
    }
}

TEST_F(ClearTest, VersusSendLimits)
{
    struct Case {
        uint8_t waiting;
        int rows;
        uint8_t after;
    };
    // With 7 rows waiting nothing more is accepted, 5 and 4 stop at 8, a single row sends nothing,
    // and two rows send two.
    const Case cases[] = {{7, 2, 7}, {0, 1, 0}, {5, 4, 8}, {0, 2, 2}};
    for (const Case &c : cases) {
        SetUp();
        *PlayWords.game_flags = GF_VERSUS;
        q.rising_rows = c.waiting;
        p.field.cell[5][1] = 1; // not an all-clear
        for (int row = 1; row <= c.rows; row++) set_board(p, row, {"#########."});
        take_lock_snapshot(&p);
        lock_upright_i(10, 1);
        EXPECT_EQ(q.rising_rows, c.after) << int(c.waiting) << "+" << c.rows;
    }
}

TEST_F(ClearTest, VersusAllClearSendsTheRowsTwice)
{
    *PlayWords.game_flags = GF_VERSUS;
    set_board(p, 4, {"#########.", "#########.", "2########.", "3########."});
    take_lock_snapshot(&p);
    lock_upright_i(10, 1);
    EXPECT_EQ(q.rising_rows, 8);
    EXPECT_EQ(p.score, 0u);
    // The queue starts with the lowest row: indices 0 to 3 hold rows 1 to 4 and 4 to 7 repeat
    // them, so the 3 of row 1 stands at 0 and 4.
    EXPECT_EQ(q.rising_queue.cell[0][0], 3);
    EXPECT_EQ(q.rising_queue.cell[4][0], 3);
    EXPECT_EQ(q.rising_queue.cell[5][0], 2);
}

TEST_F(ClearTest, ItemBlockGreysItsRowsAndSendsNothing)
{
    *PlayWords.game_flags = GF_VERSUS;
    set_board(p, 2, {"#########.", "#########."});
    p.field.cell[2][3] = KIND_T | PIECE_ITEM_MARK | (7 << PIECE_ITEM_ID_SHIFT);
    // This item lies outside the cleared rows: once another item is set off it loses its mark but
    // keeps its id, and the next piece loses its mark too.
    p.field.cell[6][2] = KIND_S | PIECE_ITEM_MARK | (2 << PIECE_ITEM_ID_SHIFT);
    p.next_piece = KIND_L | PIECE_ITEM_MARK;
    take_lock_snapshot(&p);
    lock_upright_i(10, 1);
    EXPECT_EQ(p.pending_item, 7);
    EXPECT_EQ(q.rising_rows, 0);
    EXPECT_EQ(p.field.cell[6][2], KIND_S | (2 << PIECE_ITEM_ID_SHIFT));
    EXPECT_FALSE(p.next_piece & PIECE_ITEM_MARK);
    bool item_object = false;
    for (const EffectSpawn &s : h.log.objects)
        if (s.kind == 1) item_object = s.param == 7 && s.screen_x == 3 && s.screen_y == 2;
    EXPECT_TRUE(item_object);
}

TEST_F(ClearTest, MonoModeBreaksBlocksGrey)
{
    p.flags |= PF_MODE_MONO;
    set_board(p, 1, {"2345678##."});
    lock_upright_i(10, 1);
    ASSERT_FALSE(h.log.objects.empty());
    for (const EffectSpawn &s : h.log.objects)
        if (s.kind == 0) {
            EXPECT_EQ(s.value[2], 1);
        }
}

TEST_F(ClearTest, NoPointsOrLevelWhileTheEndingRuns)
{
    p.flags |= PF_FINISHED;
    p.level = 999;
    set_board(p, 1, {"#########."});
    lock_upright_i(10, 1);
    EXPECT_EQ(p.level, 999);
    EXPECT_EQ(p.score, 0u);
    // The row is still marked as cleared; only points and levels stand still.
    EXPECT_EQ(p.cleared_rows, 1u << 1);
}

TEST_F(ClearTest, LevelStepAfterTheAre)
{
    struct Case {
        uint16_t level;
        uint32_t game_flags, flags;
        uint16_t after;
    };
    // The step stops at 999 and leaves a higher level alone. In versus the limit is 199, and a
    // level beyond it is pulled back: 250 becomes 199.
    const Case cases[] = {{0, 0, 0, 1},           {998, 0, 0, 999},         {999, 0, 0, 999},        {1002, 0, 0, 1002},
                          {5, 0, PF_FINISHED, 5}, {199, GF_VERSUS, 0, 199}, {250, GF_VERSUS, 0, 199}};
    for (const Case &c : cases) {
        p.level = c.level;
        p.flags = c.flags;
        *PlayWords.game_flags = c.game_flags;
        advance_level_after_are(&p);
        EXPECT_EQ(p.level, c.after) << c.level;
    }
}

TEST_F(ClearTest, DangerWarningFollowsTheTopRows)
{
    set_board(p, 16, {"#########."}); // 9 cells: no warning
    check_field_danger(&p);
    EXPECT_TRUE(h.log.sounds.empty());
    p.field.cell[17][1] = 1; // the tenth
    check_field_danger(&p);
    check_field_danger(&p); // unchanged count: nothing new
    p.field.cell[18][1] = 1;
    check_field_danger(&p);
    ASSERT_EQ(h.log.sounds.size(), 2u);
    EXPECT_EQ(h.log.sounds[0].effect, 8);
    EXPECT_EQ(h.log.sounds[0].voice, 6);
    // The volume is twice the cell count, 20 for ten cells and 22 for eleven. The check in between
    // found the same count and added nothing.
    EXPECT_EQ(h.log.volumes, (std::vector<int>{20, 22}));
    p.field.cell[17][1] = p.field.cell[18][1] = 0;
    check_field_danger(&p);
    // Back at nine cells the stored count is 0, not 9.
    EXPECT_EQ(p.danger_count, 0);
    EXPECT_EQ(h.log.released_voices, (std::vector<int>{6, 6}));
}

} // namespace
