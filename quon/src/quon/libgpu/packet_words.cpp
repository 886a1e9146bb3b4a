/*
 * Packs coordinates and flags into the bit fields of GPU command words, without keeping any state.
 * Area coordinates are clamped to video memory, while other fields are masked to their width.
 */
#include "quon/libgpu/packet.h"

uint16_t MakeTexturePageWord(int mode, int rate, int x, int y)
{
    // Mode 1, rate 0, x 640, y 256 gives 0x80 + 0x0A + 0x10 = 0x9A.
    return static_cast<uint16_t>((mode & 3) << 7 | (rate & 3) << 5 | ((x >> 6) & 0xF) | ((y >> 4) & 0x10) |
                                 (y & 0x200) << 2);
}

uint16_t MakeClutWord(int x, int y)
{
    return static_cast<uint16_t>((y << 6) + ((x >> 4) & 0x3F));
}

uint32_t MakeDrawModeWord(int dfe, int dtd, int tpage)
{
    // The mask 0x9FF leaves out bits 9 and 10, which dtd and dfe supply.
    return 0xE1000000u + ((dfe != 0) << 10) + ((dtd != 0) << 9) + (static_cast<uint32_t>(tpage) & 0x9FFu);
}

// The negated size makes 0 and 256 "no window" and 8 the finest mask.
uint32_t MakeTextureWindowWord(const RECT *window)
{
    if (!window) return 0;
    // Width 64 gives -64 >> 3 = -8, masked to 24.
    uint32_t mask_x = (static_cast<int16_t>(-window->w) >> 3) & 0x1F;
    uint32_t mask_y = (static_cast<int16_t>(-window->h) >> 3) & 0x1F;
    uint32_t ofs_x = (window->x >> 3) & 0x1F;
    uint32_t ofs_y = (window->y >> 3) & 0x1F;
    return 0xE2000000u | mask_x | mask_y << 5 | ofs_x << 10 | ofs_y << 15;
}

static uint32_t ClampCoordinate(int value, int limit)
{
    int16_t v = static_cast<int16_t>(value);
    if (v < 0) return 0;
    return static_cast<uint32_t>(v >= limit ? limit - 1 : v);
}

uint32_t MakeAreaStartWord(int x, int y)
{
    return 0xE3000000u | ClampCoordinate(x, GPU_VRAM_WIDTH) | ClampCoordinate(y, GPU_VRAM_HEIGHT) << 10;
}

uint32_t MakeAreaEndWord(int x, int y)
{
    return 0xE4000000u | ClampCoordinate(x, GPU_VRAM_WIDTH) | ClampCoordinate(y, GPU_VRAM_HEIGHT) << 10;
}

uint32_t MakeDrawOffsetWord(int x, int y)
{
    // Offsets are 11-bit two's complement, so -1 becomes 0x7FF.
    return 0xE5000000u | (static_cast<uint32_t>(x) & 0x7FF) | (static_cast<uint32_t>(y) & 0x7FF) << 11;
}
