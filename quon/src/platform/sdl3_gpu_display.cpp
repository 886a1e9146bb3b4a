/*
 * Applies the display commands to the shared display registers and keeps the canvas slots matched
 * to the buffers being shown. A new start position takes or reuses a slot, and a new mode sets the
 * size, the 24-bit flag and the frame rate that pacing follows. The cached 24-bit picture is
 * marked invalid whenever its position, size or format changes.
 */
#include "platform/sdl3_gpu_display.h"

#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_gpu_renderer.h"
#include "quon/libgpu/libgpu.h"
#include "quon/log/log.h"

#include <algorithm>
#include <cstring>

void Draw_ResetDisplay(void) {}

void Draw_SetDisplayEnable(int enabled)
{
    VideoDisplay.displayEnabled = enabled != 0;
    if (enabled) AutoSizeWindow();
}

// The slot a new display start takes: the first free one, else the one not shown now.
static int CanvasSlotFor(int x, int y)
{
    CanvasSet &c = VideoCanvases;
    // A slot that already has this origin comes back as -1 - i, so 0 and 1 become -1 and -2 and
    // cannot be mistaken for a slot to fill.
    for (int i = 0; i < c.count; i++)
        if (c.entries[i].origin[0] == x && c.entries[i].origin[1] == y) return -1 - i;
    if (c.count < 2) return c.count++;
    return c.current == 0 ? 1 : 0;
}

void Draw_SetDisplayStart(int x, int y)
{
    if (x != VideoDisplay.displayStart[0] || y != VideoDisplay.displayStart[1]) VideoDisplay.rgb24Valid = 0;
    VideoDisplay.displayStart[0] = x;
    VideoDisplay.displayStart[1] = y;
    // Queued drawing goes out while the slots still describe the earlier buffers.
    Draw_FlushBuffer();
    int slot = CanvasSlotFor(x, y);
    if (slot < 0) {
        VideoCanvases.current = -1 - slot;
        return;
    }
    CanvasEntry &entry = VideoCanvases.entries[slot];
    entry.origin[0] = x;
    entry.origin[1] = y;
    VideoCanvases.current = slot;
    // Resolving goes by the marker, not the new origin, so the old picture still lands where it
    // was drawn; only then is the marker unset.
    ResolveCanvas(slot);
    entry.dirty[0] = entry.dirty[1] = entry.dirty[2] = entry.dirty[3] = 0;
    entry.marker[0] = entry.marker[1] = CANVAS_MARKER_UNSET;
}

void Draw_SetHorizontalRange(int x1, int x2)
{
    VideoDisplay.rangeWidth = (x2 - x1) / 10;
    AutoSizeWindow();
}

void Draw_SetVerticalRange(int, int) {}

DisplayModeDecode DecodeDisplayMode(uint32_t word)
{
    static const int32_t k_widths[4] = {256, 320, 512, 640};
    DisplayModeDecode d;
    // Bit 6 overrides the two width bits. The word 0x0D, for example, gives 320 x 480 with the PAL
    // flag.
    d.width = word & 0x40 ? 384 : k_widths[word & 3];
    d.height = word & 0x04 ? 480 : 240;
    d.rgb24 = (word >> 4) & 1;
    d.pal = (word >> 3) & 1;
    d.reverse = (word >> 7) & 1;
    return d;
}

static void SetFrameRate(double rate)
{
    // Games may set the same mode repeatedly; an unchanged rate must not restart pacing.
    if (rate == VideoPlatform.targetRate) return;
    VideoPlatform.targetRate = rate;
    VideoPlatform.periodUs = 1e6 / rate;
    PacingRestart();
    ConfigureVSync(rate);
}

void Draw_SetDisplayMode(uint32_t word)
{
    DisplayModeDecode d = DecodeDisplayMode(word);
    if (d.reverse) QUON_LOGW("reverse mode not supported");
    DisplayRegisters &r = VideoDisplay;
    if (d.rgb24 != r.rgb24 || d.width != r.displaySize[0] || d.height != r.displaySize[1]) r.rgb24Valid = 0;
    r.rgb24 = d.rgb24;
    r.displaySize[0] = r.layoutSize[0] = d.width;
    r.displaySize[1] = r.layoutSize[1] = d.height;
    AutoSizeWindow();
    SetFrameRate(d.pal ? 50.0 : VideoPlatform.ntscRate);
}

uint8_t *ReadRgb24Region(int x, int y, int w, int h)
{
    if (h <= 0 || h > 512 || w <= 0 || w > 1024) return nullptr;
    size_t row_bytes = (size_t)w * 3;
    uint8_t *out = (uint8_t *)SDL_calloc((size_t)h, row_bytes);
    if (!out || y <= -h || y >= 512 || x >= 1024) return out;
    // Three bytes a pixel in 16-bit words, rounded up: 5 pixels are 15 bytes, so 8 words. What
    // lies past the right edge stays zero.
    int words = std::min((3 * w + 1) / 2, 1024 - x);
    int top = std::max(y, 0), bottom = std::min(y + h, 512);
    // Zeroed: without a GPU the read-back never fills it.
    uint16_t *rows = (uint16_t *)SDL_calloc((size_t)(bottom - top) * words, 2);
    if (!rows) {
        SDL_free(out);
        return nullptr;
    }
    RECT rect = {(int16_t)x, (int16_t)top, (int16_t)words, (int16_t)(bottom - top)};
    StoreImage(&rect, rows);
    DrawSync(0);
    // Drops the spare byte that rounding adds for an odd width.
    size_t copy = std::min((size_t)words * 2, row_bytes);
    for (int row = top; row < bottom; row++)
        memcpy(out + (size_t)(row - y) * row_bytes, rows + (size_t)(row - top) * words, copy);
    SDL_free(rows);
    return out;
}
