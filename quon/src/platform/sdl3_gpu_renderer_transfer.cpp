/*
 * Moves pixels into, within and out of the VRAM texture by recording work on the command buffer
 * shared through AcquireCmd. Fills, loads and moves write the texture first, then mark the region
 * dirty and pass it to the upscale and canvas hooks. Downloads are deferred: Draw_StoreImage
 * queues a GPU copy with a fence in Readbacks, and the caller's memory is filled only when
 * Draw_ExequeSync waits for the fences and converts the texels. A full queue forces that sync
 * early.
 */
#include "platform/sdl3_gpu_renderer.h"
#include "quon/log/log.h"

#include <algorithm>
#include <cstring>

constinit ReadbackList Readbacks{};

// Draws a rectangle in any colour target through the clear pipeline. It writes at the start of the
// staging buffer, so staged geometry must be flushed first, as Draw_FillImage does.
void FillRect(SDL_GPUTexture *target, int target_w, int target_h, int x, int y, int w, int h, uint8_t r, uint8_t g,
              uint8_t b)
{
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    if (!cmd || w <= 0 || h <= 0) return;
    // Cycling gives fresh storage if the GPU still needs the old contents, so earlier uploads keep
    // their data.
    auto *quad = static_cast<RendererVertex *>(SDL_MapGPUTransferBuffer(Renderer.device, Renderer.staging, true));
    if (!quad) {
        QUON_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        return;
    }
    for (int i = 0; i < 4; i++) {
        quad[i] = RendererVertex{};
        // Bit 0 of i picks the right edge and bit 1 the bottom. With x 10 and w 20 the corners
        // have x 10, 30, 10, 30, the order a triangle strip needs.
        quad[i].x = static_cast<int16_t>(x + (i & 1 ? w : 0));
        quad[i].y = static_cast<int16_t>(y + (i & 2 ? h : 0));
        quad[i].r = r;
        quad[i].g = g;
        quad[i].b = b;
    }
    SDL_UnmapGPUTransferBuffer(Renderer.device, Renderer.staging);
    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTransferBufferLocation from = {Renderer.staging, 0};
    SDL_GPUBufferRegion to = {Renderer.fillQuadBuffer, 0, 4 * sizeof(RendererVertex)};
    // Cycled too, so a fill recorded earlier but not yet run still draws its own corners.
    SDL_UploadToGPUBuffer(copy, &from, &to, true);
    SDL_EndGPUCopyPass(copy);

    SDL_GPUColorTargetInfo colour = {};
    colour.texture = target;
    // Loading keeps the texels outside the rectangle.
    colour.load_op = SDL_GPU_LOADOP_LOAD;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass *pass = SDL_BeginGPURenderPass(cmd, &colour, 1, nullptr);
    SDL_BindGPUGraphicsPipeline(pass, Renderer.clear);
    float size[2] = {static_cast<float>(target_w), static_cast<float>(target_h)};
    SDL_PushGPUVertexUniformData(cmd, 0, size, sizeof size);
    SDL_GPUBufferBinding binding = {Renderer.fillQuadBuffer, 0};
    SDL_BindGPUVertexBuffers(pass, 0, &binding, 1);
    SDL_DrawGPUPrimitives(pass, 4, 1, 0, 0);
    SDL_EndGPURenderPass(pass);
}

void Draw_FillImage(const RECT *rect, uint8_t r, uint8_t g, uint8_t b)
{
    if (rect->w == 0 || rect->h == 0) return;
    if (!RendererEnsurePlatform()) return;
    // Whatever was staged before the fill lands under it.
    Draw_FlushBuffer();
    uint8_t texel[4];
    FillColourToTexel(r, g, b, texel);
    RendererForgetCanvases();
    FillRect(Renderer.vram, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, rect->x, rect->y, rect->w, rect->h, texel[0], texel[1],
             texel[2]);
    MarkVramDirty(rect->x, rect->y, rect->w, rect->h);
    RendererUpscale(rect->x, rect->y, rect->w, rect->h);
    RendererFillCanvases(rect->x, rect->y, rect->w, rect->h, texel[0], texel[1], texel[2]);
}

// Edges may touch the border: x 1008 with w 16 fits a width of 1024. Negative sizes are not caught
// here, so Draw_StoreImage tests them itself.
static bool InsideVram(int x, int y, int w, int h)
{
    return x >= 0 && y >= 0 && x + w <= GPU_VRAM_WIDTH && y + h <= GPU_VRAM_HEIGHT;
}

// Converts the whole source image into the upload buffer, then copies only the part that lies
// inside VRAM. Returns without a change if the platform cannot be brought up.
void Draw_LoadImage(const RECT *rect, const void *pixels)
{
    int x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    if (w < 1 || h < 1) return;
    // Bounds the loop below, which writes 4 bytes per pixel into a buffer of fixed size.
    if (w * h > GPU_VRAM_WIDTH * GPU_VRAM_HEIGHT) {
        QUON_LOGW("rect (%d,%d %dx%d) is too large, skipping upload", x, y, w, h);
        return;
    }
    if (!RendererEnsurePlatform()) return;
    RendererForgetCanvases();
    if (!InsideVram(x, y, w, h))
        QUON_LOGW("rect (%d,%d %dx%d) is out of bound %dx%d, clamping upload", x, y, w, h, GPU_VRAM_WIDTH,
                  GPU_VRAM_HEIGHT);
    auto *texels = static_cast<uint8_t *>(SDL_MapGPUTransferBuffer(Renderer.device, Renderer.imageUpload, true));
    if (!texels) {
        QUON_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        return;
    }
    const auto *source = static_cast<const uint8_t *>(pixels);
    for (int i = 0; i < w * h; i++) {
        uint16_t p;
        memcpy(&p, source + 2 * i, 2); // the caller's buffer need not be aligned
        PixelToTexel(p, texels + 4 * i);
    }
    SDL_UnmapGPUTransferBuffer(Renderer.device, Renderer.imageUpload);
    // With x -8 and w 16, x1 is 0 and x2 is 8: the upload skips 8 source pixels and copies 8. The
    // row length stays w, because the buffer holds unclipped rows.
    int x1 = std::clamp(x, 0, GPU_VRAM_WIDTH), x2 = std::clamp(x + w, 0, GPU_VRAM_WIDTH);
    int y1 = std::clamp(y, 0, GPU_VRAM_HEIGHT), y2 = std::clamp(y + h, 0, GPU_VRAM_HEIGHT);
    if (x2 <= x1 || y2 <= y1) return;
    UploadTextureRegion(Renderer.vram, x1, y1, w, x1 - x, y1 - y, x2 - x1, y2 - y1);
    MarkVramDirty(x1, y1, x2 - x1, y2 - y1);
    RendererUpscale(x1, y1, x2 - x1, y2 - y1);
    RendererCopyToCanvases(x1, y1, x2 - x1, y2 - y1);
}

// Nothing is written to pixels here, so that memory must stay valid until Draw_ExequeSync has run.
// A rectangle that leaves VRAM is skipped whole, not clipped as in Draw_LoadImage.
void Draw_StoreImage(const RECT *rect, void *pixels)
{
    int x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    if (w == 0 || h == 0) return;
    if (!InsideVram(x, y, w, h) || w < 0 || h < 0) {
        QUON_LOGW("rect (%d,%d %dx%d) is out of bound %dx%d, skipping download", x, y, w, h, GPU_VRAM_WIDTH,
                  GPU_VRAM_HEIGHT);
        return;
    }
    if (!Renderer.ready) return;
    uint32_t bytes = static_cast<uint32_t>(w * h * 4);
    // Syncing empties the queue and rewinds the cursor, after which a single image inside VRAM
    // fits.
    if (Readbacks.count == MAX_READBACKS || Readbacks.cursor + bytes > VRAM_TEXTURE_BYTES) Draw_ExequeSync();
    // Staged drawing and canvas contents must reach the VRAM texture before the copy is recorded,
    // or the download would miss them.
    Draw_FlushBuffer();
    RendererForgetCanvases();
    RendererResolveCanvasesIn(x, y, w, h);
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    if (!cmd) return;
    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTextureRegion from = {};
    from.texture = Renderer.vram;
    from.x = static_cast<Uint32>(x);
    from.y = static_cast<Uint32>(y);
    from.w = static_cast<Uint32>(w);
    from.h = static_cast<Uint32>(h);
    from.d = 1;
    SDL_GPUTextureTransferInfo to = {Renderer.imageDownload, Readbacks.cursor, static_cast<Uint32>(w),
                                     static_cast<Uint32>(h)};
    SDL_DownloadFromGPUTexture(copy, &from, &to);
    SDL_EndGPUCopyPass(copy);
    SDL_GPUFence *fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    // Submission ends the life of the command buffer; clearing the pointer makes AcquireCmd fetch
    // a new one.
    Renderer.cmd = nullptr;
    if (!fence) QUON_LOGE("SDL_SubmitGPUCommandBufferAndAcquireFence: %s", SDL_GetError());
    Readbacks.fences[Readbacks.count] = fence;
    Readbacks.records[Readbacks.count++] = {Readbacks.cursor, w, h, 0, static_cast<uint16_t *>(pixels)};
    // Rounds the next start up to a multiple of 512: a 10x10 image takes 400 bytes and moves the
    // cursor from 0 to 512.
    Readbacks.cursor = (Readbacks.cursor + bytes + 511) & ~511u;
}

// Works in queue order, so if two destinations overlap the later request wins. Copying bytes
// allows an unaligned destination.
static void ConvertReadbacks(const uint8_t *texels)
{
    for (int k = 0; k < Readbacks.count; k++) {
        const ReadbackRecord &r = Readbacks.records[k];
        const uint8_t *from = texels + r.offset;
        auto *to = reinterpret_cast<uint8_t *>(r.destination);
        for (int i = 0; i < r.w * r.h; i++) {
            uint16_t p = TexelToPixel(from + 4 * i);
            memcpy(to + 2 * i, &p, 2);
        }
    }
}

// Leaves the count and records alone, because Draw_ExequeSync still needs them for the conversion.
void ReleaseReadbackFences(void)
{
    for (int k = 0; k < Readbacks.count; k++) {
        SDL_GPUFence *&fence = Readbacks.fences[k];
        if (!fence) continue;
        SDL_WaitForGPUFences(Renderer.device, true, &fence, 1);
        SDL_ReleaseGPUFence(Renderer.device, fence);
        fence = nullptr;
    }
}

// The fences come first, since downloaded data is valid only once the GPU has finished. The queue
// is emptied even if mapping fails, and the result is 0 in every case.
int Draw_ExequeSync(void)
{
    if (Readbacks.count == 0) return 0;
    ReleaseReadbackFences();
    auto *texels =
        static_cast<const uint8_t *>(SDL_MapGPUTransferBuffer(Renderer.device, Renderer.imageDownload, false));
    if (texels) {
        ConvertReadbacks(texels);
        SDL_UnmapGPUTransferBuffer(Renderer.device, Renderer.imageDownload);
    } else {
        QUON_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
    }
    Readbacks.count = 0;
    Readbacks.cursor = 0;
    return 0;
}

// Both rectangles share one size. Touching edges do not count: with w 16, x 0 and x 16 do not
// overlap.
static bool Overlaps(int ax, int ay, int bx, int by, int w, int h)
{
    return ax < bx + w && bx < ax + w && ay < by + h && by < ay + h;
}

static void CopyRegion(SDL_GPUCopyPass *copy, SDL_GPUTexture *from, int fx, int fy, SDL_GPUTexture *to, int tx, int ty,
                       int w, int h)
{
    SDL_GPUTextureLocation a = {}, b = {};
    a.texture = from;
    a.x = static_cast<Uint32>(fx);
    a.y = static_cast<Uint32>(fy);
    b.texture = to;
    b.x = static_cast<Uint32>(tx);
    b.y = static_cast<Uint32>(ty);
    SDL_CopyGPUTextureToTexture(copy, &a, &b, static_cast<Uint32>(w), static_cast<Uint32>(h), 1, false);
}

// Clamps the source first, then the size against both rectangles. Source x 1000 with w 64 leaves
// 24 columns, and destination x 1010 cuts them to 14.
void Draw_MoveImage(const RECT *source, int x, int y)
{
    if (x == source->x && y == source->y) return;
    Draw_FlushBuffer();
    int sx = std::clamp<int>(source->x, 0, 1023), sy = std::clamp<int>(source->y, 0, 511);
    int w1 = source->w < 0 ? 0 : std::min<int>(source->w, 1024 - sx);
    int h1 = source->h < 0 ? 0 : std::min<int>(source->h, 512 - sy);
    // A destination outside VRAM is shifted to the nearest edge, not cropped: x -5 becomes 0 and
    // the width is kept.
    int dx = std::clamp(x, 0, 1023), dy = std::clamp(y, 0, 511);
    int w = std::min(w1, 1024 - dx), h = std::min(h1, 512 - dy);
    if (sx != source->x || sy != source->y || w1 != source->w || h1 != source->h || dx != x || dy != y || w != w1 ||
        h != h1)
        QUON_LOGW("params out of bounds: src=(%d,%d,%d,%d)->(%d,%d,%d,%d) dst=(%d,%d)->(%d,%d)", source->x, source->y,
                  source->w, source->h, sx, sy, w1, h1, x, y, dx, dy);
    // Testing w1 and h1 is enough: dx is at most 1023 and dy at most 511, so at least one column
    // and row remain.
    if (w1 == 0 || h1 == 0) {
        QUON_LOGW("nothing to copy");
        return;
    }
    if (!Renderer.ready) return;
    RendererForgetCanvases();
    // Canvas contents over the source must be in VRAM before it is read.
    RendererResolveCanvasesIn(sx, sy, w, h);
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    if (!cmd) return;
    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    if (Overlaps(sx, sy, dx, dy, w, h)) {
        // A texture is never copied onto itself: each row goes through the sampling copy,
        // top row first, so a move downwards repeats rows it has already written.
        for (int k = 0; k < h; k++) {
            CopyRegion(copy, Renderer.vram, sx, sy + k, Renderer.sampling, sx, sy + k, w, 1);
            CopyRegion(copy, Renderer.sampling, sx, sy + k, Renderer.vram, dx, dy + k, w, 1);
        }
    } else {
        // The detour uses the source's own coordinates, so the sampling texture receives texels at
        // the place they have in VRAM.
        CopyRegion(copy, Renderer.vram, sx, sy, Renderer.sampling, sx, sy, w, h);
        CopyRegion(copy, Renderer.sampling, sx, sy, Renderer.vram, dx, dy, w, h);
    }
    SDL_EndGPUCopyPass(copy);
    MarkVramDirty(dx, dy, w, h);
    RendererUpscale(dx, dy, w, h);
    RendererCopyToCanvases(dx, dy, w, h);
}
