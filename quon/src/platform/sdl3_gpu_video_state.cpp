/*
 * Saves and restores the display and drawing registers as a fixed byte block, and the 1024 x 512
 * video memory either through a caller's buffer or through one texture kept on the GPU. A register
 * save goes through Gather and is then written out byte by byte; a load runs Parse, Clamp and
 * Store in that order. The operations flush buffered drawing and resolve the canvases before they
 * copy or replace video memory, so the texture is up to date first. Video memory and the register
 * block are handled by separate calls, and neither includes the other.
 */
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_gpu_renderer.h"
#include "platform/sdl3_video.h"
#include "quon/log/log.h"

#include <algorithm>
#include <cstring>

// The single GPU-side snapshot: made by the first Quon_VramSaveGpu, overwritten by later ones and
// freed by ReleaseVramSnapshot.
static SDL_GPUTexture *g_snapshot;

static void Put32(uint8_t *block, int offset, uint32_t value)
{
    // Lowest byte first whatever the host's byte order, and with no alignment needed: 0x12345678
    // is stored as 78 56 34 12.
    for (int i = 0; i < 4; i++) block[offset + i] = (uint8_t)(value >> (8 * i));
}

static void Put16(uint8_t *block, int offset, uint16_t value)
{
    block[offset] = (uint8_t)value;
    block[offset + 1] = (uint8_t)(value >> 8);
}

static int32_t Get32(const uint8_t *block, int offset)
{
    // Assembled unsigned, because shifting a byte into the sign bit belongs in an unsigned type;
    // the cast at the end brings negative values back.
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)block[offset + i] << (8 * i);
    return (int32_t)v;
}

static uint16_t Get16(const uint8_t *block, int offset)
{
    return (uint16_t)(block[offset] | block[offset + 1] << 8);
}

// The record as the block lays it out, fields in offset order.
struct VideoStateFields {
    int32_t displayStart[2], displaySize[2], shownSize[2];
    int32_t offset[2], areaStart[2], areaEnd[2], drawingArea[4];
    uint16_t drawMode;
    uint32_t textureWindow;
    int32_t horizontalFactor[2], dither;
    uint8_t displayEnabled, rgb24;
    int32_t rangeWidth, layoutSize[2];
    int32_t canvasOrigins[4], canvasCount, canvasCurrent;
};

static VideoStateFields Gather(void)
{
    const DisplayRegisters &d = VideoDisplay;
    const DrawState &r = Draw;
    VideoStateFields f = {};
    memcpy(f.displayStart, d.displayStart, sizeof f.displayStart);
    memcpy(f.displaySize, d.displaySize, sizeof f.displaySize);
    memcpy(f.shownSize, VideoPlatform.shownSize, sizeof f.shownSize);
    memcpy(f.offset, r.offset, sizeof f.offset);
    memcpy(f.areaStart, r.areaStart, sizeof f.areaStart);
    memcpy(f.areaEnd, r.areaEnd, sizeof f.areaEnd);
    memcpy(f.drawingArea, r.drawingArea, sizeof f.drawingArea);
    f.drawMode = r.drawMode;
    f.textureWindow = r.textureWindow;
    memcpy(f.horizontalFactor, r.horizontalFactor, sizeof f.horizontalFactor);
    f.dither = r.dither;
    f.displayEnabled = d.displayEnabled;
    f.rgb24 = d.rgb24;
    f.rangeWidth = d.rangeWidth;
    memcpy(f.layoutSize, d.layoutSize, sizeof f.layoutSize);
    for (int i = 0; i < 2; i++) {
        // Origins are flattened to x, y pairs: entry 0 fills elements 0 and 1, entry 1 fills 2 and
        // 3. Both are taken whatever the count says.
        f.canvasOrigins[2 * i] = VideoCanvases.entries[i].origin[0];
        f.canvasOrigins[2 * i + 1] = VideoCanvases.entries[i].origin[1];
    }
    f.canvasCount = VideoCanvases.count;
    f.canvasCurrent = VideoCanvases.current;
    return f;
}

int Quon_VideoStateSize(void)
{
    return VIDEO_STATE_SIZE;
}

void Quon_VideoStateSave(void *block)
{
    // Flushed before Gather so that the record is taken after the buffered drawing has been dealt
    // with.
    Draw_FlushBuffer();
    VideoStateFields f = Gather();
    uint8_t *b = (uint8_t *)block;
    // Clears the gaps at bytes 66-67 and 86-87 and whatever follows byte 123, so equal states give
    // equal blocks. The caller's block must hold VIDEO_STATE_SIZE bytes.
    memset(b, 0, VIDEO_STATE_SIZE);
    // Each pair takes 8 bytes, so this order is part of the format: shownSize, at index 2, lands
    // at bytes 16 and 20. Parse keeps the same list, and a change to one must be made in both.
    const int32_t *ints1[] = {f.displayStart, f.displaySize, f.shownSize, f.offset, f.areaStart, f.areaEnd};
    for (int i = 0; i < 6; i++) {
        Put32(b, 8 * i, (uint32_t)ints1[i][0]);
        Put32(b, 8 * i + 4, (uint32_t)ints1[i][1]);
    }
    for (int i = 0; i < 4; i++) Put32(b, 48 + 4 * i, (uint32_t)f.drawingArea[i]);
    Put16(b, 64, f.drawMode);
    Put32(b, 68, f.textureWindow);
    Put32(b, 72, (uint32_t)f.horizontalFactor[0]);
    Put32(b, 76, (uint32_t)f.horizontalFactor[1]);
    Put32(b, 80, (uint32_t)f.dither);
    b[84] = f.displayEnabled;
    b[85] = f.rgb24;
    Put32(b, 88, (uint32_t)f.rangeWidth);
    Put32(b, 92, (uint32_t)f.layoutSize[0]);
    Put32(b, 96, (uint32_t)f.layoutSize[1]);
    for (int i = 0; i < 4; i++) Put32(b, 100 + 4 * i, (uint32_t)f.canvasOrigins[i]);
    Put32(b, 116, (uint32_t)f.canvasCount);
    Put32(b, 120, (uint32_t)f.canvasCurrent);
}

static VideoStateFields Parse(const uint8_t *b)
{
    VideoStateFields f = {};
    // Same order as the list in Quon_VideoStateSave; the offsets below mirror the ones there too.
    int32_t *ints1[] = {f.displayStart, f.displaySize, f.shownSize, f.offset, f.areaStart, f.areaEnd};
    for (int i = 0; i < 6; i++) {
        ints1[i][0] = Get32(b, 8 * i);
        ints1[i][1] = Get32(b, 8 * i + 4);
    }
    for (int i = 0; i < 4; i++) f.drawingArea[i] = Get32(b, 48 + 4 * i);
    f.drawMode = Get16(b, 64);
    f.textureWindow = (uint32_t)Get32(b, 68);
    f.horizontalFactor[0] = Get32(b, 72);
    f.horizontalFactor[1] = Get32(b, 76);
    f.dither = Get32(b, 80);
    // Only the lowest bit counts, so a flag byte from the block always becomes 0 or 1.
    f.displayEnabled = b[84] & 1;
    f.rgb24 = b[85] & 1;
    f.rangeWidth = Get32(b, 88);
    f.layoutSize[0] = Get32(b, 92);
    f.layoutSize[1] = Get32(b, 96);
    for (int i = 0; i < 4; i++) f.canvasOrigins[i] = Get32(b, 100 + 4 * i);
    f.canvasCount = Get32(b, 116);
    f.canvasCurrent = Get32(b, 120);
    return f;
}

// A state block may be damaged: every value that indexes a table, divides or sizes a blit is
// brought into the range the display and drawing commands themselves can produce.
static void Clamp(VideoStateFields &f)
{
    for (int i = 0; i < 2; i++) {
        // Masks wrap instead of limiting: horizontal starts become even values from 0 to 1022,
        // vertical ones 0 to 1023. A horizontal 0x405 becomes 4, and -1 becomes 1022.
        f.displayStart[i] &= i == 0 ? 0x3FE : 0x3FF;
        f.canvasOrigins[2 * i] &= 0x3FE;
        f.canvasOrigins[2 * i + 1] &= 0x3FF;
    }
    // The lower bound of 1 keeps a zero or negative size from reaching later divisions and blits.
    f.displaySize[0] = std::clamp(f.displaySize[0], 1, 1024);
    f.displaySize[1] = std::clamp(f.displaySize[1], 1, 512);
    f.layoutSize[0] = std::clamp(f.layoutSize[0], 1, 1024);
    f.layoutSize[1] = std::clamp(f.layoutSize[1], 1, 512);
    f.rangeWidth = std::clamp(f.rangeWidth, -409, 409);
    f.offset[0] = std::clamp(f.offset[0], -1023, 1023);
    f.offset[1] = std::clamp(f.offset[1], -511, 511);
    for (int i = 0; i < 2; i++) {
        f.areaStart[i] = std::clamp(f.areaStart[i], 0, 1023);
        f.areaEnd[i] = std::clamp(f.areaEnd[i], 0, 65536);
        f.drawingArea[i] = std::clamp(f.drawingArea[i], 0, 1023);
        f.drawingArea[2 + i] = std::clamp(f.drawingArea[2 + i], 1, 1024);
    }
    f.drawMode &= 0x1FF;
    f.dither &= 1;
    // If either factor is zero, both are replaced, which gives a plain 1:1 ratio. Mending only the
    // zero one would pair it with an unrelated number: 0 and 5 become 1 and 1, not 1 and 5.
    if (f.horizontalFactor[0] == 0 || f.horizontalFactor[1] == 0) f.horizontalFactor[0] = f.horizontalFactor[1] = 1;
    // VideoCanvases entries 0 and 1 are the ones a block carries, hence the limit of 2.
    f.canvasCount = std::clamp(f.canvasCount, 0, 2);
    // With no canvases the upper bound would be -1, below the lower one, which std::clamp does not
    // allow, so that case is split off. With a count of 2, a current of 7 becomes 1.
    f.canvasCurrent = f.canvasCount == 0 ? 0 : std::clamp(f.canvasCurrent, 0, f.canvasCount - 1);
}

static void Store(const VideoStateFields &f)
{
    DisplayRegisters &d = VideoDisplay;
    DrawState &r = Draw;
    memcpy(d.displayStart, f.displayStart, sizeof f.displayStart);
    memcpy(d.displaySize, f.displaySize, sizeof f.displaySize);
    memcpy(VideoPlatform.shownSize, f.shownSize, sizeof f.shownSize);
    memcpy(r.offset, f.offset, sizeof f.offset);
    memcpy(r.areaStart, f.areaStart, sizeof f.areaStart);
    memcpy(r.areaEnd, f.areaEnd, sizeof f.areaEnd);
    memcpy(r.drawingArea, f.drawingArea, sizeof f.drawingArea);
    r.drawMode = f.drawMode;
    r.textureWindow = f.textureWindow;
    memcpy(r.horizontalFactor, f.horizontalFactor, sizeof f.horizontalFactor);
    r.dither = f.dither;
    d.displayEnabled = f.displayEnabled;
    d.rgb24 = f.rgb24;
    d.rangeWidth = f.rangeWidth;
    memcpy(d.layoutSize, f.layoutSize, sizeof f.layoutSize);
    for (int i = 0; i < 2; i++) {
        VideoCanvases.entries[i].origin[0] = f.canvasOrigins[2 * i];
        VideoCanvases.entries[i].origin[1] = f.canvasOrigins[2 * i + 1];
    }
    VideoCanvases.count = f.canvasCount;
    VideoCanvases.current = f.canvasCurrent;
    // The registers have just changed under the 24-bit picture, so it must not be taken as
    // current.
    d.rgb24Valid = 0;
}

void Quon_VideoStateLoad(const void *block)
{
    VideoStateFields f = Parse((const uint8_t *)block);
    Clamp(f);
    // Old drawing and canvases are finished while the old registers and origins are still in
    // place. Store comes last because it overwrites both.
    Draw_FlushBuffer();
    ResolveAndForgetCanvases();
    Store(f);
}

int Quon_VramSize(void)
{
    return VRAM_BLOCK_SIZE;
}

static bool HaveVram(void)
{
    return VideoPlatform.device && Renderer.vram;
}

// Submits the frame's work and waits for it: the bytes are there when this returns 1.
static bool SubmitAndWait(SDL_GPUCommandBuffer *cmd)
{
    // A submitted command buffer may not be recorded into again, so the shared pointer is dropped
    // before the submit, whether or not that succeeds.
    Renderer.cmd = nullptr;
    SDL_GPUFence *fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    if (!fence) {
        QUON_LOGE("SDL_SubmitGPUCommandBufferAndAcquireFence: %s", SDL_GetError());
        return false;
    }
    SDL_WaitForGPUFences(VideoPlatform.device, true, &fence, 1);
    SDL_ReleaseGPUFence(VideoPlatform.device, fence);
    return true;
}

// Copies a rectangle of a texture into destination, which must hold w * h * 4 bytes in rows
// without gaps. It blocks until the GPU is done and returns 1, or 0 for an empty rectangle or a
// failed step.
int DownloadTextureRegion(SDL_GPUTexture *texture, int x, int y, int w, int h, void *destination)
{
    if (w <= 0 || h <= 0) return 0;
    Draw_ExequeSync();
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    if (!cmd) return 0;
    // Four bytes a pixel: the whole of video memory is 1024 * 512 * 4 = 2097152 bytes.
    uint32_t bytes = (uint32_t)w * (uint32_t)h * 4;
    SDL_GPUTransferBuffer *buffer = Renderer.imageDownload;
    SDL_GPUTransferBuffer *temporary = nullptr;
    // The renderer's shared download buffer serves requests up to VRAM_BLOCK_SIZE; a larger one
    // gets a buffer of its own, released at the end.
    if (bytes > (uint32_t)VRAM_BLOCK_SIZE) {
        SDL_GPUTransferBufferCreateInfo info = {SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD, bytes, 0};
        temporary = buffer = SDL_CreateGPUTransferBuffer(VideoPlatform.device, &info);
        if (!buffer) {
            QUON_LOGE("SDL_CreateGPUTransferBuffer: %s", SDL_GetError());
            return 0;
        }
    }
    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTextureRegion region = {texture, 0, 0, (Uint32)x, (Uint32)y, 0, (Uint32)w, (Uint32)h, 1};
    // Zero row length and height tell SDL that the rows are tightly packed, which lets a single
    // memcpy fetch the picture.
    SDL_GPUTextureTransferInfo to = {buffer, 0, 0, 0};
    SDL_DownloadFromGPUTexture(copy, &region, &to);
    SDL_EndGPUCopyPass(copy);
    int ok = 0;
    // The buffer is mapped only after the fence, since the download has not reached it before
    // then.
    if (SubmitAndWait(cmd)) {
        void *mapped = SDL_MapGPUTransferBuffer(VideoPlatform.device, buffer, false);
        if (mapped) {
            memcpy(destination, mapped, bytes);
            SDL_UnmapGPUTransferBuffer(VideoPlatform.device, buffer);
            ok = 1;
        } else {
            QUON_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        }
    }
    if (temporary) SDL_ReleaseGPUTransferBuffer(VideoPlatform.device, temporary);
    return ok;
}

int Quon_VramSaveCpu(void *buffer)
{
    if (!buffer || !HaveVram()) return 0;
    Draw_FlushBuffer();
    ResolveCanvasesForRead();
    return DownloadTextureRegion(Renderer.vram, 0, 0, 1024, 512, buffer);
}

// After any restore the whole of video memory is new to the sampling copy and the 24-bit picture.
static void AfterVramRestore(void)
{
    MarkVramDirty(0, 0, 1024, 512);
    UpscaleVramRegion(0, 0, 1024, 512);
    VideoDisplay.rgb24Valid = 0;
}

int Quon_VramLoadCpu(const void *buffer)
{
    if (!buffer || !HaveVram()) return 0;
    Draw_FlushBuffer();
    // Must come before the upload: canvases resolved afterwards could put older pixels over the
    // restored ones.
    ResolveAndForgetCanvases();
    // The last argument lets SDL hand out fresh memory if an earlier upload still uses this
    // buffer, so that upload's data is not overwritten.
    void *mapped = SDL_MapGPUTransferBuffer(VideoPlatform.device, Renderer.imageUpload, true);
    if (!mapped) {
        QUON_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        return 0;
    }
    memcpy(mapped, buffer, VRAM_BLOCK_SIZE);
    SDL_UnmapGPUTransferBuffer(VideoPlatform.device, Renderer.imageUpload);
    UploadTextureRegion(Renderer.vram, 0, 0, 1024, 0, 0, 1024, 512);
    AfterVramRestore();
    return 1;
}

// Records the copy into the current command buffer without submitting or waiting. True means it
// was recorded, not that the GPU has finished it.
static bool CopyWholeVram(SDL_GPUTexture *from, SDL_GPUTexture *to)
{
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    if (!cmd) return false;
    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTextureLocation source = {from, 0, 0, 0, 0, 0};
    SDL_GPUTextureLocation destination = {to, 0, 0, 0, 0, 0};
    SDL_CopyGPUTextureToTexture(copy, &source, &destination, 1024, 512, 1, false);
    SDL_EndGPUCopyPass(copy);
    return true;
}

int Quon_VramSaveGpu(void)
{
    if (!HaveVram()) return 0;
    Draw_FlushBuffer();
    ResolveCanvasesForRead();
    if (!g_snapshot) {
        // Created on first use and kept, so later saves reuse the texture and replace its
        // contents.
        g_snapshot = CreateRgba8Texture(VideoPlatform.device, 1024, 512, SDL_GPU_TEXTUREUSAGE_SAMPLER);
        if (!g_snapshot) {
            QUON_LOGE("SDL_CreateGPUTexture(vram_snapshot): %s", SDL_GetError());
            return 0;
        }
    }
    return CopyWholeVram(Renderer.vram, g_snapshot) ? 1 : 0;
}

bool Quon_VramLoadGpu(void)
{
    // Without an earlier Quon_VramSaveGpu there is nothing to restore, and video memory stays as
    // it is.
    if (!HaveVram() || !g_snapshot) return false;
    Draw_FlushBuffer();
    ResolveAndForgetCanvases();
    if (!CopyWholeVram(g_snapshot, Renderer.vram)) return false;
    // Follows the copy because the upscaling has to work from the restored pixels.
    AfterVramRestore();
    return true;
}

void ReleaseVramSnapshot(void)
{
    // Needs the device that made the texture, so it has to run before that device is destroyed.
    // Clearing the pointer makes a second call do nothing and lets a later save create a new
    // snapshot.
    if (g_snapshot) SDL_ReleaseGPUTexture(VideoPlatform.device, g_snapshot);
    g_snapshot = nullptr;
}
