// Item picking, the counting of spawns, how a cleared item block starts an
// effect, and the list of effect records.
#include <set>
#include <string>

#include "game/play/play_frame.h"
#include "game/play/player.h"
#include "game/versus/items.h"
#include "game/versus/versus_display.h"
#include "quon/kernel/rand.h"
#include "tests/versus/versus_fixture.h"

namespace {

// Follows an item from the draw to the end of its effect. Counted spawns lead to pick_item, which
// draws an id by weight and writes it with the mark into next_piece; a marked block that is
// cleared, or a held item that is dispatched, then takes a record from the ItemEffects list, and
// each pass over the list runs the handlers and releases records finished earlier. Random draws
// come from Script unless a test switches VersusRandom to the real generator. The list and the
// player records are shared state, so tests that loop over cases reset what the previous case used
// up.
class ItemPick : public VersusTest {};

// The id fills the topmost bits of the piece code, so the shift alone drops the mark, lock, form
// and kind below it.
int picked_id(const PlayerRecord &p)
{
    return p.next_piece >> PIECE_ITEM_ID_SHIFT;
}

TEST_F(ItemPick, EveryRowHoldsEighteenWeightsSummingTo180)
{
    for (const auto &row : ItemWeights) {
        int sum = 0;
        for (int i = 0; i < 18; i++) sum += row[i];
        EXPECT_EQ(sum, 180);
        // The slot behind the eighteen weights stays zero and is no nineteenth weight.
        EXPECT_EQ(row[18], 0);
    }
}

// Over the 180 draw values each id gets as many as its weight, except that
// the first takes value 0 as well and the last never sees 180.
TEST_F(ItemPick, DrawValuesSplitByTheRunningSums)
{
    for (const auto &row : ItemWeights) {
        int count[18] = {};
        for (int value = 0; value < 180; value++) count[item_weight_index(row, value)]++;
        for (int i = 0; i < 18; i++) {
            // The running sums are compared so that a value equal to a sum still belongs to the id
            // before it. In the row for play time 0 the first weight is 21, and the values 0 to
            // 21, twenty-two of them, give id 1.
            int expected = row[i] + (i == 0 ? 1 : 0) - (i == 17 ? 1 : 0);
            EXPECT_EQ(count[i], expected) << "index " << i;
        }
    }
}

TEST_F(ItemPick, PlayTimeChoosesTheWeightRow)
{
    // The row changes every 1800 units of play time: 12599 is still in row 6 and 12600 starts row
    // 7, where draw 21 gives id 2 instead of 1. At 18000 the results match those at 17999. Draws
    // are taken modulo 180, so 201 acts as 21 and 32767 as 7, both id 1.
    struct Case {
        uint32_t play_time;
        int draw;
        int id;
    } cases[] = {
        {0, 0, 1},      {0, 179, 18},     {0, 21, 1},       {0, 22, 3},     {1799, 21, 1},
        {12599, 21, 1}, {12600, 21, 2},   {16199, 12, 1},   {16200, 12, 2}, {17999, 12, 2},
        {18000, 12, 2}, {18000, 179, 18}, {0, 180 + 21, 1}, {0, 32767, 1},
    };
    for (const Case &c : cases) {
        p1.play_time = c.play_time;
        // Each pick takes its id out of the available set; without the refill a later case wanting
        // id 1 would have its draw refused.
        p1.items_available = 0xFFFFF;
        Script.values = {c.draw};
        pick_item(&p1);
        EXPECT_EQ(picked_id(p1), c.id) << "play time " << c.play_time << ", draw " << c.draw;
    }
}

TEST_F(ItemPick, AWeightOfZeroIsNeverDrawn)
{
    VersusRandom = Quon_Rand;
    Quon_RandSeedSet(12345);
    for (uint32_t play_time : {0u, 13000u}) {
        std::set<int> seen;
        for (int i = 0; i < 400; i++) {
            p1.play_time = play_time;
            pick_item(&p1);
            seen.insert(picked_id(p1));
        }
        // The two play times use rows 0 and 7 (13000 / 1800). An id of weight 0 adds nothing to
        // the running sum, so no draw value is left for it.
        for (int id : seen) EXPECT_GT(ItemWeights[play_time / 1800][id - 1], 0) << "id " << id;
    }
}

TEST_F(ItemPick, TheMarkAndIdReplaceWhatTheNextPieceCarried)
{
    // Id 9 gives way to id 1 and the mark is added, while the lock bit, form and kind stay. The
    // count stands at 19 to show that the pick itself sets it back to 0.
    p1.next_piece = PieceCode((9 << PIECE_ITEM_ID_SHIFT) | PIECE_LOCKED | FORM_HARD | KIND_T);
    p1.pieces_since_item = 19;
    Script.values = {0};
    pick_item(&p1);
    EXPECT_EQ(p1.next_piece, (1 << PIECE_ITEM_ID_SHIFT) | PIECE_LOCKED | PIECE_ITEM_MARK | FORM_HARD | KIND_T);
    EXPECT_EQ(p1.pieces_since_item, 0);
}

TEST_F(ItemPick, NoIdComesTwiceBeforeTheRefill)
{
    VersusRandom = Quon_Rand;
    Quon_RandSeedSet(99);
    p1.item_picks = 0;
    std::set<int> ids;
    for (int i = 0; i < 10; i++) {
        pick_item(&p1);
        EXPECT_TRUE(ids.insert(picked_id(p1)).second) << "pick " << i;
        // The count runs 1 to 9 and the tenth pick returns it to 0, which is also when all twenty
        // availability bits are set again.
        EXPECT_EQ(p1.item_picks, uint32_t(i < 9 ? i + 1 : 0));
    }
    EXPECT_EQ(p1.items_available, 0xFFFFFu);
}

TEST_F(ItemPick, TheCountOfPicksCarriesIntoTheNextGame)
{
    // A new game refills the available ids but leaves the count at 7, so the refill comes after
    // three picks (7 + 3 = 10) instead of ten.
    p1.item_picks = 7;
    start_player_game(&p1);
    EXPECT_EQ(p1.items_available, 0xFFFFFu);
    EXPECT_EQ(p1.item_picks, 7u);
    Script.values = {0, 30, 50};
    for (int i = 0; i < 3; i++) pick_item(&p1);
    EXPECT_EQ(p1.items_available, 0xFFFFFu);
    EXPECT_EQ(p1.item_picks, 0u);
}

TEST_F(ItemPick, ADrawOfAnIdAlreadyTakenDrawsAgain)
{
    // Bit 0 stands for id 1. Both draws of 0 hit that missing id and are refused; the third, 22,
    // is the first value past id 1's span and gives id 3.
    p1.items_available = 0xFFFFF & ~1u;
    Script.values = {0, 0, 22};
    pick_item(&p1);
    EXPECT_EQ(picked_id(p1), 3);
    EXPECT_EQ(Script.draws, 3);
}

TEST_F(ItemPick, WithNothingAvailableTheLastOfTenThousandDrawsIsUsed)
{
    p1.items_available = 0;
    // The search gives up after 10000 draws instead of looping forever, and the last draw counts
    // although its id is unavailable: 179 gives id 18.
    for (int i = 0; i < 9999; i++) Script.values.push_back(0);
    Script.values.push_back(179);
    pick_item(&p1);
    EXPECT_EQ(Script.draws, 10000);
    EXPECT_EQ(picked_id(p1), 18);
}

class ItemCount : public VersusTest {
  protected:
    // One spawn of player 1 from an empty field; the next piece's mark after it.
    bool spawn()
    {
        // Only the playing cells are emptied, never the walls or floor, so each new piece has room
        // however many spawns a test asks for.
        for (int row = 1; row <= 21; row++)
            for (int col = 1; col <= 10; col++) p1.field.cell[row][col] = 0;
        // Forcing the spawn step and lifting the hold makes the single update_player call below
        // deal a piece at once.
        p1.sub_state = STEP_SPAWN;
        p1.flags &= ~PF_HOLD;
        *PlayWords.game_flags = game_flags();
        update_player(&p1);
        return p1.next_piece & PIECE_ITEM_MARK;
    }
};

TEST_F(ItemCount, TheTwentiethCountedSpawnDealsAnItem)
{
    idle_players();
    // Every draw yields 5, which lies within id 1's span of 0 to 21, so the item dealt is known.
    Script.after = 5;
    for (int n = 1; n <= 19; n++) EXPECT_FALSE(spawn()) << "spawn " << n;
    EXPECT_EQ(p1.pieces_since_item, 19);
    EXPECT_TRUE(spawn());
    EXPECT_EQ(p1.pieces_since_item, 0);
    EXPECT_EQ(picked_id(p1), 1);
}

TEST_F(ItemCount, ARunningItemHoldsTheCount)
{
    idle_players();
    for (int n = 0; n < 5; n++) spawn();
    p1.busy_item = 4;
    for (int n = 0; n < 30; n++) EXPECT_FALSE(spawn());
    // Thirty spawns under a running item add nothing: the five counted before it remain, neither
    // lost nor raised.
    EXPECT_EQ(p1.pieces_since_item, 5);
}

TEST_F(ItemCount, NoItemModeAndSingleGamesNeitherMarkNorCount)
{
    for (uint32_t flags : {uint32_t(GF_VERSUS | GF_NO_ITEMS), uint32_t(GF_PLAYING_P1)}) {
        idle_players();
        game_flags() = flags;
        // The count starts one short of an item, so even a single counted spawn would show up as a
        // mark.
        p1.pieces_since_item = 19;
        for (int n = 0; n < 25; n++) EXPECT_FALSE(spawn());
        EXPECT_EQ(p1.pieces_since_item, 19);
    }
}

class ItemSetOff : public VersusTest {
  protected:
    // A full bottom row (with the given marked cells) waiting in the lock step.
    void lock_with(std::vector<std::pair<int, int>> marks)
    {
        // Each marked cell gets the id row * 3 + col, which lets a test tell from the started item
        // which block set it off. The player is put straight into the lock step, so the full rows
        // clear without a piece being played.
        idle_players();
        p1.flags &= ~PF_HOLD;
        put_rows(p1, 3, {"2222222222", "3333333333", "4444444444"});
        for (auto [row, col] : marks)
            p1.field.cell[row][col] = FieldCell(PIECE_ITEM_MARK | (row * 3 + col) << PIECE_ITEM_ID_SHIFT | KIND_J);
        p1.active_piece |= PIECE_LOCKED;
        p1.sub_state = STEP_LOCK;
        p1.lock_flash = -1;
    }
};

TEST_F(ItemSetOff, TheClearedItemBlockStartsAnEffectForItsPlayer)
{
    lock_with({{2, 5}});
    // Stops at the first frame with a record, before the effect can run on and release it; 60
    // frames bound the wait.
    for (int n = 0; n < 60 && !ItemEffects.head; n++) round_frame();
    ASSERT_NE(ItemEffects.head, nullptr);
    EXPECT_EQ(ItemEffects.head->item_id, 2 * 3 + 5);
    EXPECT_EQ(ItemEffects.head->user, &p1);
    EXPECT_EQ(ItemEffects.free_count, 5);
}

TEST_F(ItemSetOff, OfSeveralItemBlocksTheTopmostThenRightmostRuns)
{
    lock_with({{1, 9}, {3, 2}, {3, 6}, {2, 10}});
    for (int n = 0; n < 60 && !ItemEffects.head; n++) round_frame();
    ASSERT_NE(ItemEffects.head, nullptr);
    // Row 3 is the highest with marks and column 6 lies right of column 2, so the id is 15. Head
    // and tail being the same record shows that the other three blocks started nothing.
    EXPECT_EQ(ItemEffects.head->item_id, 3 * 3 + 6);
    EXPECT_EQ(ItemEffects.head, ItemEffects.tail);
    EXPECT_EQ(p2.rising_rows, 0);
}

class ItemList : public VersusTest {};

TEST_F(ItemList, RecordsAreTakenInOrderAndTheSeventhIsLost)
{
    idle_players();
    for (int i = 0; i < 6; i++) {
        ASSERT_EQ(start_item_effect(0, &p1), 1);
        EXPECT_EQ(ItemEffects.tail, &ItemEffects.records[i]);
        EXPECT_EQ(ItemEffects.tail->prev, i ? &ItemEffects.records[i - 1] : nullptr);
    }
    EXPECT_EQ(ItemEffects.free_count, 0);
    // With all six records taken the allocation gives null and the start reports 0, leaving the
    // list as it was.
    EXPECT_EQ(alloc_item_effect(), nullptr);
    EXPECT_EQ(start_item_effect(4, &p1), 0);
    EXPECT_EQ(ItemEffects.head, &ItemEffects.records[0]);
}

// An id outside 1..19 finishes in its first pass and goes in the next; a
// record the handler finished stays listed until the next pass as well.
TEST_F(ItemList, AFinishedRecordLeavesAtTheNextPass)
{
    idle_players();
    for (int id : {0, 20, 31}) start_item_effect(uint16_t(id), &p1);
    ItemEffectRecord *good = start(4, p2);
    run_item_effects();
    // Four of the six records are in use. The three with bad ids are finished but still linked, so
    // handlers and tests can read them until the next pass frees them and the count rises to 5.
    EXPECT_EQ(ItemEffects.free_count, 2);
    for (int i = 0; i < 3; i++) EXPECT_EQ(ItemEffects.records[i].state, ITEM_FINISHED);
    EXPECT_EQ(good->state, ITEM_RUNNING);
    run_item_effects();
    EXPECT_EQ(ItemEffects.free_count, 5);
    EXPECT_EQ(ItemEffects.head, good);
    EXPECT_EQ(good->prev, nullptr);
    finish_item_effect(good);
    run_item_effects();
    EXPECT_EQ(ItemEffects.head, nullptr);
    EXPECT_EQ(ItemEffects.tail, nullptr);
    EXPECT_EQ(ItemEffects.free_count, 6);
    EXPECT_EQ(good->item_id, 0);
}

TEST_F(ItemList, AReleasedRecordInTheMiddleKeepsTheOthersLinked)
{
    idle_players();
    ItemEffectRecord *a = start(0, p1);
    ItemEffectRecord *b = start(4, p2);
    ItemEffectRecord *c = start(5, p2);
    // The head and its neighbour finish together, so the pass must unlink two records in a row and
    // make c the head with no prev.
    b->state = ITEM_FINISHED;
    a->state = ITEM_FINISHED;
    run_item_effects();
    EXPECT_EQ(ItemEffects.head, c);
    EXPECT_EQ(c->prev, nullptr);
    ItemEffectRecord *d = start(6, p1);
    // A freed slot is reused from the lowest index, yet the record is linked behind c: list order
    // is the order of starting, not of the array.
    EXPECT_EQ(d, &ItemEffects.records[0]);
    EXPECT_EQ(c->next, d);
    EXPECT_EQ(d->prev, c);
}

TEST_F(ItemList, AResetDropsEveryRecordWithoutItsClosingStep)
{
    idle_players();
    put_rows(p1, 2, {"22222.2222", "3333.33333"});
    ItemEffectRecord *r = start(5, p1);
    for (int n = 0; n < 10; n++) round_frame();
    EXPECT_EQ(p1.busy_item, 5);
    reset_item_effects();
    EXPECT_EQ(ItemEffects.free_count, 6);
    EXPECT_EQ(ItemEffects.head, nullptr);
    EXPECT_EQ(r->state, ITEM_FREE);
    round_frame();
    // The reset frees the record without undoing the player's side, so busy_item stays 5. Whoever
    // resets in mid-effect must clear it as well, or that player's next attack will keep waiting.
    EXPECT_EQ(p1.busy_item, 5);
}

TEST_F(ItemList, ClearingMarksLeavesIdsRow21AndOtherPlayers)
{
    idle_players();
    FieldCell marked = FieldCell(PIECE_ITEM_MARK | 7 << PIECE_ITEM_ID_SHIFT | KIND_L);
    // Cells (1,1) and (20,10) are opposite corners of the area that is cleared, and row 21 lies
    // just above it. The ids remain in the cells; only the mark bit goes.
    p1.field.cell[1][1] = p1.field.cell[20][10] = p1.field.cell[21][5] = marked;
    p2.field.cell[1][1] = marked;
    p1.next_piece = marked;
    HeldItemIcon[0] = HeldItemIcon[1] = 7;
    clear_item_marks(&p1);
    EXPECT_EQ(p1.field.cell[1][1], marked & ~PIECE_ITEM_MARK);
    EXPECT_EQ(p1.field.cell[20][10], marked & ~PIECE_ITEM_MARK);
    EXPECT_EQ(p1.field.cell[21][5], marked);
    EXPECT_EQ(p2.field.cell[1][1], marked);
    EXPECT_EQ(p1.next_piece, marked & ~PIECE_ITEM_MARK);
    EXPECT_EQ(HeldItemIcon[0], 0);
    EXPECT_EQ(HeldItemIcon[1], 7);
}

class HeldItems : public VersusTest {
  protected:
    void SetUp() override
    {
        VersusTest::SetUp();
        idle_players();
    }
    std::string listed() const
    {
        std::string s;
        for (const ItemEffectRecord *r = ItemEffects.head; r; r = r->next)
            s += std::to_string(r->item_id) + (r->user == &p1 ? "/p1 " : r->user == &p2 ? "/p2 " : "/? ");
        return s;
    }
};

TEST_F(HeldItems, EachPlayersHeldItemGetsARecordOfItsOwnInPlayerOrder)
{
    // Ids 1 to 19 are dispatched and taken from the player. 0, 20 and 0xFFFF start nothing and
    // stay in held_item_id, as does everything outside a versus game.
    struct Case {
        uint32_t flags;
        int taken; // records in use before
        uint16_t held1, held2;
        std::string list;
        uint16_t left1, left2;
    } cases[] = {
        {GF_VERSUS, 0, 4, 9, "4/p1 9/p2 ", 0, 0},
        {GF_VERSUS, 0, 19, 1, "19/p1 1/p2 ", 0, 0},
        {GF_VERSUS, 0, 0, 20, "", 0, 20},
        {GF_VERSUS, 0, 0xFFFF, 7, "7/p2 ", 0xFFFF, 0},
        {GF_PLAYING_P1 | GF_PLAYING_P2, 0, 4, 9, "", 4, 9},
        // The last free record goes to player 1; player 2 keeps its item for a later call.
        {GF_VERSUS, 5, 4, 9, "0/p1 0/p1 0/p1 0/p1 0/p1 4/p1 ", 0, 9},
    };
    for (const Case &c : cases) {
        reset_item_effects();
        for (int i = 0; i < c.taken; i++) ASSERT_EQ(start_item_effect(0, &p1), 1);
        *PlayWords.game_flags = c.flags;
        p1.held_item_id = c.held1;
        p2.held_item_id = c.held2;
        dispatch_held_items();
        EXPECT_EQ(listed(), c.list) << c.held1 << "," << c.held2;
        // Dispatching only links the records; no pass has run yet, so even those with id 0 still
        // count as running.
        for (const ItemEffectRecord *r = ItemEffects.head; r; r = r->next) EXPECT_EQ(r->state, ITEM_RUNNING);
        EXPECT_EQ(p1.held_item_id, c.left1) << c.held1 << "," << c.held2;
        EXPECT_EQ(p2.held_item_id, c.left2) << c.held1 << "," << c.held2;
    }
}

// The handler runs its steps on the record and ends it as a set-off item does, with
// the player's record left to what the item does to it.
TEST_F(HeldItems, AHeldItemRunsToItsEndLikeASetOffOne)
{
    // Item 11 turns the opponent's next piece hard, which replaces the grey form set below and
    // proves that the handler really ran.
    p1.held_item_id = 11;
    p2.next_piece = PieceCode(FORM_GREY | KIND_S);
    dispatch_held_items();
    ASSERT_NE(ItemEffects.head, nullptr);
    ItemEffectRecord *r = ItemEffects.head;
    round_frame();
    EXPECT_EQ(p1.busy_item, 11);
    EXPECT_EQ(p1.state, PLAYER_PLAYING);
    EXPECT_EQ(p1.sub_state, STEP_PRE_SPAWN);
    EXPECT_GT(run_until_finished(r), 0);
    EXPECT_EQ(p1.busy_item, 0);
    EXPECT_EQ(p2.next_piece, FORM_HARD | KIND_S);
    // The finished record is still linked, so one more pass is needed to empty the list.
    round_frame();
    EXPECT_EQ(ItemEffects.head, nullptr);
    EXPECT_EQ(ItemEffects.free_count, ITEM_EFFECT_RECORDS);
}

} // namespace
