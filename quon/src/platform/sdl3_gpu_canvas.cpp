#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_gpu_renderer.h"

static bool DirtyEmpty(const CanvasEntry &entry)
{
    return entry.dirty[2] <= 0 || entry.dirty[3] <= 0;
}

static void Forget(CanvasEntry &entry)
{
    entry.dirty[0] = entry.dirty[1] = entry.dirty[2] = entry.dirty[3] = 0;
    entry.marker[0] = entry.marker[1] = CANVAS_MARKER_UNSET;
}

// The canvas holds its display area at the layout's display rectangle, scaled.
void ResolveCanvas(int index)
{
    if (index < 0 || index > 1) return;
    CanvasEntry &entry = VideoCanvases.entries[index];
    if (DirtyEmpty(entry) || !entry.texture) return;
    OutputLayout layout = ComputeOutputLayout();
    int s = VideoCanvases.scale > 0 ? VideoCanvases.scale : 1;
    const int32_t *d = entry.dirty;
    SDL_Rect from = {(d[0] - entry.origin[0] + layout.displayX1) * s, (d[1] - entry.origin[1] + layout.displayY1) * s,
                     d[2] * s, d[3] * s};
    BlitTextureRegion(entry.texture, from, Renderer.vram, {d[0], d[1], d[2], d[3]}, 0);
    int scale = Draw.scale;
    if (scale >= 2 && Renderer.scaledTarget)
        BlitTextureRegion(entry.texture, from, Renderer.scaledTarget,
                          {d[0] * scale, d[1] * scale, d[2] * scale, d[3] * scale}, 0);
    MarkVramDirty(d[0], d[1], d[2], d[3]);
    entry.dirty[0] = entry.dirty[1] = entry.dirty[2] = entry.dirty[3] = 0;
}

void ResolveAndForgetCanvases(void)
{
    for (int i = 0; i < VideoCanvases.count; i++) {
        ResolveCanvas(i);
        Forget(VideoCanvases.entries[i]);
    }
}

void ResolveCanvasesForRead(void)
{
    if (ComputeOutputLayout().canvasMode) {
        for (int i = 0; i < VideoCanvases.count; i++) ResolveCanvas(i);
    } else {
        ResolveAndForgetCanvases();
    }
}

void ReleaseCanvases(void)
{
    for (CanvasEntry &entry : VideoCanvases.entries) {
        if (entry.texture) SDL_ReleaseGPUTexture(VideoPlatform.device, entry.texture);
        entry.texture = nullptr;
        Forget(entry);
    }
}
