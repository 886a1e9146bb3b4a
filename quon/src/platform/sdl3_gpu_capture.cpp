/*
 * Reads pictures back from the GPU as packed RGB bytes. Both captures first flush queued drawing
 * and then resolve the canvases, in that order, since the flush can still draw into a canvas and
 * the read is from video memory. On failure they return null with both sizes 0.
 */
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_gpu_renderer.h"
#include "quon/log/log.h"

uint8_t *AllocRgb888Region(SDL_GPUTexture *texture, int x, int y, int w, int h)
{
    if (!VideoPlatform.device || !Renderer.vram) {
        QUON_LOGE("GPU device not initialized");
        return nullptr;
    }
    if (w <= 0 || h <= 0) return nullptr;
    size_t texels = (size_t)w * h;
    uint8_t *rgba = (uint8_t *)SDL_malloc(texels * 4);
    if (!rgba) return nullptr;
    if (!DownloadTextureRegion(texture, x, y, w, h, rgba)) {
        SDL_free(rgba);
        return nullptr;
    }
    // Packed in place: each texel's three bytes move down over the dropped alphas.
    for (size_t i = 0; i < texels; i++)
        for (int c = 0; c < 3; c++) rgba[i * 3 + c] = rgba[i * 4 + c];
    return rgba;
}

uint8_t *Quon_VideoCaptureDisplay(int *out_w, int *out_h)
{
    const DisplayRegisters &d = VideoDisplay;
    int w = d.displaySize[0], h = d.displaySize[1];
    Draw_FlushBuffer();
    ResolveCanvasesForRead();
    uint8_t *rgb = nullptr;
    OutputLayout layout = ComputeOutputLayout();
    int entry = layout.canvasMode && !d.rgb24 ? CanvasEntryAt(d.displayStart[0], d.displayStart[1]) : -1;
    if (entry >= 0 && EnsureCanvases(layout, entry)) {
        const CanvasSet &c = VideoCanvases;
        // The whole canvas is taken, border included: 320 x 240 at scale 2 gives a picture of 640
        // x 480.
        w = c.size[0] * c.scale;
        h = c.size[1] * c.scale;
        rgb = AllocRgb888Region(c.entries[entry].texture, 0, 0, w, h);
    } else if (d.rgb24) {
        rgb = ReadRgb24Region(d.displayStart[0], d.displayStart[1], w, h);
    } else {
        // The shown part inside video memory; the display start can reach past its edges.
        w = SDL_min(w, 1024 - d.displayStart[0]);
        h = SDL_min(h, 512 - d.displayStart[1]);
        // A 320 wide display starting at x 800 is cut to 224; a start at or past the edge leaves
        // no width, and the result is null.
        rgb = AllocRgb888Region(Renderer.vram, d.displayStart[0], d.displayStart[1], w, h);
    }
    *out_w = rgb ? w : 0;
    *out_h = rgb ? h : 0;
    return rgb;
}

uint8_t *Quon_VideoCaptureVram(int *out_w, int *out_h)
{
    Draw_FlushBuffer();
    ResolveCanvasesForRead();
    uint8_t *rgb = AllocRgb888Region(Renderer.vram, 0, 0, 1024, 512);
    *out_w = rgb ? 1024 : 0;
    *out_h = rgb ? 512 : 0;
    return rgb;
}
