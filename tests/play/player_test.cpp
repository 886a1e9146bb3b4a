/*
 * Covers a player record from the waiting screen through the start of a game to a reset, and the
 * shape data that decides which field cells a piece fills. init_players draws the waiting field,
 * start_player_game clears it and deals a first piece, and reset_player clears the play state but
 * keeps the piece sequence and flags. The locking tests then set a piece by hand and read the
 * field back. The records are global, so the harness is reset before each test.
 */
#include <gtest/gtest.h>

#include <set>

#include "game/play/play_move.h"
#include "quon/kernel/rand.h"
#include "tests/play/harness.h"

namespace {

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        harness_reset(h);
    }
    Harness h;
};

TEST_F(PlayerTest, WaitingFieldIsACheckerboardInsideGreyWalls)
{
    // The waiting field is filled from this generator, so the seed has to be set before
    // init_players for the two cell values below to be predictable.
    Quon_RandSeedSet(0);
    init_players();
    // The first two draws from seed 0 are 0 and 21468.
    EXPECT_EQ(PlayerRecords[0].field.cell[1][1], 2);
    // Both values fit draw % 7 + 2: 0 gives 2, and 21468 % 7 is 6, which gives 8. Cell (1, 3) is
    // the next one filled after (1, 1), as (1, 2) has an odd sum and stays empty.
    EXPECT_EQ(PlayerRecords[0].field.cell[1][3], 8);
    for (const PlayerRecord &p : PlayerRecords) {
        for (int row = 0; row < FIELD_ROWS; row++) {
            EXPECT_EQ(p.field.cell[row][0], 1);
            EXPECT_EQ(p.field.cell[row][11], 1);
            for (int col = 1; col <= 10; col++) {
                FieldCell cell = p.field.cell[row][col];
                // The solid rows are tested before the checkerboard rule, because cells such as
                // (0, 2) have an even sum and would otherwise be expected to hold a piece kind.
                if (row == 0 || row == 21)
                    EXPECT_EQ(cell, 1);
                else if ((row + col) % 2 == 0)
                    EXPECT_TRUE(cell >= KIND_I && cell <= KIND_T) << row << "," << col;
                else
                    EXPECT_EQ(cell, 0) << row << "," << col;
            }
        }
        EXPECT_EQ(p.flags, PF_LEAVE);
        EXPECT_EQ(FieldShade[p.index], 60);
    }
    EXPECT_EQ(PlayerRecords[0].opponent, &PlayerRecords[1]);
    EXPECT_EQ(PlayerRecords[1].opponent, &PlayerRecords[0]);
    EXPECT_EQ(PlayerRecords[1].index, 1);
}

TEST_F(PlayerTest, StartWritesTheStoppingFloorAndResetAGreyOne)
{
    PlayerRecord &p = PlayerRecords[0];
    start_player_game(&p);
    for (int col = 0; col < FIELD_COLUMNS; col++) EXPECT_EQ(p.field.cell[0][col], 0x60);
    // Starts at row 1 because row 0 is written with 0x60 across its full width, corners included.
    // Going up to the last row also shows that the solid top row of the waiting field is gone.
    for (int row = 1; row < FIELD_ROWS; row++) {
        EXPECT_EQ(p.field.cell[row][0], 1);
        EXPECT_EQ(p.field.cell[row][5], 0);
        EXPECT_EQ(p.field.cell[row][11], 1);
    }
    reset_player(&p);
    for (int col = 0; col < FIELD_COLUMNS; col++) EXPECT_EQ(p.field.cell[0][col], 1);
}

TEST_F(PlayerTest, StartKeepsOnlyTheLastingFlags)
{
    PlayerRecord &p = PlayerRecords[0];
    // Setting every bit first makes the result show exactly which ones survive: those in the mask
    // stay, the rest are cleared, and the shadow and clock flags are on afterwards.
    p.flags = 0xFFFFFFFF;
    start_player_game(&p);
    EXPECT_EQ(p.flags, 0xF9B004CBu | PF_SHOW_SHADOW | PF_CLOCK_STOPPED);
    EXPECT_FALSE(p.flags & PF_LEAVE);
    EXPECT_EQ(p.flags & PF_SPECIAL_MODES, PF_SPECIAL_MODES);
}

TEST_F(PlayerTest, StartClearsCountersAndTheNameEntryActiveByte)
{
    PlayerRecord &p = PlayerRecords[0];
    p.score = 5000;
    p.level = 300;
    p.combo = 9;
    p.next_piece = KIND_T | PIECE_ITEM_MARK;
    h.name_entry_blocks[0][19] = 1;
    // The neighbouring byte holds a marker, so the test fails if the start clears more of the
    // block than byte 19.
    h.name_entry_blocks[0][18] = 7;
    *PlayWords.game_flags_shadow = 0xFF;
    start_player_game(&p);
    EXPECT_EQ(p.score, 0u);
    EXPECT_EQ(p.level, 0);
    // The combo starts from 1, not 0.
    EXPECT_EQ(p.combo, 1u);
    EXPECT_EQ(p.next_grade_score, 400u);
    EXPECT_EQ(p.scale_x, 100);
    EXPECT_EQ(p.items_available, 0xFFFFFu);
    EXPECT_FALSE(p.next_piece & PIECE_ITEM_MARK);
    EXPECT_EQ(h.name_entry_blocks[0][19], 0);
    EXPECT_EQ(h.name_entry_blocks[0][18], 7);
    // Only bits 6 and 7 are cleared: 0xFF becomes 0x3F.
    EXPECT_EQ(*PlayWords.game_flags_shadow, 0x3Fu);
}

TEST_F(PlayerTest, ResetLeavesTheSequenceAndFlagsAlone)
{
    PlayerRecord &p = PlayerRecords[0];
    start_player_game(&p);
    // These values are set after the start, which would otherwise have replaced them, and differ
    // from what a start gives. The reset must clear the score and leave the other four as they
    // are.
    p.seed = 1234;
    p.next_piece = KIND_L;
    p.flags = PF_MODE_BIG | PF_IN_GAME;
    p.items_available = 7;
    p.score = 99;
    reset_player(&p);
    EXPECT_EQ(p.seed, 1234u);
    EXPECT_EQ(p.next_piece, KIND_L);
    EXPECT_EQ(p.flags, PF_MODE_BIG | PF_IN_GAME);
    EXPECT_EQ(p.items_available, 7u);
    EXPECT_EQ(p.score, 0u);
}

TEST_F(PlayerTest, ANullNameEntryPointerIsLeftAlone)
{
    PlayerRecord &p = PlayerRecords[0];
    // Starting a game clears a byte in the name entry block, so with no block the write has to be
    // skipped.
    p.name_entry = nullptr;
    start_player_game(&p);
    reset_player(&p);
    EXPECT_EQ(p.name_entry, nullptr);
}

TEST_F(PlayerTest, EveryRotationHoldsBlocksOneToFourOnce)
{
    for (int kind = KIND_I; kind <= KIND_T; kind++)
        for (int rot = 0; rot < 4; rot++) {
            // A multiset keeps repeats, so a number used twice in one rotation fails the
            // comparison where a plain set would hide it. Zero means an empty cell and is not
            // collected.
            std::multiset<int> numbers;
            for (int k = 0; k < 4; k++)
                for (int j = 0; j < 4; j++)
                    if (int n = piece_shape_cell(PieceCode(kind), rot, k, j)) numbers.insert(n);
            EXPECT_EQ(numbers, (std::multiset<int>{1, 2, 3, 4})) << kind << " rot " << rot;
        }
    EXPECT_EQ(piece_shape_cell(0x0F, 0, 1, 1), 0); // no real kind: no cells
}

// Cells at spawn as (column, row) for the first pieces of a game.
TEST_F(PlayerTest, SpawnCellsOfTheFirstPieces)
{
    struct Case {
        uint16_t kind;
        std::set<std::pair<int, int>> cells;
    };
    const Case cases[] = {
        {KIND_I, {{4, 20}, {5, 20}, {6, 20}, {7, 20}}},
        {KIND_J, {{4, 20}, {5, 20}, {6, 20}, {6, 19}}},
        {KIND_L, {{4, 20}, {5, 20}, {6, 20}, {4, 19}}},
        {KIND_T, {{4, 20}, {5, 20}, {6, 20}, {5, 19}}},
    };
    for (const Case &c : cases) {
        std::set<std::pair<int, int>> got;
        // k counts box rows downwards from row 21 and j counts columns rightwards from column 4.
        // The T's lower cell at k 2, j 1 therefore lands on column 5, row 19.
        for (int k = 0; k < 4; k++)
            for (int j = 0; j < 4; j++)
                if (piece_shape_cell(c.kind, 0, k, j)) got.insert({4 + j, 21 - k});
        EXPECT_EQ(got, c.cells) << c.kind;
    }
}

TEST_F(PlayerTest, LockedCellsCarryTheWholePieceCode)
{
    const PieceCode codes[] = {KIND_T | FORM_HARD, KIND_J | FORM_GREY,
                               PieceCode(KIND_L | PIECE_ITEM_MARK | (5 << PIECE_ITEM_ID_SHIFT))};
    for (PieceCode code : codes) {
        PlayerRecord &p = PlayerRecords[0];
        start_player_game(&p);
        p.active_piece = code;
        p.x = 4;
        p.y = 5u << 16;
        p.rotation = 0;
        lock_piece(&p);
        // T, J and L all fill box row 1 from column 0 to 2 at rotation 0. With the box at row 5,
        // column 4, that is row 4, columns 4..6, so one pair of checks suits all three codes.
        EXPECT_EQ(p.field.cell[4][4], code);
        EXPECT_EQ(p.field.cell[4][6], code);
        EXPECT_TRUE(p.active_piece & PIECE_LOCKED);
    }
}

TEST_F(PlayerTest, BigPieceCellsKeepTheirForm)
{
    PlayerRecord &p = PlayerRecords[0];
    start_player_game(&p);
    p.active_piece = KIND_O | FORM_BIG;
    p.x = 4;
    p.y = 10u << 16;
    p.rotation = 0;
    lock_piece(&p);
    // O's shape cells (1..2, 1..2) become columns 4..7 of rows 6..9.
    int filled = 0;
    // Searches the whole inside of the field, so a cell written outside the 4 by 4 square is
    // caught too. Each of the O's four cells becomes 2 by 2, giving 16.
    for (int row = 1; row <= 20; row++)
        for (int col = 1; col <= 10; col++)
            if (p.field.cell[row][col]) {
                EXPECT_EQ(p.field.cell[row][col], KIND_O | FORM_BIG);
                EXPECT_TRUE(row >= 6 && row <= 9 && col >= 4 && col <= 7) << row << "," << col;
                filled++;
            }
    EXPECT_EQ(filled, 16);
}

} // namespace
