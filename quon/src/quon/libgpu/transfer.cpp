#include "quon/libgpu/driver.h"
#include "quon/libgpu/renderer.h"

#include <algorithm>
#include <cstring>

// One piece of a split load can be as large as video memory itself, so the
// split never needs an allocation that could fail.
static uint16_t g_piece[GPU_VRAM_WIDTH * GPU_VRAM_HEIGHT];

// Bytes of a rectangle's pixels, rounded up to whole words; 0 for an empty one.
static uint64_t TransferBytes(const RECT *rect)
{
    int64_t bytes = (static_cast<int64_t>(rect->w) * rect->h * 2 + 2) & ~int64_t{3};
    return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

static void FinishDownloads(void)
{
    GpuDraw->exequeSync();
    GpuQueue.pending = 0;
}

int Quon_GpuStoreImage(const RECT *rect, void *buffer)
{
    GpuPartialFlush();
    if (GpuQueue.pending >= GPU_MAX_DOWNLOADS) FinishDownloads();
    GpuDraw->storeImage(rect, buffer);
    GpuQueue.downloads[GpuQueue.pending++] = {reinterpret_cast<uintptr_t>(buffer), TransferBytes(rect)};
    // Nothing queued since the last full flush: the read-back can land now.
    if (!GpuQueue.used) FinishDownloads();
    return 0;
}

static bool Overlaps(uint64_t a, uint64_t a_bytes, uint64_t b, uint64_t b_bytes)
{
    return a_bytes > 0 && b_bytes > 0 && a < b + b_bytes && b < a + a_bytes;
}

// A load from memory that a read-back still has to fill must see that data.
static void FinishOverlappingDownload(const void *pixels, uint64_t bytes)
{
    uint64_t source = reinterpret_cast<uintptr_t>(pixels);
    for (int k = 0; k < GpuQueue.pending; k++) {
        const GpuDownload &d = GpuQueue.downloads[k];
        if (Overlaps(d.destination, d.bytes, source, bytes)) {
            FinishDownloads();
            return;
        }
    }
}

// Source rows are `stride` pixels apart; the caller's buffer need not be aligned.
static void LoadPiece(const uint8_t *pixels, int stride, int column, int row, RECT at)
{
    if (at.w <= 0 || at.h <= 0) return;
    for (int r = 0; r < at.h; r++) {
        const uint8_t *source = pixels + (static_cast<int64_t>(row + r) * stride + column) * 2;
        memcpy(g_piece + r * at.w, source, at.w * sizeof(uint16_t));
    }
    GpuDraw->loadImage(&at, g_piece);
}

// Pixels past the wrap continue at column 0 and row 0; at most one whole
// video memory is uploaded.
static void LoadWrapped(const RECT *rect, const uint8_t *pixels)
{
    int x0 = rect->x & 0x3FF, y0 = rect->y & 0x1FF;
    int ww = std::min<int>(rect->w, GPU_VRAM_WIDTH), hh = std::min<int>(rect->h, GPU_VRAM_HEIGHT);
    int w1 = x0 + ww <= GPU_VRAM_WIDTH ? ww : GPU_VRAM_WIDTH - x0;
    int h1 = y0 + hh <= GPU_VRAM_HEIGHT ? hh : GPU_VRAM_HEIGHT - y0;
    int w2 = ww - w1, h2 = hh - h1;
    int16_t x1 = static_cast<int16_t>((rect->x + w1) & 0x3FF);
    int16_t y1 = static_cast<int16_t>((rect->y + h1) & 0x1FF);
    int16_t sx0 = static_cast<int16_t>(x0), sy0 = static_cast<int16_t>(y0);
    LoadPiece(pixels, rect->w, 0, 0, {sx0, sy0, static_cast<int16_t>(w1), static_cast<int16_t>(h1)});
    LoadPiece(pixels, rect->w, w1, 0, {x1, sy0, static_cast<int16_t>(w2), static_cast<int16_t>(h1)});
    LoadPiece(pixels, rect->w, 0, h1, {sx0, y1, static_cast<int16_t>(w1), static_cast<int16_t>(h2)});
    LoadPiece(pixels, rect->w, w1, h1, {x1, y1, static_cast<int16_t>(w2), static_cast<int16_t>(h2)});
}

int Quon_GpuLoadImage(const RECT *rect, const void *pixels)
{
    GpuPartialFlush();
    if (GpuQueue.pending > 0) FinishOverlappingDownload(pixels, TransferBytes(rect));
    if (rect->x >= 0 && rect->y >= 0 && rect->x + rect->w <= GPU_VRAM_WIDTH && rect->y + rect->h <= GPU_VRAM_HEIGHT) {
        GpuDraw->loadImage(rect, pixels);
        return 0;
    }
    LoadWrapped(rect, static_cast<const uint8_t *>(pixels));
    return 0;
}
