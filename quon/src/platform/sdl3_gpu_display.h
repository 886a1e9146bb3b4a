#pragma once
// The display registers that the GPU's display commands set and the presentation reads, the
// 24-bit picture's source, internal resolution and the canvas entries.
#include <SDL3/SDL.h>

#include <cstdint>

struct DisplayRegisters {
    int32_t displayStart[2] = {0, 0};
    int32_t displaySize[2] = {256, 240};
    int32_t layoutSize[2] = {256, 240};
    int32_t rangeWidth = 256;
    uint8_t displayEnabled = 0;
    uint8_t rgb24 = 0;
    uint8_t rgb24Valid = 0; // the 24-bit picture matches video memory
};

extern DisplayRegisters VideoDisplay;

// The display commands, as the GPU's second command port passes them.
void Draw_ResetDisplay(void);
void Draw_SetDisplayEnable(int enabled);
void Draw_SetDisplayStart(int x, int y);
void Draw_SetHorizontalRange(int x1, int x2);
void Draw_SetVerticalRange(int y1, int y2);
void Draw_SetDisplayMode(uint32_t word);

// Mode word to shown size and PAL flag.
struct DisplayModeDecode {
    int32_t width, height;
    uint8_t rgb24, pal, reverse;
};
DisplayModeDecode DecodeDisplayMode(uint32_t word);

// A new buffer of w x h x 3 bytes (free with SDL_free) of the 24-bit pixels there, or null.
uint8_t *ReadRgb24Region(int x, int y, int w, int h);

// Reads a region of a texture (w x h x 4 bytes) synchronously; 1 when the bytes arrived.
int DownloadTextureRegion(SDL_GPUTexture *texture, int x, int y, int w, int h, void *destination);
// Pictures as RGB888 (free with SDL_free): a texture region, the shown display, all of video memory.
uint8_t *AllocRgb888Region(SDL_GPUTexture *texture, int x, int y, int w, int h);
uint8_t *Quon_VideoCaptureDisplay(int *out_w, int *out_h);
uint8_t *Quon_VideoCaptureVram(int *out_w, int *out_h);
// The GPU save's snapshot texture, released with the device.
void ReleaseVramSnapshot(void);

// Internal resolution: the drawing target's scale.
int Quon_VideoSetInternalResolution(int n);
int Quon_VideoGetInternalResolution(void);
void AdjustInternalRes(void);
void UpscaleVramRegion(int x, int y, int w, int h);

// Canvas entries: one per displayed buffer (at most two).
constexpr int32_t CANVAS_MARKER_UNSET = (int32_t)0x80000000;
struct CanvasEntry {
    int32_t origin[2] = {0, 0};
    SDL_GPUTexture *texture = nullptr;
    int32_t dirty[4] = {0, 0, 0, 0}; // x, y, w, h in video-memory units
    int32_t marker[2] = {CANVAS_MARKER_UNSET, CANVAS_MARKER_UNSET};
};
struct CanvasSet {
    CanvasEntry entries[2];
    int32_t count = 0;
    int32_t current = 0;
    int32_t scale = 0;
    int32_t size[2] = {0, 0};
};
extern CanvasSet VideoCanvases;

struct CanvasTarget;
struct OutputLayout;

// Blits a canvas's dirty part down to video memory.
void ResolveCanvas(int entry);
// Resolves every entry and forgets their placement (outside canvas mode).
void ResolveAndForgetCanvases(void);
// ResolveAndForgetCanvases, but only outside canvas mode.
void ForgetCanvasesOutsideCanvasMode(void);
// Resolves every entry, forgetting the placement only outside canvas mode.
void ResolveCanvasesForRead(void);
// Resolves the entries whose dirty rectangle meets this one.
void ResolveCanvasesIn(int x, int y, int w, int h);
bool CanvasDirtyIn(int x, int y, int w, int h);
void ReleaseCanvases(void);
// Makes the textures for the layout and places the entry's picture in its canvas; false on failure.
bool EnsureCanvases(const OutputLayout &layout, int entry);
// Copies a region of video memory into the canvas that shows it, scaled up.
void CopyToCanvas(int entry, int x, int y, int w, int h);
void CopyToCanvases(int x, int y, int w, int h, int skip_entry);
// A fill (texel colour) repeated in every placed canvas.
void FillCanvases(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);
// In canvas mode, the placed canvas whose shown area holds (x, y).
bool CanvasTargetAt(int x, int y, CanvasTarget *target);
// Grows the entry's dirty rectangle by what a batch drew there.
void CanvasDrawn(int entry, int x, int y, int w, int h);
// The entry whose origin is (x, y), or -1.
int CanvasEntryAt(int x, int y);
