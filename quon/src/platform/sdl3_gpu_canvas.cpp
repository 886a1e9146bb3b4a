/*
 * Keeps up to two scaled pictures of displayed buffers in step with video memory. Drawing into a
 * canvas grows its dirty rectangle, and resolving blits that rectangle back down before something
 * else reads video memory; writes to video memory go the other way, through the copy and fill
 * functions. Rectangles are in video-memory units until a blit subtracts the marker and multiplies
 * by the scale. A canvas must therefore be resolved before its marker, scale or texture changes,
 * or its undelivered drawing is lost.
 */
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_gpu_renderer.h"
#include "quon/log/log.h"

#include <algorithm>

// A canvas's marker is the video-memory position of its top-left corner: the entry's origin
// less where the layout puts the display in the canvas. It holds a picture while it is set.

static bool DirtyEmpty(const CanvasEntry &entry)
{
    return entry.dirty[2] <= 0 || entry.dirty[3] <= 0;
}

static bool HoldsPicture(const CanvasEntry &entry)
{
    return entry.texture && entry.marker[0] != CANVAS_MARKER_UNSET;
}

// Leaves the origin and texture alone, so the entry still stands for its buffer and can be placed
// again. Undelivered drawing is dropped, so callers resolve first where it matters.
static void Forget(CanvasEntry &entry)
{
    entry.dirty[0] = entry.dirty[1] = entry.dirty[2] = entry.dirty[3] = 0;
    entry.marker[0] = entry.marker[1] = CANVAS_MARKER_UNSET;
}

static bool CanvasModeOn(void)
{
    return VideoPlatform.outputResolution[0] > 0 && VideoPlatform.outputResolution[1] > 0;
}

static bool Intersects(const int32_t *r, int x, int y, int w, int h)
{
    // Touching edges do not count, and an empty rectangle on either side meets nothing.
    return r[2] > 0 && r[3] > 0 && w > 0 && h > 0 && r[0] < x + w && x < r[0] + r[2] && r[1] < y + h && y < r[1] + r[3];
}

// The part of a rectangle that lies both in the canvas and in video memory; false when none.
static bool ClipToCanvas(const CanvasEntry &entry, int &x, int &y, int &w, int &h)
{
    // With the marker at (-32, 0) and a canvas 320 x 240, the rectangle (-10, 5, 50, 10) becomes
    // (0, 5, 40, 10): columns left of video memory go, though the canvas has room for them.
    const int32_t *m = entry.marker;
    int x1 = std::max({x, m[0], 0}), y1 = std::max({y, m[1], 0});
    int x2 = std::min({x + w, m[0] + VideoCanvases.size[0], GPU_VRAM_WIDTH});
    int y2 = std::min({y + h, m[1] + VideoCanvases.size[1], GPU_VRAM_HEIGHT});
    if (x2 <= x1 || y2 <= y1) return false;
    x = x1;
    y = y1;
    w = x2 - x1;
    h = y2 - y1;
    return true;
}

void ResolveCanvas(int index)
{
    if (index < 0 || index > 1) return;
    CanvasEntry &entry = VideoCanvases.entries[index];
    if (DirtyEmpty(entry) || !entry.texture) return;
    const int32_t *d = entry.dirty, *m = entry.marker;
    if (m[0] != CANVAS_MARKER_UNSET) {
        int s = VideoCanvases.scale;
        // At scale 2 with the marker at (-16, 0), the dirty rectangle (10, 20, 30, 40) is read
        // from (52, 40, 60, 80) in the canvas.
        SDL_Rect from = {(d[0] - m[0]) * s, (d[1] - m[1]) * s, d[2] * s, d[3] * s};
        BlitTextureRegion(entry.texture, from, Renderer.vram, {d[0], d[1], d[2], d[3]}, 0);
        int scale = Draw.scale;
        // The scaled target holds the same picture at its own scale, so it gets the blit too;
        // otherwise the two copies of video memory would differ.
        if (scale >= 2 && Renderer.scaledTarget)
            BlitTextureRegion(entry.texture, from, Renderer.scaledTarget,
                              {d[0] * scale, d[1] * scale, d[2] * scale, d[3] * scale}, 0);
        MarkVramDirty(d[0], d[1], d[2], d[3]);
    }
    entry.dirty[0] = entry.dirty[1] = entry.dirty[2] = entry.dirty[3] = 0;
}

void ResolveAndForgetCanvases(void)
{
    for (int i = 0; i < VideoCanvases.count; i++) {
        ResolveCanvas(i);
        Forget(VideoCanvases.entries[i]);
    }
}

void ForgetCanvasesOutsideCanvasMode(void)
{
    if (!CanvasModeOn()) ResolveAndForgetCanvases();
}

void ResolveCanvasesForRead(void)
{
    // In canvas mode the placement stays, so the canvases go on being drawn to after the read.
    if (CanvasModeOn())
        ResolveCanvasesIn(0, 0, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT);
    else
        ResolveAndForgetCanvases();
}

void ResolveCanvasesIn(int x, int y, int w, int h)
{
    for (int i = 0; i < VideoCanvases.count; i++)
        if (Intersects(VideoCanvases.entries[i].dirty, x, y, w, h)) ResolveCanvas(i);
}

bool CanvasDirtyIn(int x, int y, int w, int h)
{
    for (int i = 0; i < VideoCanvases.count; i++) {
        const CanvasEntry &entry = VideoCanvases.entries[i];
        if (entry.texture && Intersects(entry.dirty, x, y, w, h)) return true;
    }
    return false;
}

void ReleaseCanvases(void)
{
    // Goes over both entries whatever the count. Origins and count survive, so the buffers keep
    // their slots when textures are made again.
    for (CanvasEntry &entry : VideoCanvases.entries) {
        if (entry.texture) SDL_ReleaseGPUTexture(VideoPlatform.device, entry.texture);
        entry.texture = nullptr;
        Forget(entry);
    }
    VideoCanvases.scale = 0;
    VideoCanvases.size[0] = VideoCanvases.size[1] = 0;
}

// Video memory (the scaled target when there is one) into the canvas, scaled up.
void CopyToCanvas(int index, int x, int y, int w, int h)
{
    const CanvasEntry &entry = VideoCanvases.entries[index];
    if (!HoldsPicture(entry) || !ClipToCanvas(entry, x, y, w, h)) return;
    // Reading from the scaled target, when there is one, keeps the detail that video memory at
    // scale 1 lacks.
    int s = VideoCanvases.scale, vs = Draw.scale >= 2 && Renderer.scaledTarget ? Draw.scale : 1;
    SDL_GPUTexture *source = vs >= 2 ? Renderer.scaledTarget : Renderer.vram;
    SDL_Rect to = {(x - entry.marker[0]) * s, (y - entry.marker[1]) * s, w * s, h * s};
    BlitTextureRegion(source, {x * vs, y * vs, w * vs, h * vs}, entry.texture, to, 0);
}

void CopyToCanvases(int x, int y, int w, int h, int skip_entry)
{
    for (int i = 0; i < VideoCanvases.count; i++)
        if (i != skip_entry) CopyToCanvas(i, x, y, w, h);
}

void FillCanvases(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    for (int i = 0; i < VideoCanvases.count; i++) {
        const CanvasEntry &entry = VideoCanvases.entries[i];
        if (!HoldsPicture(entry)) continue;
        // Only the position is made relative to the marker; the canvas size is passed along in the
        // same unscaled units.
        FillRect(entry.texture, VideoCanvases.size[0], VideoCanvases.size[1], x - entry.marker[0], y - entry.marker[1],
                 w, h, r, g, b);
    }
}

bool CanvasTargetAt(int x, int y, CanvasTarget *target)
{
    if (!CanvasModeOn()) return false;
    const int32_t *shown = VideoDisplay.layoutSize;
    for (int i = 0; i < VideoCanvases.count; i++) {
        const CanvasEntry &entry = VideoCanvases.entries[i];
        const int32_t *o = entry.origin;
        // The test uses the shown area, not the whole canvas: a point in the border around the
        // display finds no target.
        if (!HoldsPicture(entry) || x < o[0] || x >= o[0] + shown[0] || y < o[1] || y >= o[1] + shown[1]) continue;
        *target = {entry.texture,
                   i,
                   {entry.marker[0], entry.marker[1]},
                   {VideoCanvases.size[0], VideoCanvases.size[1]},
                   VideoCanvases.scale};
        return true;
    }
    return false;
}

void CanvasDrawn(int index, int x, int y, int w, int h)
{
    if (index < 0 || index > 1) return;
    CanvasEntry &entry = VideoCanvases.entries[index];
    if (!HoldsPicture(entry) || w <= 0 || h <= 0 || !ClipToCanvas(entry, x, y, w, h)) return;
    int32_t *d = entry.dirty;
    if (!DirtyEmpty(entry)) {
        // The far edges must be taken before x and y move. Dirty (10, 10, 20, 20) joined with (40,
        // 0, 10, 10) gives (10, 0, 40, 30), which also covers ground neither of them touched.
        int x2 = std::max(x + w, d[0] + d[2]), y2 = std::max(y + h, d[1] + d[3]);
        x = std::min(x, d[0]);
        y = std::min(y, d[1]);
        w = x2 - x;
        h = y2 - y;
    }
    d[0] = x;
    d[1] = y;
    d[2] = w;
    d[3] = h;
}

int CanvasEntryAt(int x, int y)
{
    for (int i = 0; i < VideoCanvases.count; i++)
        if (VideoCanvases.entries[i].origin[0] == x && VideoCanvases.entries[i].origin[1] == y) return i;
    return -1;
}

static bool CreateCanvasTextures(const OutputLayout &layout, int scale)
{
    for (CanvasEntry &entry : VideoCanvases.entries) {
        entry.texture =
            CreateRgba8Texture(VideoPlatform.device, (Uint32)(layout.canvasW * scale), (Uint32)(layout.canvasH * scale),
                               SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
        if (!entry.texture) {
            QUON_LOGE("canvas creation failed (%dx): %s", scale, SDL_GetError());
            // Frees the first texture if the second one failed, so either both exist or neither
            // does.
            ReleaseCanvases();
            return false;
        }
    }
    VideoCanvases.scale = scale;
    VideoCanvases.size[0] = layout.canvasW;
    VideoCanvases.size[1] = layout.canvasH;
    return true;
}

bool EnsureCanvases(const OutputLayout &layout, int index)
{
    if (index < 0 || index > 1 || !VideoPlatform.device) return false;
    CanvasSet &c = VideoCanvases;
    int scale = std::max(1, (int)Draw.scale);
    if (!c.entries[0].texture || !c.entries[1].texture || c.scale != scale || c.size[0] != layout.canvasW ||
        c.size[1] != layout.canvasH) {
        // The old textures are resolved while their scale and markers still apply; releasing them
        // resets both.
        for (int i = 0; i < c.count; i++) ResolveCanvas(i);
        // New textures hold nothing: every entry is placed again when it is shown.
        ReleaseCanvases();
        if (!CreateCanvasTextures(layout, scale)) return false;
    }
    CanvasEntry &entry = c.entries[index];
    int cx = entry.origin[0] - layout.displayX1, cy = entry.origin[1] - layout.displayY1;
    // Already placed for this layout, so the picture is kept as it is. An unset marker does not
    // match and leads to a fresh placement.
    if (entry.marker[0] == cx && entry.marker[1] == cy) return true;
    ResolveCanvas(index);
    // Black first, because the copy below fills only the display's part of the canvas and the
    // border would keep old pixels.
    FillRect(entry.texture, c.size[0], c.size[1], 0, 0, c.size[0], c.size[1], 0, 0, 0);
    entry.dirty[0] = entry.dirty[1] = entry.dirty[2] = entry.dirty[3] = 0;
    entry.marker[0] = cx;
    entry.marker[1] = cy;
    // Has to follow the marker, which the copy uses to find its place and without which it does
    // nothing.
    CopyToCanvas(index, entry.origin[0], entry.origin[1], layout.displayW, layout.displayH);
    return true;
}
