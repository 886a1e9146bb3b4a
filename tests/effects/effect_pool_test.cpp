// The pool: allocation order, the full pool, release order and timing, and
// slots whose bytes no handler may act on.
#include "tests/effects/effect_fixture.h"

// Checks the pool as a stack of free slots beside a per-frame pass over the live objects in slot
// order. alloc_object takes the top of the stack, release_object clears the slot's header and puts
// the slot back, and frame() steps the objects by their state and returns the packets they linked.
// A slot just released comes out before untouched ones, so several tests read the stack's order
// back through alloc_object.
TEST_F(EffectTest, AClearedPoolHandsOutSlotsInOrderUntilItIsFull)
{
    for (int i = 0; i < EFFECT_POOL_SIZE; i++) ASSERT_EQ(alloc_object(), &Effects.slot[i]);
    EXPECT_EQ(alloc_object(), nullptr);
    EXPECT_EQ(free_slots(), 0);
    // A release acts only on a live slot, so the mark is set by hand before this one.
    Effects.slot[37].live = 1;
    release_object(&Effects.slot[37]);
    EXPECT_EQ(alloc_object(), &Effects.slot[37]);
    EXPECT_EQ(alloc_object(), nullptr);
}

TEST_F(EffectTest, TheSlotReleasedLastIsHandedOutFirst)
{
    EffectObject *a = spawn(EFFECT_BRAVO), *b = spawn(EFFECT_BRAVO), *c = spawn(EFFECT_BRAVO);
    release_object(a);
    release_object(c);
    EXPECT_EQ(alloc_object(), c);
    EXPECT_EQ(alloc_object(), a);
    EXPECT_EQ(alloc_object(), &Effects.slot[3]);
    EXPECT_NE(b, nullptr);
}

TEST_F(EffectTest, AReleaseClearsTheHeaderAndKeepsTheKindsFields)
{
    EffectObject *o = spawn(EFFECT_ITEM_SQUARE, 9);
    o->state = EFFECT_RELEASE;
    o->phase = o->aux = 3;
    o->val_a = 55;
    o->pos_x = 12;
    release_object(o);
    EXPECT_EQ(o->live | o->kind | o->param | o->state | o->phase | o->aux, 0);
    EXPECT_EQ(o->val_a, 55);
    EXPECT_EQ(o->pos_x, 12);
}

TEST_F(EffectTest, ASecondReleaseOfASlotChangesNothing)
{
    EffectObject *a = spawn(EFFECT_BRAVO);
    spawn(EFFECT_BRAVO);
    release_object(a);
    release_object(a);
    EXPECT_EQ(free_slots(), EFFECT_POOL_SIZE - 1);
    EXPECT_EQ(alloc_object(), a);
    // A doubled entry would hand out slot 0 again; instead the order goes on from slot 2, slot 1
    // being still in use.
    for (int i = 2; i < EFFECT_POOL_SIZE; i++) ASSERT_EQ(alloc_object(), &Effects.slot[i]);
    EXPECT_EQ(alloc_object(), nullptr);
}

TEST_F(EffectTest, AReleaseIntoAFullStackIsRefused)
{
    // The slot is marked live so that the full stack, not a dead slot, is the reason for the
    // refusal.
    Effects.slot[4].live = 1;
    release_object(&Effects.slot[4]);
    EXPECT_EQ(free_slots(), EFFECT_POOL_SIZE);
    EXPECT_EQ(Effects.top, 0);
    EXPECT_EQ(alloc_object(), &Effects.slot[0]);
}

TEST_F(EffectTest, AKindPastTheTableIsSkipped)
{
    for (uint8_t kind : {uint8_t(EFFECT_KINDS), uint8_t(200), uint8_t(255)}) {
        EffectObject *o = spawn(kind);
        std::vector<LinkedPacket> linked = frame();
        EXPECT_TRUE(linked.empty());
        EXPECT_EQ(o->live, 1);
        EXPECT_EQ(o->state, EFFECT_START);
    }
}

TEST_F(EffectTest, AnEffectEndingInFrameNDrawsNothingInTheNextTwoAndIsFreeAfterThem)
{
    EffectObject *o = spawn(EFFECT_ITEM_SQUARE, 0);
    o->val_a = 55;
    int frames = 0;
    // The first frame starts the effect and links nothing; the next 44 link two packets each, 45
    // in all. The bound of 100 turns an effect that does not end into a failed check instead of a
    // hang.
    while (o->state != EFFECT_ENDING && frames < 100) {
        EXPECT_EQ(frames == 0 ? 0 : 2, linked_from(frame(), o)) << "frame " << frames;
        frames++;
    }
    EXPECT_EQ(frames, 1 + 44);
    EXPECT_EQ(linked_from(frame(), o), 0);
    EXPECT_EQ(o->state, EFFECT_RELEASE);
    EXPECT_EQ(free_slots(), EFFECT_POOL_SIZE - 1);
    EXPECT_EQ(linked_from(frame(), o), 0);
    EXPECT_EQ(o->live, 0);
    EXPECT_EQ(free_slots(), EFFECT_POOL_SIZE);
    EXPECT_EQ(alloc_object(), o);
}

TEST_F(EffectTest, AnObjectMadeDuringThePassStartsInItOnlyFromALaterSlot)
{
    set_flags(0x200);
    // The mark makes its flash in the second frame. From slot 0 it lands in slot 1, which the pass
    // has yet to reach, so it starts at once. In the second half it takes the freed slot 0,
    // already passed, and stays in EFFECT_START.
    EffectObject *mark = spawn(EFFECT_GRADE_MARK, 3);
    mark->val_d = 0x200;
    frame();
    frame();
    EffectObject *glow = &Effects.slot[1];
    EXPECT_EQ(glow->kind, EFFECT_GRADE_FLASH);
    EXPECT_EQ(glow->state, EFFECT_RUNNING);

    clear_effect_pool();
    EffectObject *early = spawn(EFFECT_ITEM_SQUARE);
    mark = spawn(EFFECT_GRADE_MARK, 3);
    mark->val_d = 0x200;
    early->state = EFFECT_RELEASE;
    frame();
    frame();
    EXPECT_EQ(early->kind, EFFECT_GRADE_FLASH);
    EXPECT_EQ(early->state, EFFECT_START);
    EXPECT_EQ(mark->state, EFFECT_RUNNING);
}

TEST_F(EffectTest, AClearDropsEveryLiveObjectWithoutRunningIt)
{
    for (int i = 0; i < 10; i++) spawn(EFFECT_BURST);
    frame();
    clear_effect_pool();
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(free_slots(), EFFECT_POOL_SIZE);
    EXPECT_EQ(alloc_object(), &Effects.slot[0]);
}
