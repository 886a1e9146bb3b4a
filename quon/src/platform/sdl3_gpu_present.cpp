/*
 * Puts one frame together and submits it. Queued drawing is flushed first, then the scale and
 * layout are settled and the source is chosen: a canvas, the rebuilt 24-bit picture or video
 * memory. The source is blitted to the swapchain texture, followed by the overlay and the
 * callback's render pass. When there is no swapchain texture the command buffer is still
 * submitted, throttled by fences. Renderer.cmd, Draw.scale and VideoDisplay are shared with the
 * drawing side, so the order of steps in PlatformBackend_Present matters.
 */
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_gpu_renderer.h"
#include "quon/log/log.h"

#include <algorithm>
#include <cstring>

// The scaled drawing target while the scale is 2 or more, else video memory itself.
static SDL_GPUTexture *PresentedVram(void)
{
    return Draw.scale >= 2 && Renderer.scaledTarget ? Renderer.scaledTarget : Renderer.vram;
}

static bool CreatePicture24(void)
{
    // Made on first use and kept until the device is released.
    if (VideoPlatform.picture24) return true;
    VideoPlatform.picture24 = CreateRgba8Texture(VideoPlatform.device, 1024, 512, SDL_GPU_TEXTUREUSAGE_SAMPLER);
    return VideoPlatform.picture24 != nullptr;
}

// The shown 24-bit area rebuilt into the picture's top-left corner; false: show video memory.
static bool RebuildPicture24(void)
{
    const DisplayRegisters &d = VideoDisplay;
    int w = d.displaySize[0], h = d.displaySize[1];
    uint8_t *rgb = ReadRgb24Region(d.displayStart[0], d.displayStart[1], w, h);
    if (!rgb) return false;
    // Mapped with cycling, so an earlier upload the GPU is still reading is not overwritten.
    uint8_t *upload = CreatePicture24()
                          ? (uint8_t *)SDL_MapGPUTransferBuffer(VideoPlatform.device, Renderer.imageUpload, true)
                          : nullptr;
    if (!upload) {
        SDL_free(rgb);
        return false;
    }
    // Three bytes a pixel become four with full alpha: pixel 2 moves from byte 6 to byte 8.
    for (int i = 0; i < w * h; i++) {
        memcpy(upload + i * 4, rgb + i * 3, 3);
        upload[i * 4 + 3] = 255;
    }
    SDL_UnmapGPUTransferBuffer(VideoPlatform.device, Renderer.imageUpload);
    SDL_free(rgb);
    UploadTextureRegion(VideoPlatform.picture24, 0, 0, w, 0, 0, w, h);
    // Lets Picture24Source reuse the texture until the flag is cleared.
    VideoDisplay.rgb24Valid = 1;
    return true;
}

static bool Picture24Source(void)
{
    const DisplayRegisters &d = VideoDisplay;
    if (!d.rgb24 || VideoPlatform.viewer || !d.displayEnabled) return false;
    if (VideoPlatform.picture24 && d.rgb24Valid) return true;
    return RebuildPicture24();
}

static void ClearTarget(SDL_GPUCommandBuffer *cmd, SDL_GPUTexture *target)
{
    SDL_GPUColorTargetInfo colour = {};
    colour.texture = target;
    colour.clear_color = {0, 0, 0, 1};
    colour.load_op = SDL_GPU_LOADOP_CLEAR;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    // The pass draws nothing; its load operation alone turns the whole target black.
    SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cmd, &colour, 1, nullptr));
}

// Callers must have no render pass open, as SDL forbids a blit inside one. The clear load
// operation blackens the whole target before the copy, which makes the borders around the picture;
// the load one keeps what is there.
static void Blit(SDL_GPUCommandBuffer *cmd, SDL_GPUTexture *source, FitRect from, SDL_GPUTexture *target, FitRect to,
                 SDL_GPULoadOp load, SDL_GPUFilter filter)
{
    SDL_GPUBlitInfo blit = {};
    blit.source = {source, 0, 0, (Uint32)from.x, (Uint32)from.y, (Uint32)from.w, (Uint32)from.h};
    blit.destination = {target, 0, 0, (Uint32)to.x, (Uint32)to.y, (Uint32)to.w, (Uint32)to.h};
    blit.load_op = load;
    blit.clear_color = {0, 0, 0, 1};
    blit.filter = filter;
    SDL_BlitGPUTexture(cmd, &blit);
}

// Display starts reach row 1023 and x + width can pass 1024: the part outside video memory is
// left black rather than sampled from outside the texture.
static void BlitClamped(SDL_GPUCommandBuffer *cmd, SDL_GPUTexture *source, FitRect from, int limit_w, int limit_h,
                        SDL_GPUTexture *target, FitRect to)
{
    int x2 = std::min(from.x + from.w, limit_w), y2 = std::min(from.y + from.h, limit_h);
    if (from.w <= 0 || from.h <= 0 || x2 <= from.x || y2 <= from.y || to.w <= 0 || to.h <= 0) {
        ClearTarget(cmd, target);
        return;
    }
    // The target shrinks with the source to keep the scale: start 800, width 320 and limit 1024
    // leave 224 columns, which take 1280 * 224 / 320 = 896 of 1280 pixels.
    FitRect part = {to.x, to.y, (int)((int64_t)to.w * (x2 - from.x) / from.w),
                    (int)((int64_t)to.h * (y2 - from.y) / from.h)};
    if (part.w <= 0 || part.h <= 0) {
        ClearTarget(cmd, target);
        return;
    }
    Blit(cmd, source, {from.x, from.y, x2 - from.x, y2 - from.y}, target, part, SDL_GPU_LOADOP_CLEAR,
         SDL_GPU_FILTER_NEAREST);
}

// The current canvas into the layout's output rectangle; a rectangle reaching past the
// swapchain is cut there, with the canvas cut to match.
static void DrawCanvas(SDL_GPUCommandBuffer *cmd, SDL_GPUTexture *target, int sw, int sh, const OutputLayout &layout,
                       int entry)
{
    if (entry < 0) {
        ClearTarget(cmd, target);
        return;
    }
    const CanvasSet &c = VideoCanvases;
    int cw = c.size[0] * c.scale, ch = c.size[1] * c.scale;
    FitRect to = MapLayoutToOutput(layout, sw, sh);
    int x1 = std::max(to.x, 0), y1 = std::max(to.y, 0);
    int x2 = std::min(to.x + to.w, sw), y2 = std::min(to.y + to.h, sh);
    if (to.w <= 0 || to.h <= 0 || x2 <= x1 || y2 <= y1) {
        ClearTarget(cmd, target);
        return;
    }
    // Both edges go through the same mapping. With the output at x -160 and 1600 wide, a
    // 1280-pixel swapchain and a canvas 320 wide, the source runs from column 32 to 288.
    FitRect from = {(int)((int64_t)(x1 - to.x) * cw / to.w), (int)((int64_t)(y1 - to.y) * ch / to.h), 0, 0};
    from.w = (int)((int64_t)(x2 - to.x) * cw / to.w) - from.x;
    from.h = (int)((int64_t)(y2 - to.y) * ch / to.h) - from.y;
    if (from.w <= 0 || from.h <= 0) {
        ClearTarget(cmd, target);
        return;
    }
    Blit(cmd, c.entries[entry].texture, from, target, {x1, y1, x2 - x1, y2 - y1}, SDL_GPU_LOADOP_CLEAR,
         SDL_GPU_FILTER_NEAREST);
}

static void DrawPicture(SDL_GPUCommandBuffer *cmd, SDL_GPUTexture *target, int sw, int sh, bool picture24)
{
    const DisplayRegisters &d = VideoDisplay;
    FitRect to = FitAspect(PresentAspect(), sw, sh);
    // The viewer shows video memory even while the display is off.
    if (!d.displayEnabled && !VideoPlatform.viewer) {
        ClearTarget(cmd, target);
    } else if (VideoPlatform.viewer) {
        // The factor follows the texture really chosen: without a scaled target it is 1 whatever
        // Draw.scale says, as the coordinates must match that texture.
        int s = PresentedVram() == Renderer.vram ? 1 : Draw.scale;
        BlitClamped(cmd, PresentedVram(), {0, 0, 1024 * s, 512 * s}, 1024 * s, 512 * s, target, to);
    } else if (picture24) {
        BlitClamped(cmd, VideoPlatform.picture24, {0, 0, d.displaySize[0], d.displaySize[1]}, 1024, 512, target, to);
    } else {
        int s = PresentedVram() == Renderer.vram ? 1 : Draw.scale;
        FitRect from = {d.displayStart[0] * s, d.displayStart[1] * s, d.displaySize[0] * s, d.displaySize[1] * s};
        BlitClamped(cmd, PresentedVram(), from, 1024 * s, 512 * s, target, to);
    }
}

static void DrawOverlay(SDL_GPUCommandBuffer *cmd, SDL_GPUTexture *target)
{
    const PresentOverlay *o = VideoPlatform.overlay;
    if (!o || !o->texture) return;
    // Loaded instead of cleared, so the picture stays visible around the overlay.
    Blit(cmd, o->texture, {0, 0, (int)o->sourceWidth, (int)o->sourceHeight}, target, {o->x, o->y, o->w, o->h},
         SDL_GPU_LOADOP_LOAD, SDL_GPU_FILTER_LINEAR);
}

static void RunSwapchainPass(SDL_GPUCommandBuffer *cmd, SDL_GPUTexture *target)
{
    if (!VideoPlatform.swapchainPassCallback) return;
    SDL_GPUColorTargetInfo colour = {};
    colour.texture = target;
    colour.load_op = SDL_GPU_LOADOP_LOAD;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    // Begun after the blits and ended here; the callback records into the pass and must not end
    // it.
    SDL_GPURenderPass *pass = SDL_BeginGPURenderPass(cmd, &colour, 1, nullptr);
    VideoPlatform.swapchainPassCallback(cmd, pass);
    SDL_EndGPURenderPass(pass);
}

// Frames that show nothing are submitted through two fences in turn, so a GPU that falls
// behind holds the game back instead of collecting an unbounded backlog.
static void SubmitThrottled(SDL_GPUCommandBuffer *cmd)
{
    // A reference, so the new fence takes the released one's place. The third submission waits for
    // the first. A failed submission leaves null, and the slot's next turn skips the wait.
    SDL_GPUFence *&slot = VideoPlatform.submitFences[VideoPlatform.submitSlot];
    if (slot) {
        SDL_WaitForGPUFences(VideoPlatform.device, true, &slot, 1);
        SDL_ReleaseGPUFence(VideoPlatform.device, slot);
    }
    slot = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    VideoPlatform.submitSlot ^= 1;
}

static SDL_GPUTexture *AcquireSwapchain(SDL_GPUCommandBuffer *cmd, Uint32 *sw, Uint32 *sh)
{
    // Null comes back when there is no swapchain, pacing holds the frame back, the call fails, or
    // SDL has no texture to give, as for a minimised window.
    if (!VideoPlatform.swapchain || !VideoPlatform.presentAllowed) return nullptr;
    SDL_GPUTexture *texture = nullptr;
    if (!SDL_WaitAndAcquireGPUSwapchainTexture(cmd, VideoPlatform.window, &texture, sw, sh))
        QUON_LOGW("SDL_WaitAndAcquireGPUSwapchainTexture: %s", SDL_GetError());
    return texture;
}

static void Submit(SDL_GPUCommandBuffer *cmd, bool shown)
{
    // Forgotten before submitting, since a submitted command buffer takes no more commands. Shown
    // frames need no fence here: acquiring the swapchain texture already waits.
    Renderer.cmd = nullptr;
    if (shown)
        SDL_SubmitGPUCommandBuffer(cmd);
    else
        SubmitThrottled(cmd);
}

// Whether this frame shows a canvas, and which (-1: none could be had, the frame is black).
// Otherwise the canvases' drawing is brought down to the video memory that is shown.
static bool ShowsCanvas(const OutputLayout &layout, int *entry)
{
    const DisplayRegisters &d = VideoDisplay;
    if (!layout.canvasMode) {
        ResolveAndForgetCanvases();
        return false;
    }
    if (!d.displayEnabled || VideoPlatform.viewer || d.rgb24) {
        // These frames are not drawn from a canvas, so the canvases are resolved over the whole of
        // video memory first.
        ResolveCanvasesIn(0, 0, 1024, 512);
        return false;
    }
    *entry = CanvasEntryAt(d.displayStart[0], d.displayStart[1]);
    if (*entry >= 0 && !EnsureCanvases(layout, *entry)) *entry = -1;
    return true;
}

void PlatformBackend_Present(void)
{
    if (!VideoPlatform.window && !InitPlatform()) return;
    if (!VideoPlatform.ready) return;
    Draw_FlushBuffer();
    // In the background no swapchain texture is taken, but recorded work is still submitted under
    // the fences so that it does not pile up.
    if (SDL_GetAtomicInt(&VideoPlatform.background)) {
        VideoPlatform.presentEnd = PacingCounter();
        SDL_GPUCommandBuffer *cmd = AcquireCmd();
        if (cmd) Submit(cmd, false);
        return;
    }
    // Must precede the layout's use and the choice of source: it can replace both Draw.scale and
    // the scaled target, which the blits read.
    AdjustInternalRes();
    OutputLayout layout = ComputeOutputLayout();
    int canvas = -1;
    bool canvas_mode = ShowsCanvas(layout, &canvas);
    bool picture24 = Picture24Source();
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    if (!cmd) return;
    Uint32 sw = 0, sh = 0;
    SDL_GPUTexture *target = AcquireSwapchain(cmd, &sw, &sh);
    if (target) {
        if (canvas_mode)
            DrawCanvas(cmd, target, (int)sw, (int)sh, layout, canvas);
        else
            DrawPicture(cmd, target, (int)sw, (int)sh, picture24);
        DrawOverlay(cmd, target);
    }
    // Called for frames that are not shown as well; the swapchain pass below needs a texture.
    if (VideoPlatform.presentCallback) VideoPlatform.presentCallback();
    if (target) RunSwapchainPass(cmd, target);
    // Taken after the wait for the swapchain texture, so presentTimeUs includes that wait.
    VideoPlatform.presentEnd = PacingCounter();
    Submit(cmd, target != nullptr);
}
