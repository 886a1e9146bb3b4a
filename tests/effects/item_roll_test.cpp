// The weighted item roll: the play time's row of item weights, one draw of the shared
// generator, and the first running sum that reaches the draw.
#include "game/effects/effect_kinds.h"
#include "game/play/player.h"
#include "quon/kernel/rand.h"

#include <gtest/gtest.h>

namespace {

// From seed 0 the generator gives 0, 21468 and 9988: 0, 48 and 88 after the modulo.
// From seed 277 it gives 11155, 175 after the modulo, past every sum of the first 17.
TEST(WeightedItemRoll, TheDrawFindsTheFirstRunningSumOfThePlayTimesRow)
{
    struct Case {
        uint32_t seed;
        uint32_t play_time;
        int index[3];
    } cases[] = {
        {0, 0, {0, 3, 6}},     {0, 1800, {0, 3, 6}},  {0, 12599, {0, 3, 6}}, {0, 12600, {0, 3, 7}},
        {0, 16199, {0, 3, 7}}, {0, 16200, {0, 4, 8}}, {0, 18000, {0, 4, 8}}, {0, 0xFFFFFFFFu, {0, 4, 8}},
    };
    for (const Case &c : cases) {
        PlayerRecord p = {};
        p.play_time = c.play_time;
        Quon_RandSeedSet(c.seed);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(weighted_item_roll(&p), c.index[i]) << "play time " << c.play_time << ", roll " << i;
    }
}

TEST(WeightedItemRoll, ADrawPastTheFirstSeventeenSumsGivesTheLastIndex)
{
    for (uint32_t play_time : {0u, 12600u, 16200u}) {
        PlayerRecord p = {};
        p.play_time = play_time;
        Quon_RandSeedSet(277);
        EXPECT_EQ(weighted_item_roll(&p), 17) << "play time " << play_time;
    }
}

TEST(WeightedItemRoll, EachRollTakesOneValueOfTheSharedSequence)
{
    PlayerRecord p = {};
    Quon_RandSeedSet(0);
    weighted_item_roll(&p);
    weighted_item_roll(&p);
    EXPECT_EQ(Quon_Rand(), 9988);
}

} // namespace
