#include "platform/sdl3_gpu_renderer.h"
#include "quon/log/log.h"

#include <algorithm>
#include <cstring>

static bool IsModeTwo(const RendererVertex &v)
{
    return v.a == 0x80 && (v.flags & 0x60) == 0x40;
}

static bool IsUntextured(const RendererVertex &v)
{
    return v.flags & VERTEX_UNTEXTURED;
}

static bool SharesVertex(const uint16_t *a, const uint16_t *b)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (a[i] == b[j]) return true;
    return false;
}

static void AddCall(DrawCall *calls, int room, int &n, uint8_t pipeline, int first, int count)
{
    if (n < room) calls[n] = {pipeline, first, count};
    n++;
}

// Triangles [first, end) of one mode-2 run: each group subtracts, and textured groups
// then draw their opaque texels, one primitive at a time so overlaps keep their order.
static void PlanModeTwo(const RendererVertex *v, const uint16_t *idx, int first, int end, DrawCall *calls, int room,
                        int &n)
{
    int t = first;
    while (t < end) {
        bool untextured = IsUntextured(v[idx[3 * t]]);
        int g = t + 1;
        while (g < end && IsUntextured(v[idx[3 * g]]) == untextured &&
               (untextured || SharesVertex(idx + 3 * (g - 1), idx + 3 * g)))
            g++;
        AddCall(calls, room, n, PIPE_SUBTRACT, 3 * t, 3 * (g - t));
        if (!untextured) AddCall(calls, room, n, PIPE_OPAQUE_TEXEL, 3 * t, 3 * (g - t));
        t = g;
    }
}

int PlanDraws(const RendererVertex *vertices, const uint16_t *indices, int index_count, DrawCall *calls, int room)
{
    int triangles = index_count / 3, n = 0, t = 0;
    while (t < triangles) {
        bool mode_two = IsModeTwo(vertices[indices[3 * t]]);
        int end = t + 1;
        while (end < triangles && IsModeTwo(vertices[indices[3 * end]]) == mode_two) end++;
        if (mode_two)
            PlanModeTwo(vertices, indices, t, end, calls, room, n);
        else
            AddCall(calls, room, n, PIPE_STANDARD, 3 * t, 3 * (end - t));
        t = end;
    }
    return n;
}

static bool SameColour(const RendererVertex &a, const RendererVertex &b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Each triangle's plane goes with its leading vertex, the one flat values come from; the
// fragment stage reads no other. No two triangles share a leading vertex but the two halves
// of a line's quadrilateral, whose colour follows one plane over the whole of it.
static void WriteTrianglePlanes(TrianglePlane *planes)
{
    const RendererVertex *v = Staging.vertices;
    for (int i = 0; i < Staging.indexCount; i += 3) {
        const uint16_t *t = Staging.indices + i;
        const RendererVertex &a = v[t[0]], &b = v[t[1]], &c = v[t[2]];
        bool flat = (a.flags & VERTEX_UNTEXTURED) && SameColour(a, b) && SameColour(a, c);
        planes[t[0]] = flat ? TrianglePlane{} : TrianglePlaneOf(a, b, c);
    }
}

static void CopySamplingDirty(SDL_GPUCopyPass *copy)
{
    int32_t *d = Renderer.dirty;
    if (d[2] <= 0 || d[3] <= 0) return;
    SDL_GPUTextureLocation a = {}, b = {};
    a.texture = Renderer.vram;
    b.texture = Renderer.sampling;
    a.x = b.x = static_cast<Uint32>(d[0]);
    a.y = b.y = static_cast<Uint32>(d[1]);
    SDL_CopyGPUTextureToTexture(copy, &a, &b, static_cast<Uint32>(d[2]), static_cast<Uint32>(d[3]), 1, false);
    d[0] = d[1] = d[2] = d[3] = 0;
}

static void UploadRegion(SDL_GPUCopyPass *copy, Uint32 offset, SDL_GPUBuffer *buffer, Uint32 size)
{
    SDL_GPUTransferBufferLocation from = {Renderer.staging, offset};
    SDL_GPUBufferRegion to = {buffer, 0, size};
    SDL_UploadToGPUBuffer(copy, &from, &to, true);
}

static bool UploadStaging(SDL_GPUCommandBuffer *cmd)
{
    auto *mapped = static_cast<uint8_t *>(SDL_MapGPUTransferBuffer(Renderer.device, Renderer.staging, true));
    if (!mapped) {
        QUON_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        return false;
    }
    Uint32 vertex_bytes = Staging.vertexCount * sizeof(RendererVertex), index_bytes = Staging.indexCount * 2;
    memcpy(mapped, Staging.vertices, vertex_bytes);
    memcpy(mapped + STAGING_INDEX_OFFSET, Staging.indices, index_bytes);
    WriteTrianglePlanes(reinterpret_cast<TrianglePlane *>(mapped + STAGING_PLANE_OFFSET));
    SDL_UnmapGPUTransferBuffer(Renderer.device, Renderer.staging);

    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    UploadRegion(copy, 0, Renderer.vertexBuffer, vertex_bytes);
    UploadRegion(copy, STAGING_INDEX_OFFSET, Renderer.indexBuffer, index_bytes);
    UploadRegion(copy, STAGING_PLANE_OFFSET, Renderer.planeBuffer, Staging.vertexCount * sizeof(TrianglePlane));
    if (Staging.textured) CopySamplingDirty(copy);
    SDL_EndGPUCopyPass(copy);
    return true;
}

// Where a batch is drawn: video memory, or a canvas covering part of it. Positions are
// video-memory units relative to the corner; each unit is `scale` target pixels.
struct PassFrame {
    SDL_GPUTexture *texture;
    int32_t corner[2];
    int32_t size[2];
    int32_t scale;
};

static void SetPassState(SDL_GPUCommandBuffer *cmd, SDL_GPURenderPass *pass, const PassFrame &frame)
{
    float f = static_cast<float>(Draw.horizontalFactor[1]) / static_cast<float>(Draw.horizontalFactor[0]);
    int s = frame.scale;
    float scale = static_cast<float>(s);
    float ox = static_cast<float>(Draw.offset[0] - frame.corner[0]);
    float oy = static_cast<float>(Draw.offset[1] - frame.corner[1]);
    // The vertex stage applies the offset, factor and scale; see VIEW_REACH.
    float half = static_cast<float>(std::min(VIEW_REACH * s, VIEW_MAX_HALF));
    SDL_GPUViewport viewport = {-half, -half, 2 * half, 2 * half, 0.0f, 1.0f};
    SDL_SetGPUViewport(pass, &viewport);
    // Clipped to the target: a canvas holds only part of the drawing area.
    const int32_t *a = Draw.drawingArea;
    int x1 = std::clamp(a[0] - frame.corner[0], 0, frame.size[0]);
    int x2 = std::clamp(a[0] + a[2] - frame.corner[0], 0, frame.size[0]);
    int y1 = std::clamp(a[1] - frame.corner[1], 0, frame.size[1]);
    int y2 = std::clamp(a[1] + a[3] - frame.corner[1], 0, frame.size[1]);
    SDL_Rect scissor = {x1 * s, y1 * s, std::max(x2 - x1, 0) * s, std::max(y2 - y1, 0) * s};
    SDL_SetGPUScissor(pass, &scissor);
    SDL_GPUBufferBinding vertices[2] = {{Renderer.vertexBuffer, 0}, {Renderer.planeBuffer, 0}};
    SDL_GPUBufferBinding indices = {Renderer.indexBuffer, 0};
    SDL_BindGPUVertexBuffers(pass, 0, vertices, 2);
    SDL_BindGPUIndexBuffer(pass, &indices, SDL_GPU_INDEXELEMENTSIZE_16BIT);
    SDL_GPUTextureSamplerBinding sampler = {Renderer.sampling, Renderer.sampler};
    SDL_BindGPUFragmentSamplers(pass, 0, &sampler, 1);
    DrawUniforms u = {{ox, oy},
                      {0.5f / (f * scale), 0.5f / scale},
                      {static_cast<float>(frame.size[0]), static_cast<float>(frame.size[1])}};
    SDL_PushGPUVertexUniformData(cmd, 0, &u, sizeof u);
}

static void DrawRuns(SDL_GPURenderPass *pass)
{
    // At most two calls per triangle, so this always has room.
    static DrawCall calls[2 * STAGING_INDICES / 3];
    int n = PlanDraws(Staging.vertices, Staging.indices, Staging.indexCount, calls, 2 * STAGING_INDICES / 3);
    SDL_GPUGraphicsPipeline *pipelines[3] = {Renderer.standard, Renderer.subtract, Renderer.opaqueTexel};
    int bound = -1;
    for (int k = 0; k < n; k++) {
        if (calls[k].pipeline != bound) {
            bound = calls[k].pipeline;
            SDL_BindGPUGraphicsPipeline(pass, pipelines[bound]);
        }
        SDL_DrawGPUIndexedPrimitives(pass, static_cast<Uint32>(calls[k].indexCount), 1,
                                     static_cast<Uint32>(calls[k].firstIndex), 0, 0);
    }
}

// At a scale of 2 or more the drawing lands in the scaled target and is brought down here.
static void ResolveScaledArea(void)
{
    int x1 = std::clamp(Draw.areaStart[0], 0, 1024), y1 = std::clamp(Draw.areaStart[1], 0, 512);
    int x2 = Draw.areaEnd[0] < -1 ? 0 : std::min(Draw.areaEnd[0], 1023) + 1;
    int y2 = Draw.areaEnd[1] < -1 ? 0 : std::min(Draw.areaEnd[1], 511) + 1;
    if (x2 <= x1 || y2 <= y1) return;
    int s = Draw.scale;
    BlitTextureRegion(Renderer.scaledTarget, {x1 * s, y1 * s, (x2 - x1) * s, (y2 - y1) * s}, Renderer.vram,
                      {x1, y1, x2 - x1, y2 - y1}, 0);
    MarkVramDirty(x1, y1, x2 - x1, y2 - y1);
}

static PassFrame VramFrame(void)
{
    bool scaled = Draw.scale >= 2 && Renderer.scaledTarget;
    return {scaled ? Renderer.scaledTarget : Renderer.vram, {0, 0}, {GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT}, Draw.scale};
}

static void DrawBatch(SDL_GPUCommandBuffer *cmd, const PassFrame &frame)
{
    SDL_GPUColorTargetInfo colour = {};
    colour.texture = frame.texture;
    colour.load_op = SDL_GPU_LOADOP_LOAD;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass *pass = SDL_BeginGPURenderPass(cmd, &colour, 1, nullptr);
    SetPassState(cmd, pass, frame);
    DrawRuns(pass);
    SDL_EndGPURenderPass(pass);
}

static void MarkVramDrawn(const PassFrame &frame)
{
    const int32_t *a = Draw.drawingArea;
    if (frame.texture == Renderer.scaledTarget)
        ResolveScaledArea();
    else
        MarkVramDirty(a[0], a[1], a[2], a[3]);
}

// Whether the drawing area, as far as it lies in video memory, is all inside the canvas.
static bool CanvasHoldsArea(const CanvasTarget &canvas)
{
    const int32_t *a = Draw.drawingArea;
    int x1 = std::max(a[0], 0), y1 = std::max(a[1], 0);
    int x2 = std::min(a[0] + a[2], GPU_VRAM_WIDTH), y2 = std::min(a[1] + a[3], GPU_VRAM_HEIGHT);
    return x1 >= canvas.corner[0] && y1 >= canvas.corner[1] && x2 <= canvas.corner[0] + canvas.size[0] &&
           y2 <= canvas.corner[1] + canvas.size[1];
}

// A batch goes into the canvas of the buffer its drawing area starts in. Whatever of the
// drawing area lies outside that canvas is drawn into video memory as well, with the canvases
// there brought down first and updated after, so neither side loses drawing.
void Draw_FlushBuffer(void)
{
    if (Staging.vertexCount == 0) return;
    if (!Renderer.ready) return;
    const int32_t *a = Draw.drawingArea;
    CanvasTarget canvas = {};
    bool into_canvas = RendererCanvasTargetAt(a[0], a[1], &canvas);
    bool into_vram = !into_canvas || !CanvasHoldsArea(canvas);
    RendererForgetCanvases();
    if (into_vram) RendererResolveCanvasesIn(a[0], a[1], a[2], a[3]);
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    if (!cmd || !UploadStaging(cmd)) return;
    if (into_vram) {
        PassFrame frame = VramFrame();
        DrawBatch(cmd, frame);
        MarkVramDrawn(frame);
        RendererCopyToCanvases(a[0], a[1], a[2], a[3], into_canvas ? canvas.entry : -1);
    }
    if (into_canvas) {
        DrawBatch(
            cmd,
            {canvas.texture, {canvas.corner[0], canvas.corner[1]}, {canvas.size[0], canvas.size[1]}, canvas.scale});
        RendererCanvasDrawn(canvas.entry, a[0], a[1], a[2], a[3]);
    }
    ResetStaging();
}
