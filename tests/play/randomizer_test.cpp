/*
 * Pins down the piece randomizer: the raw number generator, the choice of the first piece, the
 * history that rejects repeats, and the demo list that can replace a drawn piece. Each draw % 7
 * gives a type, and the piece code is that type plus 2. The seed and history live in the player
 * record and advance with every deal, so the tests compare them as well as the piece, which also
 * checks how many draws were used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/play/randomizer.h"
#include "tests/play/harness.h"

namespace {

class RandomizerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        harness_reset(h);
    }
    Harness h;
    PlayerRecord &p = PlayerRecords[0];
};

// Indexed by draw type 0..6, which is the piece code minus 2. The order matters: KIND_J is code 5
// and so letter 3.
const char Letters[] = "IZSJLOT";

TEST_F(RandomizerTest, GeneratorStepAndStoreFlag)
{
    uint32_t seed = 0;
    EXPECT_EQ(next_piece_random(&seed, 0), 12u);
    // With a store flag of 0 the value is returned but the seed is not advanced, which is why the
    // next call gives 12 again.
    EXPECT_EQ(seed, 0u);
    EXPECT_EQ(next_piece_random(&seed, 1), 12u);
    EXPECT_EQ(next_piece_random(&seed, 1), 30469u);
    EXPECT_EQ(next_piece_random(&seed, 1), 16649u);
    EXPECT_EQ(seed, 2802067423u);
}

TEST_F(RandomizerTest, SeedZeroGivesJFirstAndRejectsItsRepeat)
{
    deal_first_piece(&p, 0);
    EXPECT_EQ(p.next_piece, KIND_J);
    // Three draws were used, the same ones as in the test above. 12 % 7 and 30469 % 7 are both 5,
    // an O, which may not come first; 16649 % 7 is 3, the J.
    EXPECT_EQ(p.seed, 2802067423u);
    const uint8_t history[8] = {3, 1, 1, 1, 2, 2, 2, 2};
    EXPECT_EQ(0, memcmp(p.history, history, 8));
    // Steps a copy, so the record is untouched. 6471 % 7 is 3, a J that the history rejects; the
    // second draw is a spare one between candidates, and 1991 % 7 is 3 again.
    uint32_t s = p.seed;
    EXPECT_EQ(next_piece_random(&s, 1), 6471u);
    EXPECT_EQ(next_piece_random(&s, 1), 27301u);
    EXPECT_EQ(next_piece_random(&s, 1), 1991u);
}

// The first piece and fifteen spawns from a few game seeds.
TEST_F(RandomizerTest, DealtSequences)
{
    struct Case {
        uint16_t global_seed;
        const char *sequence;
        uint32_t seed_after;
    };
    const Case cases[] = {
        {0, "JILSIJZLOTIZJOST", 654858422u},
        {1, "LSIOZJLIOTZJILSJ", 1627576247u},
        {0xFFFF, "IOJSZTILISTZJOIS", 2650507471u},
    };
    for (const Case &c : cases) {
        deal_first_piece(&p, c.global_seed);
        std::string dealt(1, Letters[p.next_piece - 2]);
        for (int i = 0; i < 15; i++) {
            deal_next_piece(&p);
            dealt += Letters[p.next_piece - 2];
        }
        EXPECT_EQ(dealt, c.sequence) << c.global_seed;
        EXPECT_EQ(p.seed, c.seed_after) << c.global_seed;
    }
}

TEST_F(RandomizerTest, FirstPieceIsNeverZSOrO)
{
    // The step of 97 samples 676 of the 65536 seeds.
    for (uint32_t seed = 0; seed < 0x10000; seed += 97) {
        deal_first_piece(&p, uint16_t(seed));
        EXPECT_TRUE(p.next_piece == KIND_I || p.next_piece == KIND_J || p.next_piece == KIND_L ||
                    p.next_piece == KIND_T)
            << seed;
    }
}

// Finds a seed whose next draws have the given types.
uint32_t seed_drawing(std::initializer_list<int> types)
{
    // Tries seeds upwards from 1 and has no upper limit, so the list must be one that some seed
    // can meet. A negative type accepts any draw but still uses one up, which keeps later types in
    // step.
    for (uint32_t seed = 1;; seed++) {
        uint32_t s = seed;
        bool ok = true;
        for (int t : types)
            if (t >= 0 && int(next_piece_random(&s, 1) % 7) != t) {
                ok = false;
                break;
            } else if (t < 0) {
                next_piece_random(&s, 1);
            }
        if (ok) return seed;
    }
}

TEST_F(RandomizerTest, MatchOnlyWithTheFifthEntryIsAccepted)
{
    // Type 4 stands at index 4, just past the four entries that are compared, so the first draw is
    // taken. It is then put in front and the last 6 falls off the end.
    const uint8_t history[8] = {0, 1, 2, 3, 4, 5, 6, 6};
    memcpy(p.history, history, 8);
    p.seed = seed_drawing({4});
    uint32_t start = p.seed;
    deal_next_piece(&p);
    EXPECT_EQ(p.next_piece, KIND_L);
    next_piece_random(&start, 1);
    EXPECT_EQ(p.seed, start); // one step only
    const uint8_t shifted[8] = {4, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, memcmp(p.history, shifted, 8));
}

TEST_F(RandomizerTest, FourthCandidateIsDealtEvenWhenItRepeats)
{
    const uint8_t history[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    memcpy(p.history, history, 8);
    // Candidates at draws 1, 3 and 5 and the last at 6 are all I.
    p.seed = seed_drawing({0, -1, 0, -1, 0, 0});
    deal_next_piece(&p);
    EXPECT_EQ(p.next_piece, KIND_I);
    EXPECT_EQ(p.history[0], 0);
    EXPECT_EQ(p.history[4], 0);
    EXPECT_EQ(p.history[5], 1);
}

TEST_F(RandomizerTest, DemoListReplacesThePieceButTheDrawAdvances)
{
    const uint8_t demo[] = {KIND_O, KIND_O, KIND_S, 0x0C, KIND_T};
    PlayWords.demo_pieces = demo;
    PlayWords.demo_pieces_size = sizeof demo;
    *PlayWords.game_flags = GF_DEMO_PIECES;
    // A second record with the same seed deals without the demo flag and shows what the randomizer
    // would have drawn.
    PlayerRecord plain{};
    deal_first_piece(&p, 7);
    deal_first_piece(&plain, 7);
    for (int i = 1; i <= 6; i++) {
        // The count of dealt pieces is the index into the demo list, so it is set by hand before
        // each deal.
        p.pieces_dealt = plain.pieces_dealt = uint16_t(i);
        *PlayWords.game_flags = 0;
        deal_next_piece(&plain);
        *PlayWords.game_flags = GF_DEMO_PIECES;
        deal_next_piece(&p);
        EXPECT_EQ(p.seed, plain.seed);
        // The history records the drawn piece, not the demo piece, so both records stay equal even
        // when the pieces differ.
        EXPECT_EQ(0, memcmp(p.history, plain.history, 8));
        // Index 3 holds no real kind and index 5 is past the list: the drawn piece stays.
        PieceCode want = (i == 3 || i >= 5) ? plain.next_piece : PieceCode(demo[i]);
        EXPECT_EQ(p.next_piece, want) << i;
    }
}

TEST_F(RandomizerTest, StartUsesTheGlobalSeed)
{
    *PlayWords.global_seed = 1;
    start_player_game(&p);
    EXPECT_EQ(p.next_piece, KIND_L);
    EXPECT_EQ(p.seed, 2516284547u);
}

} // namespace
