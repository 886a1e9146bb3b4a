// Two player records in a versus round with the real item routines behind the
// play rules, a scripted random source and a display being built, so the
// items' drawing runs as well.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/versus/items.h"
#include "tests/play/harness.h"

// The values the versus game's random draws take, in order; when they run out
// every further draw gives `after`.
struct RandomScript {
    std::deque<int> values;
    int after = 0;
    long draws = 0;
};
extern RandomScript Script;

struct ScaledSound {
    int effect, percent, fine;
};

class VersusTest : public testing::Test {
  public:
    Harness h;
    PlayerRecord &p1 = PlayerRecords[0];
    PlayerRecord &p2 = PlayerRecords[1];
    std::vector<ScaledSound> scaled;

    void SetUp() override;
    void TearDown() override;

    uint32_t &game_flags()
    {
        return *PlayWords.game_flags_shadow;
    }
    // Both players in a game, between pieces, held there; the round's flags set.
    void idle_players();
    // One frame of a round: player 1, player 2, then the item effects; the
    // other display buffer is built next.
    void round_frame(uint16_t held1 = 0, uint16_t held2 = 0);
    ItemEffectRecord *start(int id, PlayerRecord &user);
    // Round frames until the handler finishes the record, counting the frame
    // in which it does; -1 when it has not after `limit` frames.
    int run_until_finished(const ItemEffectRecord *record, int limit = 3000);
    // Effects requested from the given frame on.
    std::vector<int> sounds_from(long frame) const
    {
        return sounds_since(h, frame);
    }
};

// Rows top to bottom, columns 1..10: '.' empty, the kind digit otherwise, '*'
// for a cell with the item mark.
std::vector<std::string> kinds(const PlayerRecord &p, int top, int bottom);
// Fills rows top to bottom from kind digits ('.' empty); the rows below stay.
void put_rows(PlayerRecord &p, int top, const std::vector<std::string> &rows);
// A field with `height` rows, each with one gap at its row number's column.
void fill_stack(PlayerRecord &p, int height);
