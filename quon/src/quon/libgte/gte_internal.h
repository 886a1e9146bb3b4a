#pragma once
// The engine's private register file and the limiters every operation shares.

#include "quon/libgte/gte.h"

#include <bit>
#include <cstddef>

struct ScreenPoint {
    int16_t x, y;
};

// Laid out exactly as the 216-byte state block (GeometryStateBlock), so that saving is one copy.
struct GeometryRegisters {
    ShortVector v[3];
    uint32_t rgbc;
    uint16_t otz;
    int16_t ir[4]; // IR0..IR3
    ScreenPoint sxy[3];
    ScreenPoint sxyp;
    uint16_t sz[4];
    uint16_t unused; // always 0: the block carries 0 here
    int32_t mac[4];  // MAC0..MAC3
    uint32_t rgb[3];
    uint32_t res1;
    TransformMatrix rotation;     // R11..R33, pad, TRX..TRZ
    TransformMatrix light;        // L11..L33, pad, RBK..BBK
    TransformMatrix light_colour; // LR1..LB3, pad, RFC..BFC
    int32_t ofx, ofy;
    uint16_t h;
    int16_t dqa;
    int32_t dqb;
    int16_t zsf3, zsf4;
    uint32_t flag;
};

static_assert(std::endian::native == std::endian::little, "the state block is little-endian");
static_assert(sizeof(GeometryRegisters) == GEOMETRY_STATE_SIZE);
static_assert(offsetof(GeometryRegisters, v) == 0x00 && offsetof(GeometryRegisters, rgbc) == 0x18);
static_assert(offsetof(GeometryRegisters, otz) == 0x1C && offsetof(GeometryRegisters, ir) == 0x1E);
static_assert(offsetof(GeometryRegisters, sxy) == 0x26 && offsetof(GeometryRegisters, sxyp) == 0x32);
static_assert(offsetof(GeometryRegisters, sz) == 0x36 && offsetof(GeometryRegisters, unused) == 0x3E);
static_assert(offsetof(GeometryRegisters, mac) == 0x40 && offsetof(GeometryRegisters, rgb) == 0x50);
static_assert(offsetof(GeometryRegisters, res1) == 0x5C && offsetof(GeometryRegisters, rotation) == 0x60);
static_assert(offsetof(GeometryRegisters, light) == 0x80 && offsetof(GeometryRegisters, light_colour) == 0xA0);
static_assert(offsetof(GeometryRegisters, ofx) == 0xC0 && offsetof(GeometryRegisters, ofy) == 0xC4);
static_assert(offsetof(GeometryRegisters, h) == 0xC8 && offsetof(GeometryRegisters, dqa) == 0xCA);
static_assert(offsetof(GeometryRegisters, dqb) == 0xCC && offsetof(GeometryRegisters, zsf3) == 0xD0);
static_assert(offsetof(GeometryRegisters, zsf4) == 0xD2 && offsetof(GeometryRegisters, flag) == 0xD4);

extern GeometryRegisters g_gte;

inline int GteSf(uint32_t command)
{
    return (command >> 19) & 1;
}
inline int GteLm(uint32_t command)
{
    return (command >> 10) & 1;
}

// Left shifts go through unsigned so that negative values wrap instead of being undefined.
inline int32_t GteShl(int32_t value, int count)
{
    return (int32_t)((uint32_t)value << count);
}

// The 44-bit test of a row's 64-bit sum (row 0..2).
inline void GteTestMac(int row, int64_t sum)
{
    if (sum >= (int64_t(1) << 43))
        g_gte.flag |= FLAG_MAC1_POSITIVE >> row;
    else if (sum < -(int64_t(1) << 43))
        g_gte.flag |= FLAG_MAC1_NEGATIVE >> row;
}

inline int32_t GteShiftSum(int64_t sum, int sf)
{
    return (int32_t)(sf ? sum >> 12 : sum);
}

inline int16_t GteSaturateIR(int row, int32_t value, int lm)
{
    int32_t lower = lm ? 0 : -0x8000;
    if (value < lower || value > 0x7FFF) {
        g_gte.flag |= FLAG_IR1_SATURATED >> row;
        return (int16_t)(value < lower ? lower : 0x7FFF);
    }
    return (int16_t)value;
}

inline void GteIRFromMac(int lm)
{
    for (int i = 0; i < 3; i++) g_gte.ir[i + 1] = GteSaturateIR(i, g_gte.mac[i + 1], lm);
}

inline uint32_t GteColourComponent(int row, int32_t mac)
{
    int32_t c = mac >> 4;
    if (c < 0 || c > 255) {
        g_gte.flag |= FLAG_COLOUR_R >> row;
        return c < 0 ? 0u : 255u;
    }
    return (uint32_t)c;
}

// Colour FIFO push from MAC1-3 with RGBC's code byte.
inline void GtePushColour()
{
    uint32_t r = GteColourComponent(0, g_gte.mac[1]);
    uint32_t g = GteColourComponent(1, g_gte.mac[2]);
    uint32_t b = GteColourComponent(2, g_gte.mac[3]);
    g_gte.rgb[0] = g_gte.rgb[1];
    g_gte.rgb[1] = g_gte.rgb[2];
    g_gte.rgb[2] = r | g << 8 | b << 16 | (g_gte.rgbc & 0xFF000000u);
}

inline uint32_t GteFinishFlag()
{
    if (g_gte.flag & FLAG_SUMMARISED) g_gte.flag |= FLAG_SUMMARY;
    return g_gte.flag;
}

inline uint32_t GtePackPoint(ScreenPoint p)
{
    return (uint16_t)p.x | (uint32_t)(uint16_t)p.y << 16;
}
inline ScreenPoint GteUnpackPoint(uint32_t xy)
{
    return ScreenPoint{(int16_t)xy, (int16_t)(xy >> 16)};
}

// Copies x, y and z; the register's pad stays.
inline void GteLoadVector(int index, const ShortVector *v)
{
    g_gte.v[index].x = v->x;
    g_gte.v[index].y = v->y;
    g_gte.v[index].z = v->z;
}

// Element k (0..8) of a matrix in row-major order.
inline int16_t &GteElement(TransformMatrix &m, int k)
{
    return m.m[k / 3][k % 3];
}

inline uint32_t GteColourByte(uint32_t word, int k)
{
    return (word >> (8 * k)) & 0xFFu;
}

// Moves the colour from start values P1-P3 toward the far colour by IR0, then saturates
// IR1-3 and pushes the colour.
void GteFarColourBody(const int64_t start[3], int sf, int lm);
