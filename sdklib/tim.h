#pragma once
// The TIM image reader. Every length is checked against the bytes the caller says
// it holds, so a header that claims more than its file is refused.
#include "quon/libgpu/packet.h"

#include <cstdint>

constexpr uint64_t TIM_HAS_CLUT = 0x8;

struct TimInfo {
    uint64_t flags; // bits 0-2 pixel mode, bit 3 colour table present
    RECT *clutRect;
    const void *clutPixels;
    RECT *imageRect;
    const void *imagePixels;
};

// The TIM's length in 32-bit words, or -1 (with a message) for data that is no
// TIM or does not fit in `size` bytes.
int32_t get_tim_addr(const void *tim, uint64_t size, TimInfo *info);
int SetTimCursor(const void *address, uint64_t size);
// Null at the end of the data or at anything that is no TIM; the cursor stays.
TimInfo *ReadNextTim(TimInfo *info);
