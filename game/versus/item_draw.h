#pragma once
// What the item effects draw over a field: outlines and shaded quads placed in
// the field's own space and carried to the screen by its field matrix. Each
// packet has a copy per display buffer; the current buffer's copy is linked.
#include "game/present/packets.h"
#include "quon/libgte/gte.h"

#include <cstdint>

struct PlayerRecord;

struct Polyline3Record {
    PacketHeader head;
    uint32_t code, xy0, xy1, xy2, end;
};

// A rectangle's outline as two three-point lines.
struct OutlinePackets {
    Polyline3Record line[2][2]; // [display buffer][line]
};

struct ShadedQuadPackets {
    GouraudQuadRecord quad[2]; // one per display buffer
};

// Corners in field space: x0..x1 across, y0..y1 up, at depth z.
struct FieldRect {
    int16_t x0, y0, x1, y1, z;
};

void init_outline(OutlinePackets *outline, uint32_t rgb0, uint32_t rgb1);
// Shaded top to bottom (top pair, bottom pair) or left to right, optionally semi-transparent.
void init_shaded_quad(ShadedQuadPackets *quad, uint32_t top, uint32_t bottom, bool semi);
void init_shaded_strip(ShadedQuadPackets *quad, uint32_t left, uint32_t right, bool semi);

// Loads the four corners of the rectangle into the geometry scratch area,
// top-left, top-right, bottom-left, bottom-right.
void set_field_quad_corners(const FieldRect &rect);
// Any four corners, in the same order.
void set_field_quad_points(const ShortVector (&corners)[4]);
// Transforms the scratch corners with the player's field matrix and links the
// packet at the entry of its last corner's depth.
void draw_field_quad(PlayerRecord *player, GouraudQuadRecord *packet);
// The current buffer's copy of the quad over the rectangle.
void draw_field_rect(PlayerRecord *player, ShadedQuadPackets *quad, const FieldRect &rect);
// The outline around the rectangle: corners 0, 1, 2 and then 2, 3, 0.
void draw_field_outline(PlayerRecord *player, OutlinePackets *outline, const FieldRect &rect);
