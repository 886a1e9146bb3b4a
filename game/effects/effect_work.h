#pragma once
// What each kind of effect object keeps in its slot: its particles and the
// packets it draws, one copy of every packet per display buffer.
#include "game/present/packets.h"

#include <cstdint>

struct GouraudTriangleRecord {
    PacketHeader head;
    uint32_t c0, xy0, c1, xy1, c2, xy2;
};

struct GouraudLineRecord {
    PacketHeader head;
    uint32_t c0, xy0, c1, xy1;
};

constexpr int CUBE_FACES = 6;
constexpr int RING_SEGMENTS = 32;
constexpr int GATHER_PARTICLES = 16;
constexpr int BURST_LINES = 27;
constexpr int BURST_SPARKS = 8;
constexpr int STAR_POINTS = 32;
constexpr int FIREWORK_RAYS = 10;
constexpr int FIREWORK_LINES = 3 * FIREWORK_RAYS;
constexpr int FLASH_TRIANGLES = 8;

// Positions and speeds in 16.16 field units.
struct BlockBreakWork {
    ModelGroup<FlatQuadItem, CUBE_FACES> cube;
    TransformMatrix field;
    int32_t x, y, z;
    int32_t vx, vy, vz;
    int32_t spin;
};

struct ItemRingWork {
    GouraudTriangleRecord segment[2][RING_SEGMENTS];
    DrawModeRecord mode[2];
};

// Positions in 20.12 pixels.
struct GatherParticle {
    uint8_t state;
    int16_t size;
    int32_t x, y;
};

struct ItemGatherWork {
    GatherParticle particle[GATHER_PARTICLES];
    TexturedQuadPacket quad[2][GATHER_PARTICLES];
    DrawModeRecord mode[2];
    int16_t tx, ty;
};

// A trail line's head (its tail is where the head was) or a spark's first corner.
struct BurstParticle {
    uint8_t state;
    int16_t angle;
    int32_t speed;
    int16_t x, y;
    uint8_t r, g, b;
};

struct BurstWork {
    BurstParticle line[BURST_LINES];
    BurstParticle spark[BURST_SPARKS];
    GouraudLineRecord line_packet[2][BURST_LINES];
    TexturedQuadPacket spark_packet[2][BURST_SPARKS];
    DrawModeRecord mode[2];
};

struct ItemStarWork {
    GouraudTriangleRecord segment[2][STAR_POINTS];
    int16_t phase[STAR_POINTS];
    DrawModeRecord mode[2];
    int16_t tx, ty;
};

struct ItemSquareWork {
    TexturedQuadPacket quad[2];
    DrawModeRecord mode[2];
    int16_t tx, ty;
};

// Trail points p0 (the tip) to p3 in 20.12 pixels.
struct FireworkRay {
    int16_t angle;
    int32_t x[4], y[4];
};

struct FireworksWork {
    FireworkRay ray[FIREWORK_RAYS];
    GouraudLineRecord line[2][FIREWORK_LINES];
    GouraudTriangleRecord flash[2][FLASH_TRIANGLES];
    int16_t ring_x[FLASH_TRIANGLES], ring_y[FLASH_TRIANGLES];
    DrawModeRecord mode[2];
};

struct GradeMarkWork {
    SpriteRecord sprite[2];
    DrawModeRecord mode[2];
    uint8_t glow_spawned;
};

struct NumberPopupWork {
    GouraudQuadRecord quad[2];
    DrawModeRecord mode[2];
    int16_t darkness;
};

struct GradeFlashWork {
    TexturedQuadPacket quad[2];
    int16_t level, step, pulses;
};

union EffectWork {
    BlockBreakWork block;
    ItemRingWork ring;
    ItemGatherWork gather;
    BurstWork burst;
    ItemStarWork star;
    ItemSquareWork square;
    FireworksWork fireworks;
    GradeMarkWork mark;
    NumberPopupWork popup;
    GradeFlashWork flash;
};
