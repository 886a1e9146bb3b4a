/*
 * Stores drawing registers in the global Draw for later primitives. Setters whose value applies to
 * a whole batch call Draw_FlushBuffer before changing it, so staged primitives are drawn under the
 * old state. The area start must be set before the end, because only Draw_SetAreaEnd derives the
 * drawing area.
 */
#include "platform/sdl3_gpu_renderer.h"

// Word 0x2E1 gives mode 0xE1 and dither 1.
void Draw_SetDrawMode(uint32_t word)
{
    // Staged vertices carry their own copies, so no flush.
    Draw.drawMode = static_cast<uint16_t>(word & 0x1FF);
    Draw.dither = (word >> 9) & 1;
}

// Packs two AND bytes, then two OR bytes. With mask_x and offset_x 1 and the rest 0, the result is
// 0x0008FFF7.
void Draw_SetTextureWindow(int mask_x, int mask_y, int offset_x, int offset_y)
{
    uint32_t and_x = ~(mask_x * 8) & 0xFF, and_y = ~(mask_y * 8) & 0xFF;
    uint32_t or_x = ((offset_x & mask_x) * 8) & 0xFF, or_y = ((offset_y & mask_y) * 8) & 0xFF;
    Draw.textureWindow = and_x | and_y << 8 | or_x << 16 | or_y << 24;
}

void Draw_SetAreaStart(int x, int y)
{
    Draw.areaStart[0] = x;
    Draw.areaStart[1] = y;
}

// The register is always stored, so a saved video state does not depend on a GPU being there.
void Draw_SetAreaEnd(int x, int y)
{
    Draw.areaEnd[0] = x;
    Draw.areaEnd[1] = y;
    // An end before the start keeps the previous drawing area.
    if (x < Draw.areaStart[0] || y < Draw.areaStart[1]) return;
    if (!RendererEnsurePlatform()) return;
    Draw_FlushBuffer();
    Draw.drawingArea[0] = Draw.areaStart[0];
    Draw.drawingArea[1] = Draw.areaStart[1];
    // The end is inclusive: 0 to 319 gives 320.
    Draw.drawingArea[2] = x - Draw.areaStart[0] + 1;
    Draw.drawingArea[3] = y - Draw.areaStart[1] + 1;
}

void Draw_SetOffset(int x, int y)
{
    Draw_FlushBuffer();
    // The remainder keeps its sign: 1030 becomes 6, -1 stays -1.
    Draw.offset[0] = x % 1024;
    Draw.offset[1] = y % 512;
}

void Draw_SetMaskMode(int, int) {}

static bool DitherEffective(void)
{
    return Draw.dither && Draw.ditherDisabled != 1;
}

int Draw_SetDitherDisabled(int value)
{
    if (value != 0 && value != 1) return -1;
    if (value == Draw.ditherDisabled) return 0;
    bool after = Draw.dither && value != 1;
    // Flushes only if effective dithering changes.
    if (DitherEffective() != after) Draw_FlushBuffer();
    Draw.ditherDisabled = value;
    return 0;
}

int Draw_GetDitherDisabled(void)
{
    return Draw.ditherDisabled;
}

int Draw_SetHorizontalScale(int first, int second)
{
    // A zero factor is refused and both old factors stay.
    if (first == 0 || second == 0) return -1;
    if (first != Draw.horizontalFactor[0] || second != Draw.horizontalFactor[1]) {
        Draw_FlushBuffer();
        Draw.horizontalFactor[0] = first;
        Draw.horizontalFactor[1] = second;
    }
    return 0;
}
