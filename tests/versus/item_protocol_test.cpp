// The protocol every item handler follows: the cancel test, the starts of
// attack and self items and the waits between the two players.
#include "game/play/play_frame.h"
#include "game/play/player.h"
#include "game/versus/item_lists.h"
#include "tests/versus/versus_fixture.h"

namespace {

class ItemProtocol : public VersusTest {
  protected:
    void SetUp() override
    {
        VersusTest::SetUp();
        idle_players();
        fill_stack(p1, 6);
        fill_stack(p2, 6);
    }
};

TEST_F(ItemProtocol, ItemClassesByList)
{
    for (unsigned id = 0; id <= 20; id++) {
        bool self = id >= 4 && id <= 8 ? true : id == 15;
        bool attack = (id >= 1 && id <= 3) || (id >= 9 && id <= 18);
        bool view = id == 3 || id == 16 || id == 18;
        EXPECT_EQ(is_self_item(id), self) << id;
        EXPECT_EQ(is_attack_item(id), attack) << id;
        EXPECT_EQ(is_view_item(id), view) << id;
    }
}

TEST_F(ItemProtocol, AFrozenGameStopsEveryEffect)
{
    ItemEffectRecord *r = start(1, p1);
    round_frame();
    EXPECT_EQ(r->step, 1);
    int16_t timer = r->timer;
    for (uint32_t freeze : {0x1u, 0x2u}) {
        game_flags() |= freeze;
        for (int n = 0; n < 5; n++) round_frame();
        EXPECT_EQ(r->timer, timer);
        game_flags() &= ~freeze;
    }
    round_frame();
    EXPECT_EQ(r->timer, timer - 1);
}

TEST_F(ItemProtocol, TheEndOfTheMatchOrAUserWhoLeftEndsTheEffectAtOnce)
{
    for (int leaving = 0; leaving < 2; leaving++) {
        reset_item_effects();
        idle_players();
        ItemEffectRecord *r = start(9, p1);
        round_frame();
        p1.view.translation[0] = 5;
        p2.view.rotation[1] = 7;
        if (leaving)
            p1.flags &= ~PF_IN_GAME;
        else
            game_flags() |= 0x40;
        round_frame();
        EXPECT_EQ(r->state, ITEM_FINISHED);
        EXPECT_EQ(p1.busy_item, 0);
        EXPECT_EQ(p1.view.translation[0], 0);
        // The target keeps its hold and view until the match resets it.
        EXPECT_EQ(p2.view.rotation[1], 7);
        EXPECT_TRUE(p2.flags & PF_HOLD);
        game_flags() &= ~0x40;
    }
}

TEST_F(ItemProtocol, AnAttackStartsBreakingAndHoldingItsTarget)
{
    p1.next_piece |= PIECE_ITEM_MARK;
    p1.field.cell[3][3] |= PIECE_ITEM_MARK;
    p2.flags &= ~PF_HOLD;
    start(10, p1);
    round_frame();
    EXPECT_EQ(p1.busy_item, 10);
    EXPECT_EQ(p2.flags & (PF_HOLD | PF_BREAK_NOW), PF_HOLD | PF_BREAK_NOW);
    EXPECT_FALSE(p1.next_piece & PIECE_ITEM_MARK);
    EXPECT_FALSE(p1.field.cell[3][3] & PIECE_ITEM_MARK);
}

TEST_F(ItemProtocol, AnAttackWaitsForABusyFieldAndABusyUser)
{
    ItemEffectRecord *r = start(1, p1);
    p2.flags |= PF_FIELD_BUSY;
    p1.busy_item = 6;
    for (int n = 0; n < 10; n++) round_frame();
    EXPECT_EQ(r->step, 0);
    p2.flags &= ~PF_FIELD_BUSY;
    round_frame();
    EXPECT_EQ(r->step, 0);
    p1.busy_item = 0;
    round_frame();
    EXPECT_EQ(r->step, 1);
    EXPECT_EQ(p1.busy_item, 1);
}

TEST_F(ItemProtocol, OnlyTheSwapWaitsForTheTargetsOwnAttack)
{
    p2.busy_item = 3;
    ItemEffectRecord *flip = start(9, p1);
    round_frame();
    EXPECT_EQ(flip->step, 1);
    reset_item_effects();
    p1.busy_item = 0;
    ItemEffectRecord *swap = start(17, p1);
    for (int n = 0; n < 5; n++) round_frame();
    EXPECT_EQ(swap->step, 0);
    p2.busy_item = 0;
    round_frame();
    EXPECT_EQ(swap->step, 1);
}

// A self item set off while the opponent's attack runs on its user waits
// marked as pending; the attack's resume flag keeps the user from spawning
// in the gap, and the self item runs before the next spawn.
TEST_F(ItemProtocol, ASelfItemWaitsForTheAttackOnItsUserAndRunsBeforeTheSpawn)
{
    ItemEffectRecord *attack = start(1, p1);
    round_frame();
    ItemEffectRecord *self = start(4, p2);
    uint16_t dealt = p2.pieces_dealt;
    round_frame();
    int frames = 0;
    while (attack->state == ITEM_RUNNING && frames++ < 500) {
        EXPECT_EQ(p2.busy_item, 0);
        EXPECT_TRUE(p2.flags & PF_ITEM_WAIT);
        round_frame();
    }
    ASSERT_EQ(attack->state, ITEM_FINISHED);
    // The self item takes its turn in the pass that saw the attack end.
    EXPECT_TRUE(p2.flags & PF_ITEM_RESUME);
    EXPECT_EQ(p2.busy_item, 4);
    EXPECT_EQ(self->step, 3);
    EXPECT_EQ(p2.pieces_dealt, dealt);
    round_frame();
    EXPECT_FALSE(p2.flags & PF_ITEM_WAIT);
    while (self->state == ITEM_RUNNING && frames++ < 1000) {
        round_frame();
        EXPECT_EQ(p2.pieces_dealt, dealt);
    }
    ASSERT_EQ(self->state, ITEM_FINISHED);
    for (int n = 0; n < 3; n++) round_frame();
    EXPECT_EQ(p2.pieces_dealt, dealt + 1);
    EXPECT_FALSE(p2.flags & (PF_ITEM_RESUME | PF_ITEM_WAIT | PF_HOLD));
}

TEST_F(ItemProtocol, AnAttackOnAPlayerRunningASelfItemWaitsForIt)
{
    ItemEffectRecord *self = start(8, p2);
    round_frame();
    ItemEffectRecord *attack = start(2, p1);
    while (self->state == ITEM_RUNNING) {
        EXPECT_EQ(attack->step, 0);
        EXPECT_EQ(p1.busy_item, 0);
        round_frame();
    }
    EXPECT_EQ(p1.busy_item, 2);
}

// With the opponent's view item running the self item waits for it; then it
// breaks the falling piece and holds its user once the piece is gone.
TEST_F(ItemProtocol, ASelfItemAfterAViewItemWaitsForThePieceToGo)
{
    p2.flags &= ~PF_HOLD;
    p2.busy_item = 16;
    ItemEffectRecord *self = start(5, p1);
    p1.flags &= ~PF_HOLD;
    p1.sub_state = STEP_FALLING;
    p1.active_piece = KIND_T;
    p1.x = 4;
    p1.y = 18u << 16;
    for (int n = 0; n < 3; n++) round_frame();
    EXPECT_TRUE(p1.flags & PF_ITEM_WAIT);
    EXPECT_EQ(self->work.self.wait_marker, 1);
    p2.busy_item = 0;
    round_frame();
    EXPECT_EQ(self->step, 2);
    EXPECT_EQ(p1.flags & (PF_BREAK_NOW | PF_HOLD), PF_BREAK_NOW);
    round_frame();
    EXPECT_EQ(p1.sub_state, STEP_PRE_SPAWN);
    EXPECT_TRUE(p1.flags & PF_HOLD);
    EXPECT_EQ(self->step, 3);
}

} // namespace
