/*
 * Checks how a falling piece turns, shifts, drops, lands and locks. A test sets up one player's
 * record, calls a movement function once or for a run of frames, and compares what it left behind.
 * Input reaches the tested code through the shared PlayWords words, and results come back in the
 * record, SoftDropFrames and the harness log. Because that state is global, the fixture resets it
 * before a test, and the table tests that alter the field or record call SetUp again for each
 * case. A piece has to be placed after that reset, since starting a game rewrites the record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/play/play_move.h"
#include "tests/play/harness.h"

namespace {

class MoveTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        harness_reset(h);
        start_player_game(&p);
    }
    void place(PieceCode code, int x, int row, int rotation)
    {
        p.active_piece = code;
        p.x = int16_t(x);
        // The row sits in the upper 16 bits and a fraction of a row in the lower 16. The fraction
        // starts full, so the piece has to fall a whole row before the row number changes; with a
        // zero fraction the first step would already lose a row.
        p.y = (uint32_t(row) << 16) | 0xFFFF;
        p.rotation = uint16_t(rotation);
    }
    Harness h;
    // Refers to the global record, not a copy, because the tested code also keeps state for player
    // 0 outside the record, such as SoftDropFrames[0] and newly_pressed[0].
    PlayerRecord &p = PlayerRecords[0];
};

// x and row place the piece's 4 by 4 box: box row k, column j lies on field row (row - k), column
// (x + j). A result of 0 means the piece turned and 1 that it was refused; x_after shows whether a
// kick moved it sideways or left it in place.
struct KickCase {
    const char *name;
    PieceCode code;
    int x, row, from, to;
    std::vector<std::pair<int, int>> blocks; // (row, column)
    int result;
    int x_after;
};

TEST_F(MoveTest, RotationKicks)
{
    const KickCase cases[] = {
        {"open space", KIND_T, 4, 10, 0, 1, {}, 0, 4},
        // I rotation 1 needs column 6 (box column 2); any block there refuses.
        {"I never kicks", KIND_I, 4, 10, 0, 1, {{8, 6}}, 1, 4},
        // Rotation 2's box row 2 has its first cell in box column 0, over the wall.
        {"T off the left wall", KIND_T, 0, 10, 1, 2, {}, 0, 1},
        // T rotation 1 is blocked first at box column 1 (row 10, column 5).
        {"centre column refuses", KIND_T, 4, 10, 0, 1, {{10, 5}}, 1, 4},
        // L rotation 3 first blocked in box column 0: room on the right.
        {"kick right", KIND_L, 4, 10, 0, 3, {{10, 4}}, 0, 5},
        // S rotation 1 fits either side: x + 1 is tried first.
        {"right before left", KIND_S, 4, 10, 0, 1, {{10, 4}}, 0, 5},
        // L rotation 1 blocked in box column 2, which also blocks x + 1.
        {"kick left", KIND_L, 4, 10, 0, 1, {{8, 6}}, 0, 3},
        {"no room", KIND_L, 4, 10, 0, 1, {{8, 6}, {8, 4}}, 1, 4},
    };
    for (const KickCase &c : cases) {
        // Blocks of the previous case would still be in the field without this reset. In the "no
        // room" case both blocks matter: (8, 6) stops the turn at x 4 and at x 5, and (8, 4) stops
        // it at x 3.
        SetUp();
        for (auto [row, col] : c.blocks) p.field.cell[row][col] = 1;
        place(c.code, c.x, c.row, c.from);
        EXPECT_EQ(rotate_piece(&p, c.x, c.row, c.to), c.result) << c.name;
        EXPECT_EQ(p.x, c.x_after) << c.name;
    }
}

TEST_F(MoveTest, BigPiecesKickByTwo)
{
    place(KIND_L | FORM_BIG, 4, 12, 0);
    // BIG L rotation 3's first cell (box row 0, column 0) covers columns 2..3
    // of rows 13 and 12.
    p.field.cell[13][2] = 1;
    EXPECT_EQ(rotate_piece(&p, 4, 12, 3), 0);
    // A BIG box column is two field columns wide, so the kick is 2 and not 1: x goes from 4 to 6,
    // and the first cell then covers columns 4..5, clear of the block in column 2.
    EXPECT_EQ(p.x, 6);
}

TEST_F(MoveTest, BigPieceAtTheEdgeStaysInsideTheField)
{
    // Far right and high: cells past column 11 and above row 21 read as walls.
    place(KIND_I | FORM_BIG, 9, 21, 0);
    EXPECT_EQ(piece_collides(&p, 9, 21, 0), 1);
    EXPECT_EQ(rotate_piece(&p, 9, 21, 1), 1);
    // Locking does not ask whether the piece fits. The BIG I's second cell covers columns 9..10
    // and its third starts at column 11, on rows 20 and 19, so the write reaches the wall column
    // itself.
    lock_piece(&p);
    EXPECT_EQ(p.field.cell[20][10], KIND_I | FORM_BIG);
    EXPECT_EQ(p.field.cell[19][11], KIND_I | FORM_BIG);
}

TEST_F(MoveTest, AutoShiftMovesAtThePressThenFromTheFifteenthFrame)
{
    std::vector<int> moved;
    uint16_t prev = 0;
    for (int frame = 0; frame < 20; frame++) {
        uint16_t held = IN_RIGHT;
        *PlayWords.input_history = held;
        // Keeps only bits that are down now and were up in the previous frame, so RIGHT counts as
        // newly pressed in frame 0 alone. The later moves must come from the hold counter.
        PlayWords.newly_pressed[0] = held & ~prev;
        prev = held;
        if (read_shift_input(&p, 0) == IN_RIGHT) moved.push_back(frame);
    }
    EXPECT_EQ(moved, (std::vector<int>{0, 15, 16, 17, 18, 19}));
}

TEST_F(MoveTest, BothDirectionsHeldLeftWinsAndTheCounterRisesByTwo)
{
    *PlayWords.input_history = IN_RIGHT | IN_LEFT;
    PlayWords.newly_pressed[0] = IN_RIGHT | IN_LEFT;
    EXPECT_EQ(read_shift_input(&p, 0), IN_LEFT);
    PlayWords.newly_pressed[0] = 0;
    // With nothing newly pressed the call falls back on the hold counter, which is still far below
    // the point where repeating starts, so no direction is returned.
    EXPECT_EQ(read_shift_input(&p, 0), 0);
    EXPECT_EQ(p.shift_counter, 2);
}

// Falling frames until the first row drop, by gravity band.
TEST_F(MoveTest, FirstRowDropFramesByLevel)
{
    // A gravity of g needs 65536 / g frames, rounded up, to use up the full fraction that place
    // gives. Level 200 has 1024 in the gravity table, hence 64 frames; 57344 at level 250 needs 2,
    // and a whole row, 65536, needs 1.
    struct Case {
        uint16_t level;
        int frames;
    };
    const Case cases[] = {{0, 64},  {29, 64}, {30, 43}, {35, 32}, {40, 26}, {50, 22}, {60, 16}, {70, 8},
                          {80, 6},  {90, 4},  {100, 4}, {120, 3}, {140, 3}, {160, 2}, {170, 2}, {200, 64},
                          {220, 8}, {230, 4}, {233, 3}, {236, 2}, {239, 2}, {243, 2}, {247, 2}, {251, 1}};
    for (const Case &c : cases) {
        SetUp();
        p.level = c.level;
        place(KIND_T, 4, 15, 0);
        int frames = 0;
        // The limit of 100 ends the loop if the piece never leaves row 15, so the case fails
        // instead of hanging.
        while ((p.y >> 16) == 15 && frames < 100) {
            drop_falling_piece(&p);
            frames++;
        }
        EXPECT_EQ(frames, c.frames) << "level " << c.level;
    }
}

TEST_F(MoveTest, GravityTableBands)
{
    struct Case {
        unsigned level;
        int32_t value;
    };
    // Values are in 1/65536 of a row per frame: 65536 is one row, 327680 five and 1310720 twenty.
    // They do not simply rise with the level: they fall back at 200 and step down from five rows
    // to four at 420.
    const Case cases[] = {{0, 1024},     {199, 36864},  {200, 1024},   {250, 57344},   {299, 65536},   {300, 131072},
                          {419, 327680}, {420, 262144}, {499, 196608}, {500, 1310720}, {1000, 1310720}};
    for (const Case &c : cases) EXPECT_EQ(GravityTable.value[c.level], c.value) << c.level;
    // A level beyond 1000 gets the same gravity as level 1000.
    EXPECT_EQ(gravity_for_level(1002), 1310720);
}

TEST_F(MoveTest, HighGravityLandsInTheSpawnFrame)
{
    struct Case {
        uint16_t level;
        uint32_t flags;
    };
    // The last case stays at level 0, where the table gives only 1024, so the landing there has to
    // come from the mode flag. The drop is 19 rows, from 21 to 2, within the 20 rows that one
    // frame allows.
    const Case cases[] = {{500, 0}, {999, 0}, {0, PF_MODE_20G}};
    for (const Case &c : cases) {
        SetUp();
        p.level = c.level;
        p.flags |= c.flags;
        place(KIND_I, 4, 21, 0);
        place_spawned_piece(&p);
        EXPECT_EQ(p.y >> 16, 2u) << c.level; // I's row 1 rests on the floor
    }
}

TEST_F(MoveTest, SpawnRotationFollowsTheHeldButton)
{
    struct Case {
        uint16_t held;
        int rotation;
        bool clockwise;
    };
    // A and C give rotation 1 and B gives 3 with the clockwise flag. When A and B are both held, A
    // decides and the flag stays clear.
    const Case cases[] = {{IN_A, 1, false}, {IN_C, 1, false}, {IN_B, 3, true}, {IN_A | IN_B, 1, false}};
    for (const Case &c : cases) {
        SetUp();
        *PlayWords.input_history = c.held;
        place(KIND_T, 4, 21, 0);
        place_spawned_piece(&p);
        EXPECT_EQ(p.rotation, c.rotation) << c.held;
        EXPECT_EQ(bool(p.flags & PF_SPAWN_CLOCKWISE), c.clockwise) << c.held;
        EXPECT_EQ(sounds_since(h, 0), std::vector<int>{4});
        // Empties the log so that the next case's exact comparison sees only its own sound.
        h.log.sounds.clear();
    }
}

TEST_F(MoveTest, SoftDropFallsARowAFrameAndLocksOnTheGround)
{
    *PlayWords.input_history = IN_DOWN;
    place(KIND_T, 4, 5, 0);
    p.lock_counter = LOCK_DELAY;
    drop_falling_piece(&p);
    EXPECT_EQ(p.y >> 16, 4u);
    EXPECT_EQ(SoftDropFrames[0], 1);
    // Row 4 still leaves a free row under the T, whose lowest cell is in box row 2, so holding
    // down has not touched the lock counter yet. It goes to 0 only in the call that grounds the
    // piece.
    EXPECT_EQ(p.lock_counter, LOCK_DELAY);
    drop_falling_piece(&p); // row 3: T's lower cell sits on the floor
    EXPECT_EQ(p.y >> 16, 3u);
    EXPECT_EQ(p.lock_counter, 0);
    EXPECT_EQ(sounds_since(h, 0), std::vector<int>{1});
}

TEST_F(MoveTest, DownWithASideDirectionIsNoSoftDrop)
{
    *PlayWords.input_history = IN_DOWN | IN_LEFT;
    place(KIND_T, 4, 10, 0);
    drop_falling_piece(&p);
    EXPECT_EQ(SoftDropFrames[0], 0);
    // Only normal gravity applied: 1024 came off a full fraction, which is not enough to leave row
    // 10.
    EXPECT_EQ(p.y >> 16, 10u);
}

TEST_F(MoveTest, LockDelayIsThirtyFramesOfRestWithOneLandingSound)
{
    // At row 3 the T's lowest cell is on row 1, so the piece rests on the floor from the first
    // frame and each call takes one off the counter.
    place(KIND_T, 4, 3, 0);
    p.lock_counter = LOCK_DELAY;
    int frames = 0;
    while (p.lock_counter > 0 && frames < 100) {
        drop_falling_piece(&p);
        frames++;
    }
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(sounds_since(h, 0), std::vector<int>{1});
    // Gravity must not eat into the fraction while the piece rests; it stays full, so a piece
    // pushed off a ledge begins its next row whole.
    EXPECT_EQ(p.y & 0xFFFF, 0xFFFFu);
}

TEST_F(MoveTest, PushedOverAHoleTheLockDelayRestarts)
{
    p.level = 500; // lands at once
    set_board(p, 1, {"#####.####"});
    place(KIND_I, 3, 5, 1); // upright in column 5, rows 2..5, on row 1
    p.lock_counter = 10;
    shift_falling_piece(&p, IN_RIGHT); // over the hole in column 6
    EXPECT_EQ(p.x, 4);
    drop_falling_piece(&p);
    EXPECT_EQ(p.y >> 16, 4u);
    // The push opens one row of fall, from 5 to 4. That fall refills the counter from 10 to
    // LOCK_DELAY, and because the piece lands in the same call, one frame is taken off at once.
    EXPECT_EQ(p.lock_counter, LOCK_DELAY - 1);
}

TEST_F(MoveTest, RevModeSwapsTheShift)
{
    p.flags |= PF_MODE_REV;
    place(KIND_T, 4, 10, 0);
    // The swap is made inside shift_falling_piece, so callers pass the direction as it was read.
    shift_falling_piece(&p, IN_RIGHT);
    EXPECT_EQ(p.x, 3);
    shift_falling_piece(&p, IN_LEFT);
    EXPECT_EQ(p.x, 4);
}

TEST_F(MoveTest, ChangingFormTakesTheAlternateKindOnARotation)
{
    p.alternate_kind = KIND_L;
    place(KIND_T | FORM_CHANGING | PIECE_ITEM_MARK, 4, 10, 0);
    PlayWords.newly_pressed[0] = IN_A;
    rotate_falling_piece(&p);
    // A successful turn replaces only the kind, T by L; the form and the item mark are carried
    // over.
    EXPECT_EQ(p.active_piece, KIND_L | FORM_CHANGING | PIECE_ITEM_MARK);
    EXPECT_EQ(p.rotation, 1);
}

TEST_F(MoveTest, AandBInOneFrameBothTurn)
{
    place(KIND_T, 4, 10, 0);
    PlayWords.newly_pressed[0] = IN_A | IN_B;
    p.flags |= PF_FORCED_ROTATION;
    rotate_falling_piece(&p);
    // A turns 0 to 1 and B turns it back to 0. The rotation alone looks as if nothing happened, so
    // the cleared flag is what shows that the turns were handled.
    EXPECT_EQ(p.rotation, 0);
    EXPECT_FALSE(p.flags & PF_FORCED_ROTATION);
}

TEST_F(MoveTest, LockingTwiceAndShatteringLeaveTheFieldAlone)
{
    place(KIND_T, 4, 5, 0);
    lock_piece(&p);
    Playfield before = p.field;
    // The first lock marked the piece PIECE_LOCKED. Moving it to row 10 means a second write would
    // land on other cells and show up in the comparison.
    p.y = 10u << 16;
    lock_piece(&p);
    EXPECT_EQ(0, memcmp(&before, &p.field, sizeof before));
    // Placing the piece again also drops the PIECE_LOCKED mark, without which the shatter would
    // start from an already locked piece.
    place(KIND_T | FORM_GREY, 4, 12, 0);
    shatter_piece(&p);
    EXPECT_EQ(0, memcmp(&before, &p.field, sizeof before));
    EXPECT_EQ(p.active_piece, KIND_T | PIECE_LOCKED);
    // One object is made per block. An ASSERT is used because the lines below index the list.
    ASSERT_EQ(h.log.objects.size(), 4u);
    EXPECT_EQ(h.log.objects[0].value[0], 11); // row 12 - box row 1
    EXPECT_EQ(h.log.objects[0].value[1], 4);
    EXPECT_EQ(h.log.objects[0].value[2], KIND_T);
    EXPECT_EQ(sounds_since(h, 0), std::vector<int>{2});
}

} // namespace
