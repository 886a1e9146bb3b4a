#pragma once
// The per-item part of an item effect record: what each handler keeps
// between frames. Self items begin with their wait marker.
#include "game/play/player.h"
#include "game/versus/item_draw.h"

#include <cstdint>

constexpr int ITEM_WORK_BYTES = 1542;

struct HalfClearWork { // items 4 and 5
    uint16_t wait_marker;
    int16_t rows;      // N
    int16_t first_row; // B
    int16_t sweep_column;
    OutlinePackets outline;
};

struct AlternateRowsWork { // item 8
    uint16_t wait_marker;
    int16_t row; // R
    int16_t frames;
    ShadedQuadPackets quad;
};

struct SelfWork { // items 6, 7 and 15
    uint16_t wait_marker;
};

struct NegativeWork { // item 2
    int16_t row;
    int16_t pass;
    int16_t height;
    int16_t full_row;
};

struct FlipWork { // item 9
    Playfield saved;
    int16_t height;
};

struct BreakWork { // item 10
    Playfield saved;
    uint8_t column[21]; // by row, 0 for none
    uint8_t chosen;
};

struct LaserWork { // item 12
    int16_t aim;   // 0..9; the field column is aim + 1
    int16_t beam_x;
    int16_t height;
    int16_t frames;
    int16_t presses[2]; // right, left
    int16_t trail_index;
    int16_t row;
    int16_t fade;
    OutlinePackets cannon;
    OutlinePackets charge;
    Polyline3Record trail[2][6];
    uint8_t trail_level[6];
    ShadedQuadPackets beam[5];
};

struct SwapWork { // item 17
    int16_t column;
    int16_t frames;
    int16_t x0, x1;
    ShadedQuadPackets band[2]; // user's field, target's field
};

struct ResizeWork { // item 18
    int16_t x, y;
    int16_t direction;
    int16_t duration;
};

struct RouletteWork { // item 19
    uint16_t kind;
    int16_t column;
    uint32_t row; // 16.16
    int8_t direction;
    int8_t side;
    uint8_t blocked;
    ShadedQuadPackets wheel;
    ShadedQuadPackets face[3];
};

union ItemWork {
    uint8_t bytes[ITEM_WORK_BYTES];
    SelfWork self;
    HalfClearWork half;
    AlternateRowsWork alternate;
    NegativeWork negative;
    FlipWork flip;
    BreakWork breaks;
    LaserWork laser;
    SwapWork swap;
    ResizeWork resize;
    RouletteWork roulette;
};
static_assert(sizeof(LaserWork) <= ITEM_WORK_BYTES && sizeof(BreakWork) <= ITEM_WORK_BYTES);
