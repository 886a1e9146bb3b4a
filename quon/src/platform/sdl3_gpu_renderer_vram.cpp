/*
 * Holds the global Draw and Renderer state and the helpers that the drawing and transfer code
 * share. Platform hooks are reached through thin forwarders that do nothing, or return false, when
 * no table or entry is set. Pixels are converted between 16-bit words and RGBA8 texels, and VRAM
 * writes are gathered into one dirty rectangle. Uploads and blits record on the single command
 * buffer that AcquireCmd hands out.
 */
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_renderer.h"
#include "quon/log/log.h"

#include <algorithm>

constinit DrawState Draw;
constinit RendererResources Renderer{};
static const RendererPlatform *g_platform;

// Keeps the pointer, not a copy, so the table must outlive its use. The old table is returned so
// that a caller can put it back; null removes the hooks.
const RendererPlatform *Draw_SetPlatform(const RendererPlatform *platform)
{
    const RendererPlatform *previous = g_platform;
    g_platform = platform;
    return previous;
}

// Success is judged by Renderer.ready alone. While that stays unset, each call runs the init hook
// again.
bool RendererEnsurePlatform(void)
{
    if (Renderer.ready) return true;
    if (g_platform && g_platform->initPlatform) g_platform->initPlatform();
    return Renderer.ready;
}

void RendererUpscale(int x, int y, int w, int h)
{
    if (g_platform && g_platform->upscaleVramRegion) g_platform->upscaleVramRegion(x, y, w, h);
}

void RendererForgetCanvases(void)
{
    if (g_platform && g_platform->resolveAndForgetCanvases) g_platform->resolveAndForgetCanvases();
}

// Without a hook the result is false and target is left unwritten.
bool RendererCanvasTargetAt(int x, int y, CanvasTarget *target)
{
    return g_platform && g_platform->canvasTargetAt && g_platform->canvasTargetAt(x, y, target);
}

void RendererCanvasDrawn(int entry, int x, int y, int w, int h)
{
    if (g_platform && g_platform->canvasDrawn) g_platform->canvasDrawn(entry, x, y, w, h);
}

bool RendererCanvasDirtyIn(int x, int y, int w, int h)
{
    return g_platform && g_platform->canvasDirtyIn && g_platform->canvasDirtyIn(x, y, w, h);
}

void RendererResolveCanvasesIn(int x, int y, int w, int h)
{
    if (g_platform && g_platform->resolveCanvasesIn) g_platform->resolveCanvasesIn(x, y, w, h);
}

void RendererFillCanvases(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    if (g_platform && g_platform->fillCanvases) g_platform->fillCanvases(x, y, w, h, r, g, b);
}

void RendererCopyToCanvases(int x, int y, int w, int h, int skip_entry)
{
    if (g_platform && g_platform->copyToCanvases) g_platform->copyToCanvases(x, y, w, h, skip_entry);
}

// Scales 0..31 to 0..255 with rounding: 0 gives 0, 16 gives 132, 31 gives 255. n must not exceed
// 31.
uint8_t Expand5(unsigned n)
{
    return static_cast<uint8_t>((n * 255 + 15) / 31);
}

// Undoes Expand5 exactly for all 32 levels: 132 gives 4219 / 255 = 16.
unsigned Reduce8(uint8_t t)
{
    return (t * 31u + 127u) / 255u;
}

// Red sits in the low five bits and bit 15 becomes alpha: 0x801F turns into 255, 0, 0, 255.
void PixelToTexel(uint16_t pixel, uint8_t *texel)
{
    texel[0] = Expand5(pixel & 31);
    texel[1] = Expand5((pixel >> 5) & 31);
    texel[2] = Expand5((pixel >> 10) & 31);
    texel[3] = pixel & 0x8000 ? 255 : 0;
}

uint16_t TexelToPixel(const uint8_t *texel)
{
    unsigned p = Reduce8(texel[0]) | Reduce8(texel[1]) << 5 | Reduce8(texel[2]) << 10;
    // Blending can leave alpha between 0 and 255, so bit 15 is decided at the midpoint.
    return static_cast<uint16_t>(texel[3] >= 128 ? p | 0x8000 : p);
}

// Drops the low three bits so a fill holds only colours a 16-bit pixel can express: 200 becomes
// level 25, then 206. Alpha 0 leaves bit 15 clear.
void FillColourToTexel(uint8_t r, uint8_t g, uint8_t b, uint8_t *texel)
{
    texel[0] = Expand5(r >> 3);
    texel[1] = Expand5(g >> 3);
    texel[2] = Expand5(b >> 3);
    texel[3] = 0;
}

static bool Overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh)
{
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

// A write over the shown 24-bit area makes the converted picture stale.
static void MarkRgb24Stale(int x, int y, int w, int h)
{
    const DisplayRegisters &d = VideoDisplay;
    if (!d.rgb24) return;
    int sx = d.displayStart[0], sy = d.displayStart[1], dw = d.displaySize[0], dh = d.displaySize[1];
    // Ignores display settings that show no part of VRAM. A negative top row is accepted while at
    // least one row remains visible.
    if (dw < 1 || dw > 1024 || sx < 0 || sx >= 1024 || dh < 1 || dh > 512 || sy <= -dh || sy >= 512) return;
    // A 24-bit pixel takes three bytes and a VRAM pixel two, so a width of 320 covers 480 columns;
    // odd widths round up.
    if (Overlap(x, y, w, h, sx, sy, (dw * 3 + 1) / 2, dh)) VideoDisplay.rgb24Valid = 0;
}

// Grows one bounding box over all writes: 16x16 at 0,0 joined with 8x8 at 100,100 gives 108x108 at
// 0,0. Parts outside VRAM are clipped first.
void MarkVramDirty(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0) return;
    int x1 = std::clamp(x, 0, 1024), x2 = std::clamp(x + w, 0, 1024);
    int y1 = std::clamp(y, 0, 512), y2 = std::clamp(y + h, 0, 512);
    if (x2 <= x1 || y2 <= y1) return;
    // Gets the new region before the merge, so the larger box cannot mark the picture stale by
    // itself.
    MarkRgb24Stale(x1, y1, x2 - x1, y2 - y1);
    int32_t *d = Renderer.dirty;
    if (d[2] > 0 && d[3] > 0) {
        x1 = std::min(x1, d[0]);
        y1 = std::min(y1, d[1]);
        x2 = std::max(x2, d[0] + d[2]);
        y2 = std::max(y2, d[1] + d[3]);
    }
    d[0] = x1;
    d[1] = y1;
    d[2] = x2 - x1;
    d[3] = y2 - y1;
}

// Returns the open command buffer or starts one, so work recorded by different callers runs in
// order. It stays current until the code that submits it clears Renderer.cmd. Callers must handle
// null.
SDL_GPUCommandBuffer *AcquireCmd(void)
{
    if (Renderer.cmd) return Renderer.cmd;
    Renderer.cmd = SDL_AcquireGPUCommandBuffer(Renderer.device);
    if (!Renderer.cmd) QUON_LOGE("SDL_AcquireGPUCommandBuffer: %s", SDL_GetError());
    return Renderer.cmd;
}

void UploadTextureRegion(SDL_GPUTexture *texture, int x, int y, int row_length, int skip_x, int skip_y, int w, int h)
{
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    if (!cmd) return;
    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTextureTransferInfo from = {};
    from.transfer_buffer = Renderer.imageUpload;
    // With rows of 16 texels, skipping 2 rows and 8 columns starts at (32 + 8) x 4 = byte 160.
    from.offset = static_cast<Uint32>((skip_y * row_length + skip_x) * 4);
    from.pixels_per_row = static_cast<Uint32>(row_length);
    from.rows_per_layer = static_cast<Uint32>(h);
    SDL_GPUTextureRegion to = {};
    to.texture = texture;
    to.x = static_cast<Uint32>(x);
    to.y = static_cast<Uint32>(y);
    to.w = static_cast<Uint32>(w);
    to.h = static_cast<Uint32>(h);
    to.d = 1;
    // No cycling, because the texels outside the region must survive.
    SDL_UploadToGPUTexture(copy, &from, &to, false);
    SDL_EndGPUCopyPass(copy);
}

static SDL_GPUBlitRegion BlitRegion(SDL_GPUTexture *texture, const SDL_Rect &r)
{
    SDL_GPUBlitRegion region = {};
    region.texture = texture;
    region.x = static_cast<Uint32>(r.x);
    region.y = static_cast<Uint32>(r.y);
    region.w = static_cast<Uint32>(r.w);
    region.h = static_cast<Uint32>(r.h);
    return region;
}

// Scales with nearest filtering when the sizes differ. A nonzero load_op clears the destination to
// opaque black first; zero keeps what surrounds the region. No render or copy pass may be open on
// the command buffer.
void BlitTextureRegion(SDL_GPUTexture *source, const SDL_Rect &from, SDL_GPUTexture *destination, const SDL_Rect &to,
                       int load_op)
{
    if (from.w <= 0 || from.h <= 0 || to.w <= 0 || to.h <= 0) return;
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    if (!cmd) return;
    SDL_GPUBlitInfo blit = {};
    blit.source = BlitRegion(source, from);
    blit.destination = BlitRegion(destination, to);
    blit.load_op = load_op ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD;
    blit.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
    blit.flip_mode = SDL_FLIP_NONE;
    blit.filter = SDL_GPU_FILTER_NEAREST;
    SDL_BlitGPUTexture(cmd, &blit);
}
