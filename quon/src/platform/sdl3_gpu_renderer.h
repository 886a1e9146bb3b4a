#pragma once
// The renderer of video memory: the VramImage texture and its sampling copy, the
// vertex format, pipelines and drawing registers, primitive staging, the batch
// flush and the image transfers. Everything here runs on the main thread.
#include "quon/libgpu/packet.h"
#include "quon/libgpu/renderer.h"

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>

struct RendererVertex {
    int16_t x, y;
    uint16_t u, v;
    uint16_t clut;
    uint16_t flags;
    uint8_t r, g, b, a;
    uint8_t windowAndX, windowAndY, windowOrX, windowOrY;
};
static_assert(sizeof(RendererVertex) == 20);
static_assert(offsetof(RendererVertex, x) == 0 && offsetof(RendererVertex, y) == 2);
static_assert(offsetof(RendererVertex, u) == 4 && offsetof(RendererVertex, v) == 6);
static_assert(offsetof(RendererVertex, clut) == 8 && offsetof(RendererVertex, flags) == 10);
static_assert(offsetof(RendererVertex, r) == 12 && offsetof(RendererVertex, a) == 15);
static_assert(offsetof(RendererVertex, windowAndX) == 16 && offsetof(RendererVertex, windowOrY) == 19);

enum : uint16_t {
    VERTEX_POLYGON = 0x2000,
    VERTEX_DITHER = 0x4000,
    VERTEX_UNTEXTURED = 0x8000,
};

// The integer planes a triangle's texel coordinates and colour follow, relative to its leading
// vertex (the first of its three indices): at video-memory point (x, y),
// u = u0 + (du[0] (x - x0) + du[1] (y - y0)) / denominator, and v, r, g and b likewise. All
// terms are reduced together to lowest terms; the denominator is positive, and 0 only when the
// triangle has no area. Evaluated per pixel, so no clipping or interpolation by the GPU can
// move a value.
struct TrianglePlane {
    int32_t du[2];
    int32_t dv[2];
    int32_t denominator;
    int32_t dr[2];
    int32_t dg[2];
    int32_t db[2];
};
static_assert(sizeof(TrianglePlane) == 44);
static_assert(offsetof(TrianglePlane, denominator) == 16 && offsetof(TrianglePlane, dr) == 20);
static_assert(offsetof(TrianglePlane, db) == 36);

constexpr int STAGING_VERTICES = 4096;
constexpr int STAGING_INDICES = 6144;
constexpr uint32_t STAGING_INDEX_OFFSET = STAGING_VERTICES * sizeof(RendererVertex);
// Triangle planes travel after the indices, one per vertex (only leading vertices carry one).
constexpr uint32_t STAGING_PLANE_OFFSET = STAGING_INDEX_OFFSET + STAGING_INDICES * 2;
constexpr uint32_t STAGING_BYTES = STAGING_PLANE_OFFSET + STAGING_VERTICES * sizeof(TrianglePlane);
// The viewport spans this many video-memory units on each side of the target's origin (the
// vertex stage's REACH; at scale 1 it is 4096 wide, what every device allows), in target
// pixels at most this half-size (its MAX_VIEW_HALF).
constexpr int VIEW_REACH = 2048;
constexpr int VIEW_MAX_HALF = 8192;
constexpr uint32_t VRAM_TEXTURE_BYTES = GPU_VRAM_WIDTH * GPU_VRAM_HEIGHT * 4;

struct DrawUniforms {
    float offset[2];
    float halfPixel[2];
    float targetSize[2];
};
static_assert(sizeof(DrawUniforms) == 24);

struct DrawState {
    uint16_t drawMode = 0;
    int32_t dither = 0;
    int32_t ditherDisabled = 0;
    uint32_t textureWindow = 0x0000FFFF;
    int32_t areaStart[2] = {0, 0};
    int32_t areaEnd[2] = {65536, 65536};
    int32_t drawingArea[4] = {0, 0, 1024, 512};
    int32_t offset[2] = {0, 0};
    int32_t horizontalFactor[2] = {1, 1};
    int32_t scale = 1;
};
extern DrawState Draw;

struct StagingArea {
    RendererVertex vertices[STAGING_VERTICES];
    uint16_t indices[STAGING_INDICES];
    uint16_t vertexCount;
    int32_t indexCount;
    uint8_t textured;
};
extern StagingArea Staging;

// The GPU objects, created once for the device by CreateGpuResources.
struct RendererResources {
    SDL_GPUDevice *device;
    SDL_GPUTexture *vram;
    SDL_GPUTexture *sampling;
    SDL_GPUSampler *sampler;
    SDL_GPUBuffer *vertexBuffer;
    SDL_GPUBuffer *indexBuffer;
    SDL_GPUBuffer *fillQuadBuffer;
    SDL_GPUBuffer *planeBuffer;
    SDL_GPUTransferBuffer *staging;
    SDL_GPUTransferBuffer *imageUpload;
    SDL_GPUTransferBuffer *imageDownload;
    SDL_GPUGraphicsPipeline *standard;
    SDL_GPUGraphicsPipeline *subtract;
    SDL_GPUGraphicsPipeline *opaqueTexel;
    SDL_GPUGraphicsPipeline *clear;
    // Drawn into instead of vram while the scale is 2 or more (owned by the display code).
    SDL_GPUTexture *scaledTarget;
    // The frame command buffer: open until a submission; a submitter sets it back to null.
    SDL_GPUCommandBuffer *cmd;
    int32_t dirty[4]; // sampling copy's stale rectangle: x, y, w, h
    uint8_t ready;    // every object above (but scaledTarget) exists
};
extern RendererResources Renderer;

// A canvas a batch can be drawn into: the video-memory position of its top-left corner, its
// size in video-memory units and the scale its texture was made at.
struct CanvasTarget {
    SDL_GPUTexture *texture;
    int32_t entry;
    int32_t corner[2];
    int32_t size[2];
    int32_t scale;
};

// What the renderer asks of the window code. Each may be null: no lazy start-up, no
// scaled target, no canvases.
struct RendererPlatform {
    bool (*initPlatform)(void); // window, device, swapchain and CreateGpuResources
    void (*upscaleVramRegion)(int x, int y, int w, int h);
    // Outside canvas mode: resolves the canvases and forgets where they were placed.
    void (*resolveAndForgetCanvases)(void);
    // Canvas mode only: the canvas whose shown area holds (x, y), when it is placed.
    bool (*canvasTargetAt)(int x, int y, CanvasTarget *target);
    void (*canvasDrawn)(int entry, int x, int y, int w, int h);
    // Whether a canvas holds drawing in this rectangle that video memory has not got yet.
    bool (*canvasDirtyIn)(int x, int y, int w, int h);
    // Brings the canvases' drawing in this rectangle down to video memory.
    void (*resolveCanvasesIn)(int x, int y, int w, int h);
    // Repeats a fill (texel colour) or a write into video memory in the canvases showing it.
    void (*fillCanvases)(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);
    void (*copyToCanvases)(int x, int y, int w, int h, int skip_entry);
};
const RendererPlatform *Draw_SetPlatform(const RendererPlatform *platform);
// Starts the platform when the resources are not there yet; whether they are now.
bool RendererEnsurePlatform(void);
void RendererUpscale(int x, int y, int w, int h);
void RendererForgetCanvases(void);
bool RendererCanvasTargetAt(int x, int y, CanvasTarget *target);
void RendererCanvasDrawn(int entry, int x, int y, int w, int h);
bool RendererCanvasDirtyIn(int x, int y, int w, int h);
void RendererResolveCanvasesIn(int x, int y, int w, int h);
void RendererFillCanvases(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);
void RendererCopyToCanvases(int x, int y, int w, int h, int skip_entry = -1);

// Pixel and texel conversions.
uint8_t Expand5(unsigned n);
unsigned Reduce8(uint8_t t);
void PixelToTexel(uint16_t pixel, uint8_t *texel);
uint16_t TexelToPixel(const uint8_t *texel);
void FillColourToTexel(uint8_t r, uint8_t g, uint8_t b, uint8_t *texel);

// Start-up for the given device: textures (cleared), sampler, buffers, shaders and pipelines.
bool CreateGpuResources(SDL_GPUDevice *device);
// A 2D RGBA8 texture of one level, the form of every video-memory-like image here.
SDL_GPUTexture *CreateRgba8Texture(SDL_GPUDevice *device, Uint32 width, Uint32 height, SDL_GPUTextureUsageFlags usage);
void ReleaseGpuResources(void);

void MarkVramDirty(int x, int y, int w, int h);
SDL_GPUCommandBuffer *AcquireCmd(void);
void UploadTextureRegion(SDL_GPUTexture *texture, int x, int y, int row_length, int skip_x, int skip_y, int w, int h);
void BlitTextureRegion(SDL_GPUTexture *source, const SDL_Rect &from, SDL_GPUTexture *destination, const SDL_Rect &to,
                       int load_op);

// Drawing registers (E1 to E6) and the two setters nothing in the program calls.
void Draw_SetDrawMode(uint32_t word);
void Draw_SetTextureWindow(int mask_x, int mask_y, int offset_x, int offset_y);
void Draw_SetAreaStart(int x, int y);
void Draw_SetAreaEnd(int x, int y);
void Draw_SetOffset(int x, int y);
void Draw_SetMaskMode(int set_mask, int check_mask);
int Draw_SetDitherDisabled(int value);
int Draw_GetDitherDisabled(void);
int Draw_SetHorizontalScale(int first, int second);

// Primitive submission.
int Draw_PushPrim(const uint64_t *slot, int left);
void ResetStaging(void);
// Slots a primitive with this command byte occupies (1 for other bytes).
int PrimitiveSlots(uint8_t command);

// Batch flush and its draw plan.
enum RendererPipeline { PIPE_STANDARD = 0, PIPE_SUBTRACT = 1, PIPE_OPAQUE_TEXEL = 2 };
struct DrawCall {
    uint8_t pipeline;
    int32_t firstIndex;
    int32_t indexCount;
};
// Fills `calls` (room for `room`); returns how many the index list needs.
int PlanDraws(const RendererVertex *vertices, const uint16_t *indices, int index_count, DrawCall *calls, int room);
TrianglePlane TrianglePlaneOf(const RendererVertex &a, const RendererVertex &b, const RendererVertex &c);
void Draw_FlushBuffer(void);

// Image transfers.
struct ReadbackRecord {
    uint32_t offset;
    int32_t w, h;
    uint32_t spare;
    uint16_t *destination;
};
constexpr int MAX_READBACKS = 16;
struct ReadbackList {
    ReadbackRecord records[MAX_READBACKS];
    int32_t count;
    uint32_t cursor;
    // One per pending record: a fence handed back before it signals can be reused for a
    // later submission, so each is kept until the sync has waited on all of them.
    SDL_GPUFence *fences[MAX_READBACKS];
};
extern ReadbackList Readbacks;

void FillRect(SDL_GPUTexture *target, int target_w, int target_h, int x, int y, int w, int h, uint8_t r, uint8_t g,
              uint8_t b);
void Draw_FillImage(const RECT *rect, uint8_t r, uint8_t g, uint8_t b);
void Draw_LoadImage(const RECT *rect, const void *pixels);
void Draw_StoreImage(const RECT *rect, void *pixels);
int Draw_ExequeSync(void);
// Waits for and lets go of the fences of pending read-backs.
void ReleaseReadbackFences(void);
void Draw_MoveImage(const RECT *source, int x, int y);

// The operation table for the GPU queue (Quon_GpuSetRenderer).
extern const GpuRenderer RendererTable;
