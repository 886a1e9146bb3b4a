// Headless play: drives both player records frame by frame as the game flow
// and the field drawing would, with recording fakes behind every service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/play/play_seams.h"
#include "game/play/player.h"

struct SoundCall {
    long frame;
    int effect;
    int voice;
};

struct HarnessLog {
    std::vector<SoundCall> sounds;
    std::vector<EffectSpawn> objects;
    std::vector<std::string> texts;
    std::vector<BannerQuad> banners;
    std::vector<int> released_voices;
    std::vector<int> volumes;
    std::vector<uint32_t> play_statistics;
    std::vector<uint32_t> vs_statistics;
    std::vector<int> counted_plays;
    int endings_started = 0;
    int seeds_saved = 0;
    int items_started = 0;
    int items_picked = 0;
    std::vector<int> cleared_icons;
};

struct Harness {
    HarnessLog log;
    long frame = 0;
    uint16_t held[2] = {0, 0};
    uint16_t previous[2] = {0, 0};
    // The ending runs this many frames and then asks for the top-out.
    int ending_frames = 0;
    int ending_left[2] = {0, 0};
    int rank_place = 0;
    int name_entry_frames = 0;
    int start_allowed[2] = {0, 0};
    int commands_allowed = 1;
    uint8_t region = 0;
    uint8_t name_entry_blocks[2][52] = {};
};

extern Harness *CurrentHarness;

// Zeroes both records and the shared words and installs the fakes.
void harness_reset(Harness &h);

// Both players' records ready for a single game of player 1 (the state the
// game start leaves them in).
void harness_start_single(Harness &h);

// One frame with the given held words; newly pressed words follow from the
// previous frame.
void harness_frame(Harness &h, uint16_t held1 = 0, uint16_t held2 = 0);

// Runs frames with the same held words until the predicate holds or the
// limit passes; returns the frames run.
template <typename Pred>
long harness_run_until(Harness &h, Pred done, long limit, uint16_t held1 = 0)
{
    long n = 0;
    while (!done() && n < limit) {
        harness_frame(h, held1);
        n++;
    }
    return n;
}

// Effects played since the given frame (inclusive), in order.
std::vector<int> sounds_since(const Harness &h, long frame);

// Field rows top (20) to bottom (1), columns 1..10, '.' empty, '#' occupied.
std::vector<std::string> board_rows(const PlayerRecord &p, int top = 20, int bottom = 1);

// Fills rows from a picture: the first string is the highest row given.
void set_board(PlayerRecord &p, int top_row, const std::vector<std::string> &rows);
