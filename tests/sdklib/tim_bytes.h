#pragma once
// TIM files written byte by byte for tests, and video memory read back through the
// graphics library.
#include "quon/libgpu/libgpu.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A block of w x h 16-bit units counting up from `first`; `claimed` overrides its length.
inline void put_block(std::vector<uint8_t> &b, int x, int y, int w, int h, uint16_t first, uint32_t claimed = 0)
{
    uint32_t n = 12 + 2u * w * h;
    put32(b, claimed ? claimed : n);
    put32(b, static_cast<uint16_t>(x) | static_cast<uint32_t>(y) << 16);
    put32(b, static_cast<uint16_t>(w) | static_cast<uint32_t>(h) << 16);
    for (int i = 0; i < w * h; i++) {
        uint16_t p = static_cast<uint16_t>(first + i);
        b.push_back(static_cast<uint8_t>(p));
        b.push_back(static_cast<uint8_t>(p >> 8));
    }
}

inline std::vector<uint16_t> read_back(int x, int y, int w, int h)
{
    RECT r = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
    std::vector<uint16_t> out(static_cast<size_t>(w) * h, 0xDEAD);
    StoreImage(&r, out.data());
    DrawSync(0);
    return out;
}
