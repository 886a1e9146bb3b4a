#pragma once
// Shared set-up for the geometry engine's tests: a known register state and
// whole-state snapshots for comparing two ways of doing the same work.

#include "quon/libgte/gte.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

using GeometryState = std::array<uint8_t, GEOMETRY_STATE_SIZE>;

inline GeometryState SaveState()
{
    GeometryState s{};
    SaveGeometryState(s.data());
    return s;
}

inline void LoadState(const GeometryState &s)
{
    LoadGeometryState(s.data());
}

inline TransformMatrix IdentityMatrix()
{
    TransformMatrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
    return m;
}

// Every register zero, then the defaults, an identity rotation and no translation.
inline void ResetEngine()
{
    LoadState(GeometryState{});
    InitGeometry();
    TransformMatrix identity = IdentityMatrix();
    SetRotationMatrix(&identity);
}

// Random bytes for every register (the word at 0x3E is ignored on load anyway).
inline GeometryState RandomState(std::mt19937 &rng)
{
    GeometryState s{};
    for (auto &b : s) b = (uint8_t)rng();
    return s;
}

inline uint32_t Flag()
{
    return ReadGeometryControlRegister(31);
}
inline uint32_t Data(uint32_t n)
{
    return ReadGeometryDataRegister(n);
}
inline int16_t Low(uint32_t xy)
{
    return (int16_t)xy;
}
inline int16_t High(uint32_t xy)
{
    return (int16_t)(xy >> 16);
}
inline uint32_t Point(int x, int y)
{
    return (uint16_t)x | (uint32_t)(uint16_t)y << 16;
}

inline std::string CaptureStderr(void (*body)())
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// Byte offsets of the state block.
enum : size_t {
    AT_V0 = 0x00,
    AT_RGBC = 0x18,
    AT_OTZ = 0x1C,
    AT_IR0 = 0x1E,
    AT_SXY0 = 0x26,
    AT_SXYP = 0x32,
    AT_SZ0 = 0x36,
    AT_MAC0 = 0x40,
    AT_RGB0 = 0x50,
    AT_RES1 = 0x5C,
    AT_ROTATION = 0x60,
    AT_LIGHT = 0x80,
    AT_LIGHT_COLOUR = 0xA0,
    AT_OFX = 0xC0,
    AT_H = 0xC8,
    AT_DQA = 0xCA,
    AT_DQB = 0xCC,
    AT_ZSF3 = 0xD0,
    AT_FLAG = 0xD4,
};

template <typename T>
T StateField(const GeometryState &s, size_t at)
{
    T v;
    std::memcpy(&v, s.data() + at, sizeof v);
    return v;
}
