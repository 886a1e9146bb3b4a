// The self items on their user's field: the rows they take away, where the
// rest goes, their sounds and how many frames each runs.
#include "game/play/play_frame.h"
#include "game/play/player.h"
#include "game/versus/item_handlers.h"
#include "tests/versus/versus_fixture.h"

namespace {

// Both players are idled between pieces and held, so falling pieces do not disturb the field while
// an item works on it. Tests with a table of cases call SetUp again for each case, so no field or
// effect record carries over.
class SelfItems : public VersusTest {
  protected:
    void SetUp() override
    {
        VersusTest::SetUp();
        idle_players();
    }
    // Row r of a stack: its own kind and a gap at its own column.
    static std::string pattern(int row)
    {
        // The kind is row % 7 + 2, so it stays within 2 to 8, and the gap is at column (row - 1) %
        // 10 + 1. Rows 1 and 8 share kind 3 but have their gaps at columns 1 and 8, so all twenty
        // rows differ and a moved row can be told from its neighbours.
        std::string s(10, char('0' + row % 7 + 2));
        s[(row - 1) % 10] = '.';
        return s;
    }
    void stack(int height)
    {
        std::vector<std::string> rows;
        // Goes from the top row down because put_rows takes its first string as the highest row.
        for (int row = height; row >= 1; row--) rows.push_back(pattern(row));
        if (height) put_rows(p1, height, rows);
    }
    // The rows 20..1 expected when old row source[i] lands in row i + 1.
    static std::vector<std::string> expect_rows(const std::vector<int> &source)
    {
        std::vector<std::string> rows(20, std::string(10, '.'));
        // Index 19 is row 1, since kinds lists row 20 first. With source {5, 6, 7}, old row 5 is
        // expected in row 1, row 6 in row 2 and row 7 in row 3, with everything above empty.
        for (size_t i = 0; i < source.size(); i++) rows[19 - i] = pattern(source[i]);
        return rows;
    }
    static std::vector<int> span(int first, int last, int step = 1)
    {
        std::vector<int> v;
        for (int r = first; r <= last; r += step) v.push_back(r);
        return v;
    }
    static std::vector<int> join(std::vector<int> a, const std::vector<int> &b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(SelfItems, EraseLowerHalfDropsTheRest)
{
    // An odd stack loses its middle row as well: of 7 rows the lower 4 go and old rows 5 to 7 come
    // down. The full run is 1 + 1 + 80 + 1 + 50 = 133 frames, while an empty field ends at the
    // measuring step, after 2.
    struct Case {
        int height;
        std::vector<int> left; // old rows, bottom first
        int frames;            // start, measure, 80 sweep frames, erase, 50
    } cases[] = {
        {1, {}, 133}, {2, span(2, 2), 133}, {7, span(5, 7), 133}, {20, span(11, 20), 133}, {0, {}, 2},
    };
    for (const Case &c : cases) {
        SetUp();
        stack(c.height);
        ItemEffectRecord *r = start(5, p1);
        // Taken after the start and before the first round frame, so the list of sounds covers the
        // whole run of this case and nothing from its setup.
        long first = h.frame;
        EXPECT_EQ(run_until_finished(r), c.frames) << "height " << c.height;
        EXPECT_EQ(kinds(p1, 20, 1), expect_rows(c.left)) << "height " << c.height;
        // A finished item has to give its user back: a busy_item or PF_HOLD left behind would keep
        // the player from going on.
        EXPECT_EQ(p1.busy_item, 0);
        EXPECT_FALSE(p1.flags & PF_HOLD);
        std::vector<int> sounds = sounds_from(first);
        EXPECT_EQ(sounds, c.height ? std::vector<int>({16, 3}) : std::vector<int>());
    }
}

TEST_F(SelfItems, ClearHalfTakesTheUpperHalf)
{
    // The middle row of an odd stack goes here too: 7 rows leave the lowest 3. What is left
    // already lies at the bottom, so there is no closing step, which makes the run one frame
    // shorter than the lower-half item and leaves out sound 3.
    struct Case {
        int height;
        std::vector<int> left;
    } cases[] = {{1, {}}, {2, span(1, 1)}, {7, span(1, 3)}, {20, span(1, 10)}};
    for (const Case &c : cases) {
        SetUp();
        stack(c.height);
        ItemEffectRecord *r = start(4, p1);
        long first = h.frame;
        // Start, measure, 80 sweep frames (the last erases), 50.
        EXPECT_EQ(run_until_finished(r), 132) << "height " << c.height;
        EXPECT_EQ(kinds(p1, 20, 1), expect_rows(c.left)) << "height " << c.height;
        EXPECT_EQ(sounds_from(first), std::vector<int>{16});
    }
}

// The sweep greys the block at its column and takes the one three to its
// left, walking one column further each odd frame below 40 while the column
// steps left on every second row.
TEST_F(SelfItems, TheSweepGreysAndRemovesDiagonally)
{
    // Each of the four lower rows has its own kind, so a grey cell also shows which row it came
    // from. The four rows of sixes are the half that must stay untouched.
    const std::vector<std::string> rows = {"6666666666", "6666666666", "6666666666", "6666666666",
                                           "2222222222", "3333333333", "4444444444", "5555555555"};
    put_rows(p1, 8, rows);
    ItemEffectRecord *r = start(5, p1);
    while (r->step != SELF_ITEM_WORKING + 1) round_frame();
    for (int n = 0; n < 21; n++) round_frame(); // t 60..40: nothing yet
    EXPECT_EQ(kinds(p1, 8, 1), rows);
    round_frame(); // t 39, column 1
    EXPECT_EQ(p1.field.cell[1][1], FORM_GREY | 5);
    EXPECT_EQ(p1.field.cell[2][1], 4);
    round_frame(); // t 38: nothing
    round_frame(); // t 37, column 2: row 2 and 3 at column 1
    EXPECT_EQ(p1.field.cell[1][2], FORM_GREY | 5);
    EXPECT_EQ(p1.field.cell[2][1], FORM_GREY | 4);
    EXPECT_EQ(p1.field.cell[3][1], FORM_GREY | 3);
    // With the sweep at column 2, rows 2 and 3 are at column 1 and row 4 would be at column 0,
    // outside the field, so its first block is still plain.
    EXPECT_EQ(p1.field.cell[4][1], 2);
    for (int n = 0; n < 4; n++) round_frame(); // columns 3 and 4
    // The sweep is at column 4 in row 1, so the block three to its left, at column 1, is gone.
    // Rows 2 and 3 are at column 3, where three to the left is column 0, so their first blocks are
    // still there in grey.
    EXPECT_EQ(p1.field.cell[1][1], 0);
    EXPECT_EQ(p1.field.cell[1][4], FORM_GREY | 5);
    EXPECT_EQ(p1.field.cell[2][1], FORM_GREY | 4);
    EXPECT_EQ(p1.field.cell[4][2], FORM_GREY | 2);
    EXPECT_EQ(kinds(p1, 8, 5), std::vector<std::string>(rows.begin(), rows.begin() + 4));
}

TEST_F(SelfItems, AlternateRowsCloseUpTheOtherParity)
{
    // The rows with the parity of the top row go. Height 5 loses rows 5, 3 and 1 and keeps 2 and
    // 4; height 6 loses 6, 4 and 2. Height 6 therefore runs 2 + 8 * 3 + 30 + 50 = 106 frames.
    struct Case {
        int height;
        std::vector<int> left;
        int erased;
    } cases[] = {
        {6, {1, 3, 5}, 3}, {5, {2, 4}, 3}, {2, {1}, 1}, {20, span(1, 19, 2), 10}, {19, span(2, 18, 2), 10},
    };
    for (const Case &c : cases) {
        SetUp();
        stack(c.height);
        ItemEffectRecord *r = start(8, p1);
        long first = h.frame;
        // Start, measure, 8 frames a row, 30, 50.
        EXPECT_EQ(run_until_finished(r), 2 + 8 * c.erased + 30 + 50) << "height " << c.height;
        EXPECT_EQ(kinds(p1, 20, 1), expect_rows(c.left)) << "height " << c.height;
        // Sound 5 is expected once for each erased row, followed by a single 3 for the closing up.
        std::vector<int> sounds(c.erased, 5);
        sounds.push_back(3);
        EXPECT_EQ(sounds_from(first), sounds);
    }
}

TEST_F(SelfItems, AlternateRowsLeaveARowOneStackAlone)
{
    stack(1);
    ItemEffectRecord *r = start(8, p1);
    // By parity row 1 would be erased, but a stack of one row ends at the measuring step, after 2
    // frames, and the hold is released.
    EXPECT_EQ(run_until_finished(r), 2);
    EXPECT_EQ(kinds(p1, 1, 1), std::vector<std::string>{pattern(1)});
    EXPECT_FALSE(p1.flags & PF_HOLD);
}

// Kept as the rules have it: the falling piece is only frozen, so the rows
// closing up can move a block into a cell the piece covers; the piece's lock
// later writes over it.
TEST_F(SelfItems, AlternateRowsCanMoveABlockUnderTheFrozenPiece)
{
    // Rows 5, 3 and 1 go. Old row 2, which is empty, becomes row 1 and old row 4 becomes row 2, so
    // the block at column 8 ends in row 2, among the cells the piece later locks into.
    put_rows(p1, 5, {"3.........", ".......2..", "..........", "..........", "4444......"});
    p1.flags &= ~PF_HOLD;
    p1.sub_state = STEP_FALLING;
    p1.active_piece = KIND_O;
    p1.rotation = 0;
    p1.x = 7;
    // The row is in the upper 16 bits and the fraction of a row in the lower ones. This is row 4
    // with the largest fraction, which is why the later check shifts by 16.
    p1.y = (4u << 16) | 0xFFFF;
    p1.lock_counter = 30;
    ItemEffectRecord *r = start(8, p1);
    round_frame();
    // The hold has to be set without PF_BREAK_NOW, since a broken piece could not come back to
    // lock over the moved block.
    EXPECT_EQ(p1.flags & (PF_HOLD | PF_BREAK_NOW), PF_HOLD);
    ASSERT_GT(run_until_finished(r), 0);
    EXPECT_EQ(p1.sub_state, STEP_FALLING);
    EXPECT_EQ(p1.y >> 16, 4u);
    EXPECT_EQ(p1.field.cell[2][8], KIND_I);
    // The bound of 80 frames keeps a piece that does not lock from looping forever. The ten frames
    // after it give the lock time to write its cells.
    for (int n = 0; n < 80 && p1.sub_state == STEP_FALLING; n++) round_frame();
    for (int n = 0; n < 10; n++) round_frame();
    EXPECT_EQ(p1.field.cell[2][8], KIND_O);
}

TEST_F(SelfItems, PushRightAndLeftPackEveryRowThenTheBlocksFall)
{
    for (int id : {6, 7}) {
        SetUp();
        put_rows(p1, 2, {"..........", "2.3.4....."});
        // Row 21 lies above the twenty rows that the other tests compare. A block there must be
        // pushed and fall like the rest, so it ends on top of the packed row, in row 2.
        p1.field.cell[21][1] = KIND_J;
        ItemEffectRecord *r = start(id, p1);
        std::vector<int> shifts;
        for (int n = 0; n < 200 && r->state == ITEM_RUNNING; n++) {
            round_frame();
            // Index 0 is the start frame, so shifts[n] belongs to the nth frame of the movement.
            shifts.push_back(p1.view.translation[0]);
        }
        ASSERT_EQ(r->state, ITEM_FINISHED);
        // Start, 13 + 10 + 3 + 1 + 22 + 20 + 50.
        EXPECT_EQ(shifts.size(), 120u);
        int dir = id == 6 ? 1 : -1;
        // The view first moves against the push, 4 a frame for 13 frames, to 13 * 4 = 52, and then
        // rests there for 10 frames.
        EXPECT_EQ(shifts[1], -4 * dir);
        EXPECT_EQ(shifts[13], -52 * dir);
        EXPECT_EQ(shifts[23], -52 * dir);
        // Three frames of 32 throw the view across: -52 + 32 = -20, then 12, then 44, where it
        // stays for one more frame.
        EXPECT_EQ(std::vector<int>(shifts.begin() + 24, shifts.begin() + 28),
                  std::vector<int>({-20 * dir, 12 * dir, 44 * dir, 44 * dir}));
        // The way back is 2 a frame over 22 frames: 44 - 21 * 2 = 2 at index 48, and 0 at index
        // 49.
        EXPECT_EQ(shifts[48], 2 * dir);
        EXPECT_EQ(shifts[49], 0);
        EXPECT_EQ(shifts.back(), 0);
        if (id == 6)
            EXPECT_EQ(kinds(p1, 2, 1), std::vector<std::string>({".........5", ".......234"}));
        else
            EXPECT_EQ(kinds(p1, 2, 1), std::vector<std::string>({"5.........", "234......."}));
        EXPECT_EQ(p1.field.cell[21][1] | p1.field.cell[21][10], 0);
    }
}

TEST_F(SelfItems, CollapseOnAFieldWithoutGapsMovesNothing)
{
    stack(0);
    // Every block here rests on another or on the floor, and the gaps in row 2 have nothing above
    // them. The return value must be false and the whole field must keep its bytes.
    put_rows(p1, 3, {"2.........", "33.....3..", "4444444444"});
    Playfield before = p1.field;
    EXPECT_FALSE(collapse_field(&p1));
    EXPECT_EQ(std::memcmp(&before, &p1.field, sizeof before), 0);
    // The added block has three empty cells under it in column 10 and lands in row 2, on the full
    // bottom row.
    p1.field.cell[5][10] = KIND_T;
    EXPECT_TRUE(collapse_field(&p1));
    EXPECT_EQ(p1.field.cell[1][10], 4);
    EXPECT_EQ(p1.field.cell[2][10], KIND_T);
}

class DropBlocks : public SelfItems {
  protected:
    ItemEffectRecord *run(int limit = 1000)
    {
        ItemEffectRecord *r = start(15, p1);
        frames = run_until_finished(r, limit);
        return r;
    }
    int frames = 0;
};

TEST_F(DropBlocks, TheFullBottomRowsGoToTheOpponentWithOneHole)
{
    put_rows(p1, 4, {"5.........", "2222222222", "3333333333", "4444444444"});
    // One draw sets the hole for the whole batch: 27 % 10 = 7, the eighth cell of each row. A
    // further draw would give 0 and put a hole in the first cell.
    Script.values = {27};
    long first = h.frame;
    run();
    // Start, 30, one jolt with its wait and no drop, 8, 16, 50.
    EXPECT_EQ(frames, 1 + 1 + 30 + 18 + 8 + 16 + 50);
    EXPECT_EQ(p2.rising_rows, 3);
    const char *sent[3] = {"2222222.22", "3333333.33", "4444444.44"};
    for (int i = 0; i < 3; i++) {
        std::string row;
        for (int col = 0; col < 10; col++)
            row += p2.rising_queue.cell[i][col] ? char('0' + p2.rising_queue.cell[i][col]) : '.';
        EXPECT_EQ(row, sent[i]);
    }
    EXPECT_EQ(kinds(p1, 2, 1), std::vector<std::string>({"..........", "5........."}));
    EXPECT_EQ(sounds_from(first), std::vector<int>({3, 6, 3}));
}

TEST_F(DropBlocks, EveryBlockDropsUntilTheFieldSettles)
{
    // Only the block in row 4 has an empty cell under it. The first jolt lowers it by one row and
    // the second finds nothing to move, which gives the two spans of 18 frames and the two sounds.
    put_rows(p1, 4, {"2.........", "..........", "3.3.......", "4.4.4....."});
    long first = h.frame;
    run();
    EXPECT_EQ(kinds(p1, 3, 1), std::vector<std::string>({"2.........", "3.3.......", "4.4.4....."}));
    EXPECT_EQ(frames, 1 + 1 + 30 + 2 * 18 + 8 + 16 + 50);
    EXPECT_EQ(p2.rising_rows, 0);
    EXPECT_EQ(sounds_from(first), std::vector<int>({3, 3}));
}

// Kept as the rules have it: a single full row leaves the field and is
// written into the queue, but the opponent's count does not rise.
TEST_F(DropBlocks, ASingleFullRowVanishes)
{
    put_rows(p1, 2, {"6.........", "7777777777"});
    run();
    EXPECT_EQ(kinds(p1, 2, 1), std::vector<std::string>({"..........", "6........."}));
    EXPECT_EQ(p2.rising_rows, 0);
}

TEST_F(DropBlocks, TheOpponentsQueueTakesOnlyWhatFits)
{
    // The queue is filled up to 8 rows: with 6 waiting, 2 of 4 full rows are added, and with 4
    // waiting, 4 of 9. A count already at 9 is left as it is and not cut down to 8.
    struct Case {
        int waiting, full, sent;
    } cases[] = {{6, 4, 2}, {8, 3, 0}, {0, 8, 8}, {4, 9, 4}, {9, 2, 0}};
    for (const Case &c : cases) {
        SetUp();
        std::vector<std::string> rows(size_t(c.full), "2222222222");
        put_rows(p1, c.full, rows);
        p2.rising_rows = uint8_t(c.waiting);
        run(2000);
        EXPECT_EQ(p2.rising_rows, c.waiting + c.sent) << c.waiting << " waiting, " << c.full << " full";
        // Full rows leave the user's field even when the queue has no room for them.
        EXPECT_EQ(stack_height(&p1, true), 0);
    }
}

TEST_F(DropBlocks, AnEmptyFieldJoltsOnceAndSendsNothing)
{
    long first = h.frame;
    run();
    EXPECT_EQ(frames, 1 + 1 + 30 + 18 + 8 + 16 + 50);
    EXPECT_EQ(sounds_from(first), std::vector<int>{3});
    // The jolt moves the view vertically, and it has to be back at rest when the item ends.
    EXPECT_EQ(p1.view.translation[1], 0);
}

} // namespace
