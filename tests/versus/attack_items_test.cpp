// The attack items that rework the opponent's blocks: the negative, the flip,
// the random breaks, the laser and the swap of the two fields.
#include "game/play/play_frame.h"
#include "game/play/player.h"
#include <algorithm>

#include "game/versus/item_attack.h"
#include "game/versus/item_handlers.h"
#include "tests/versus/versus_fixture.h"

namespace {

// Common ground for the items that player 1 uses on player 2. Both players are idled after the
// base set-up, so that changes in the field come from the effect under test.
class AttackItems : public VersusTest {
  protected:
    void SetUp() override
    {
        VersusTest::SetUp();
        idle_players();
    }
    // Row r of a stack: kind 2 everywhere but a gap at its own column.
    void stack(PlayerRecord &p, int height)
    {
        // Rows count from 1 at the bottom and columns from 1 to 10. The gap moves one column per
        // row and starts over after ten, so rows 1 and 11 both have it in column 1. With a gap in
        // each row, none is complete.
        for (int row = 1; row <= height; row++)
            for (int col = 1; col <= 10; col++) p.field.cell[row][col] = col == (row - 1) % 10 + 1 ? 0 : KIND_I;
    }
    std::vector<EffectSpawn> breaks() const
    {
        std::vector<EffectSpawn> out;
        // Keeps the order in which the objects were spawned, which the tests use to check the
        // order of breaking.
        for (const EffectSpawn &s : h.log.objects)
            if (s.kind == 0) out.push_back(s);
        return out;
    }
};

TEST_F(AttackItems, NegativeTurnsEachRowIntoItsGapsInTheRowsColour)
{
    for (int height : {1, 9, 20}) {
        // SetUp is called again by hand because the framework runs it once per test, not once per
        // height.
        SetUp();
        stack(p2, height);
        ItemEffectRecord *r = start(2, p1);
        // The length grows by 12 frames for each occupied row, between two waits of 50: a height
        // of 9 takes 1 + 50 + 108 + 50 = 209 frames.
        EXPECT_EQ(run_until_finished(r), 1 + 50 + 12 * height + 50) << "height " << height;
        std::vector<std::string> expected;
        // The expected rows are listed from the top down, as kinds returns them. Only the former
        // gap is filled, with kind row % 7 + 2, so row 1 gets 3, row 7 gets 2 and row 8 gets 3
        // again.
        for (int row = 20; row >= 1; row--) {
            std::string s(10, '.');
            if (row <= height) s[(row - 1) % 10] = char('0' + row % 7 + 2);
            expected.push_back(s);
        }
        EXPECT_EQ(kinds(p2, 20, 1), expected) << "height " << height;
        EXPECT_FALSE(p2.flags & (PF_HOLD | PF_BREAK_NOW));
        EXPECT_EQ(p1.busy_item, 0);
    }
}

TEST_F(AttackItems, NegativeColoursByRowOnly)
{
    put_rows(p2, 9, std::vector<std::string>(9, "........2."));
    start(2, p1);
    run_until_finished(ItemEffects.tail);
    // This is row % 7 + 2 for rows 1 to 9, written out. The single block of each row is in column
    // 9, so the column 1 checked here was empty before.
    const char expected[10] = "345678234";
    for (int row = 1; row <= 9; row++) EXPECT_EQ(p2.field.cell[row][1], FieldCell(expected[row - 1] - '0')) << row;
}

TEST_F(AttackItems, NegativeFillsARowOfItemBlocksAndItsTargetClearsIt)
{
    // The marked block is not turned into a gap, so it stays while the nine empty cells around it
    // are filled. That completes row 1, which the target then has to clear.
    FieldCell marked = FieldCell(PIECE_ITEM_MARK | 6 << PIECE_ITEM_ID_SHIFT | KIND_L);
    p2.field.cell[1][4] = marked;
    put_rows(p2, 2, {"2.........."});
    ItemEffectRecord *r = start(2, p1);
    ASSERT_GT(run_until_finished(r), 0);
    EXPECT_EQ(p2.sub_state, STEP_LOCK);
    EXPECT_EQ(p2.field.cell[1][4], marked);
    EXPECT_EQ(kinds(p2, 2, 1), std::vector<std::string>({".444444444", "333*333333"}));
    // Gives the target time to clear the full row. Row 2 then drops to row 1 and one line is
    // counted.
    for (int n = 0; n < 50; n++) round_frame();
    EXPECT_EQ(kinds(p2, 1, 1), std::vector<std::string>{".444444444"});
    EXPECT_EQ(p2.lines, 1);
}

TEST_F(AttackItems, NegativeOnAnEmptyFieldEndsAfterItsWait)
{
    ItemEffectRecord *r = start(2, p1);
    // With no rows to work on, the effect ends after its first 1 + 50 frames. On this path
    // PF_BREAK_NOW is still set at the end, unlike after a run over a stack.
    EXPECT_EQ(run_until_finished(r), 51);
    EXPECT_FALSE(p2.flags & PF_HOLD);
    EXPECT_TRUE(p2.flags & PF_BREAK_NOW);
}

TEST_F(AttackItems, FlipTurnsTheStackUpsideDownAndMirrorsIt)
{
    // Pairs are row and column. A block goes to column 11 - col and to row height + 1 - row, where
    // height is the top row in use and not the full 20. In the second case the height is 3, so (1,
    // 2) goes to (3, 9).
    struct Case {
        std::vector<std::pair<int, int>> blocks, moved;
    } cases[] = {
        {{{1, 1}}, {{1, 10}}},
        {{{1, 2}, {3, 9}}, {{3, 9}, {1, 2}}},
        {{{1, 1}, {1, 2}, {2, 5}, {20, 10}}, {{20, 10}, {20, 9}, {19, 6}, {1, 1}}},
    };
    for (const Case &c : cases) {
        SetUp();
        // Each block gets a kind of its own, so the check after the flip can tell which block went
        // where.
        for (size_t i = 0; i < c.blocks.size(); i++)
            p2.field.cell[c.blocks[i].first][c.blocks[i].second] = FieldCell(2 + i);
        Playfield before = p2.field;
        ItemEffectRecord *r = start(9, p1);
        EXPECT_EQ(run_until_finished(r), 1 + 50 + 32 + 20 + 6 + 20 + 50);
        for (size_t i = 0; i < c.moved.size(); i++)
            EXPECT_EQ(p2.field.cell[c.moved[i].first][c.moved[i].second], FieldCell(2 + i));
        int count = 0;
        // The count includes row 21 and shows that no block was doubled or left behind. The frame
        // of the field, columns 0 and 11 and row 0, must not take part in the flip.
        for (int row = 1; row <= 21; row++)
            for (int col = 1; col <= 10; col++) count += p2.field.cell[row][col] != 0;
        EXPECT_EQ(count, int(c.blocks.size()));
        for (int row = 0; row < 22; row++)
            EXPECT_TRUE(p2.field.cell[row][0] == before.cell[row][0] && p2.field.cell[row][11] == before.cell[row][11]);
        for (int col = 0; col < 12; col++) EXPECT_EQ(p2.field.cell[0][col], before.cell[0][col]);
        EXPECT_EQ(p2.view.rotation2[2], 0);
    }
}

TEST_F(AttackItems, FlipTurnsTheOtherWayForAReversedField)
{
    for (bool reversed : {false, true}) {
        SetUp();
        p2.field.cell[1][1] = KIND_T;
        if (reversed) p2.flags |= PF_MODE_REV;
        start(9, p1);
        // Stops right after the 32 frames of turning, where the view is fully turned. A reversed
        // field changes the sign of both the angle and the offset.
        for (int n = 0; n < 51 + 32; n++) round_frame();
        EXPECT_EQ(p2.view.rotation2[2], reversed ? 2048 : -2048);
        EXPECT_EQ(p2.view.offset[1], reversed ? -154 : 154);
    }
}

TEST_F(AttackItems, FlipOnAnEmptyFieldKeepsItsTurnedViewUntilTheEnd)
{
    ItemEffectRecord *r = start(9, p1);
    // The empty field takes 109 + 50 = 159 frames, 20 fewer than a field with blocks. The turned
    // view must hold through the last wait and be reset in the very frame that finishes the
    // effect.
    for (int n = 0; n < 51 + 32 + 20 + 6; n++) round_frame();
    for (int n = 0; n < 49; n++) {
        round_frame();
        EXPECT_EQ(p2.view.rotation2[2], -2048);
    }
    round_frame();
    EXPECT_EQ(r->state, ITEM_FINISHED);
    EXPECT_EQ(p2.view.rotation2[2], 0);
}

TEST_F(AttackItems, RandomBreaksTakeOneBlockARowChosenOnce)
{
    stack(p2, 20);
    // Row 1 draws 12 and 15 before 4 (column 5); rows 2 to 10 draw their own
    // gap, an empty cell left alone; rows 11 to 20 column 10, row 20's gap.
    Script.values = {12, 15, 4};
    // A draw d picks column d + 1. Rows 2 to 10 draw row - 1, which is their own gap, and the
    // others draw 9. With the three values for row 1 that makes 22 draws.
    for (int row = 2; row <= 20; row++) Script.values.push_back(row <= 10 ? row - 1 : 9);
    ItemEffectRecord *r = start(10, p1);
    std::vector<FieldCell> flashed;
    for (int n = 0; n < 53; n++) {
        round_frame();
        flashed.push_back(p2.field.cell[1][5]);
    }
    // The chosen block keeps its kind through 51 frames and then flashes in other kinds before it
    // breaks.
    EXPECT_EQ(flashed[50], KIND_I);
    EXPECT_EQ(flashed[51], 7);
    EXPECT_EQ(flashed[52], 3);
    EXPECT_EQ(Script.draws, 22);
    ASSERT_GT(run_until_finished(r), 0);
    // No draw is added after the choice, so the columns are not picked again while the blocks
    // flash or break.
    EXPECT_EQ(Script.draws, 22);
    EXPECT_EQ(p2.field.cell[1][5], 0);
    for (int row = 2; row <= 10; row++) {
        int gap = (row - 1) % 10 + 1;
        for (int col = 1; col <= 10; col++) EXPECT_EQ(p2.field.cell[row][col] == 0, col == gap) << row << "," << col;
    }
    for (int row = 11; row <= 20; row++) EXPECT_EQ(p2.field.cell[row][10], 0) << row;
    std::vector<EffectSpawn> broken = breaks();
    // Ten blocks break: one in row 1 and one in each of rows 11 to 19. Rows 2 to 10 and row 20 had
    // picked a gap, which spawns nothing.
    ASSERT_EQ(broken.size(), 10u);
    EXPECT_EQ(broken[0].value[0], 1);
    EXPECT_EQ(broken[0].value[1], 5);
    EXPECT_EQ(broken[0].value[2], KIND_I);
    EXPECT_EQ(broken[0].owner, &p2);
    EXPECT_EQ(p2.view.translation[1], 0);
    EXPECT_FALSE(p2.flags & PF_HOLD);
}

TEST_F(AttackItems, RandomBreaksRunTheirFrames)
{
    stack(p2, 3);
    ItemEffectRecord *r = start(10, p1);
    long first = h.frame;
    std::vector<int> shake;
    int frames = 0;
    // The limit keeps an effect that never finishes from hanging the test.
    while (r->state == ITEM_RUNNING && frames < 400) {
        round_frame();
        frames++;
        // The shaking begins after 1 + 50 + 30 = 81 frames, so the twenty frames after that are
        // collected.
        if (frames > 81 && frames <= 101) shake.push_back(p2.view.translation[1]);
    }
    EXPECT_EQ(frames, 1 + 50 + 30 + 21 + 50);
    EXPECT_EQ(std::vector<int>(shake.begin(), shake.begin() + 4), std::vector<int>({-3, 3, 3, -3}));
    EXPECT_EQ(sounds_from(first), std::vector<int>{28});
}

class Laser : public AttackItems {
  protected:
    void aim_from(uint16_t kind, int rotation, int x)
    {
        p2.active_piece = kind;
        p2.rotation = uint16_t(rotation);
        p2.x = int16_t(x);
    }
};

TEST_F(Laser, ItAimsAtTheFallingPiece)
{
    struct Case {
        uint16_t kind;
        int rotation, x, aim;
    } cases[] = {{KIND_T, 0, 4, 4}, {KIND_I, 1, 4, 5},  {KIND_I, 3, 8, 9}, {KIND_I, 2, 4, 4},
                 {KIND_O, 1, 0, 0}, {KIND_T, 0, 11, 9}, {KIND_T, 0, -3, 0}};
    for (const Case &c : cases) {
        SetUp();
        aim_from(c.kind, c.rotation, c.x);
        ItemEffectRecord *r = start(12, p1);
        round_frame();
        EXPECT_EQ(r->work.laser.aim, c.aim);
        // Columns are 14 units apart and aim 5 is at zero, so aim 0 lies at -70.
        EXPECT_EQ(r->work.laser.beam_x, 14 * c.aim - 70);
    }
}

TEST_F(Laser, EveryThirdPressOfTheTargetMovesTheAim)
{
    aim_from(KIND_T, 0, 4);
    ItemEffectRecord *r = start(12, p1);
    // Lets the effect get past its start before the first press is sent.
    for (int n = 0; n < 21; n++) round_frame();
    for (int press = 0; press < 3; press++) {
        // The input goes to the second player, the target. The empty frame that follows releases
        // the button, so that each round counts as a new press and not as one held down.
        round_frame(0, IN_RIGHT);
        round_frame();
    }
    EXPECT_EQ(r->work.laser.aim, 5);
    for (int press = 0; press < 30; press++) {
        round_frame(0, IN_LEFT);
        round_frame();
    }
    // Thirty presses would be ten steps to the left, but the aim starts from 5 and stops at 0.
    EXPECT_EQ(r->work.laser.aim, 0);
}

TEST_F(Laser, TheBeamBreaksItsColumnTopDown)
{
    stack(p2, 20);
    // Column 6 is filled up to row 21, above the visible 20, except for row 6. That leaves 20
    // blocks for the beam, with one hole on its way.
    for (int row = 1; row <= 21; row++) p2.field.cell[row][6] = row == 6 ? 0 : KIND_Z;
    aim_from(KIND_T, 0, 5);
    ItemEffectRecord *r = start(12, p1);
    long first = h.frame;
    EXPECT_EQ(run_until_finished(r), 1 + 250);
    for (int row = 1; row <= 21; row++) EXPECT_EQ(p2.field.cell[row][6], 0) << row;
    EXPECT_EQ(p2.field.cell[5][4], KIND_I);
    std::vector<EffectSpawn> broken = breaks();
    ASSERT_EQ(broken.size(), 20u);
    // The first break is in row 21 and the last in row 1, so the beam works downwards.
    EXPECT_EQ(broken.front().value[0], 21);
    EXPECT_EQ(broken.back().value[0], 1);
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_EQ(scaled[0].effect, 14);
    EXPECT_EQ(scaled[0].percent, 100);
    std::vector<int> sounds = sounds_from(first);
    // Sound 26 plays for each of the 21 rows passed, the hole included, while sound 2 plays only
    // for the 20 blocks broken.
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 26), 21);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 2), 20);
    EXPECT_FALSE(p2.flags & (PF_HOLD | PF_BREAK_NOW));
}

TEST_F(Laser, TheBeamFadesBySixteenAByte)
{
    GouraudQuadRecord q;
    InitGouraudQuad(&q);
    // Only the lower 24 bits are colour. The top byte set by InitGouraudQuad is kept here and has
    // to survive the fade.
    q.c0 = (q.c0 & 0xFF000000u) | rgb_word(255, 15, 16);
    q.c3 = rgb_word(0, 200, 17);
    fade_gradient_quad(&q, 16);
    // Each part loses 16 only if it has that much: 255 becomes 239 and 16 becomes 0, but 15 stays
    // 15 and does not wrap round into the next byte.
    EXPECT_EQ(q.c0 & 0xFFFFFF, rgb_word(239, 15, 0));
    EXPECT_EQ(q.c3, rgb_word(0, 184, 1));
    EXPECT_EQ(q.c0 >> 24, 0x38u);
}

TEST_F(AttackItems, SwapExchangesTheFieldsColumnByColumn)
{
    stack(p1, 4);
    put_rows(p2, 3, {"3333333333", "4........4", "5555555555"});
    FieldCell marked = FieldCell(PIECE_ITEM_MARK | 3 << PIECE_ITEM_ID_SHIFT | KIND_T);
    p2.field.cell[2][5] = marked;
    // Both fields are recorded before the effect starts. Row 21 is filled afterwards and is not
    // part of the record, because its blocks are expected to vanish and not to be swapped.
    std::vector<std::string> user = kinds(p1, 20, 1), target = kinds(p2, 20, 1);
    p1.field.cell[21][1] = p2.field.cell[21][2] = KIND_J;
    ItemEffectRecord *r = start(17, p1);
    round_frame();
    EXPECT_TRUE(p1.flags & PF_HOLD);
    EXPECT_TRUE(p2.flags & PF_HOLD);
    // One frame has already run, so the whole effect takes 121 frames.
    EXPECT_EQ(run_until_finished(r), 50 + 20 + 50);
    // Index 18 is row 2, as the list starts at row 20, and index 4 is column 5. The marked block
    // arrives at player 1 without its mark and so shows its plain kind, while the cell at the same
    // place in player 2's field stays marked.
    target[18][4] = '8';
    user[18][4] = '*';
    EXPECT_EQ(kinds(p1, 20, 1), target);
    EXPECT_EQ(kinds(p2, 20, 1), user);
    EXPECT_EQ(p1.field.cell[2][5], marked & ~PIECE_ITEM_MARK);
    EXPECT_EQ(p2.field.cell[2][5], marked);
    EXPECT_EQ(p1.field.cell[21][1] | p2.field.cell[21][2], 0);
    EXPECT_FALSE(p1.flags & PF_HOLD);
    EXPECT_FALSE(p2.flags & (PF_HOLD | PF_BREAK_NOW));
}

} // namespace
