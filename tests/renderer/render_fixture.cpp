/*
 * Supplies the device, the drawing and reading helpers and the reference arithmetic for the
 * renderer tests. The device and window are made once and shared through file-level variables,
 * while SetUp puts the drawing state, queue and video memory back to a known start. A test loads
 * or dispatches words and then reads pixels back through the same renderer. The expected values
 * come from integer-only functions that never touch the GPU, so they can be compared exactly.
 */
#include "tests/renderer/render_fixture.h"

#include "quon/libgpu/driver.h"
#include "quon/libgpu/queue.h"
#include "quon/libgpu/renderer.h"
#include "tests/support/xvfb.h"

#include <SDL3/SDL.h>

#include <cstring>
#include <utility>

static SDL_GPUDevice *g_device;
static SDL_Window *g_window;

void RenderTest::SetUpTestSuite()
{
    // The suite's setup can run again when tests are repeated; the existing device is then kept.
    if (g_device) return;
    // The X server has to be running before SDL opens its video driver.
    ASSERT_GE(TestXvfbStart(), 0);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    g_device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
    ASSERT_NE(g_device, nullptr) << SDL_GetError();
    g_window = SDL_CreateWindow("renderer", 320, 240, 0);
    ASSERT_NE(g_window, nullptr) << SDL_GetError();
    ASSERT_TRUE(SDL_ClaimWindowForGPUDevice(g_device, g_window)) << SDL_GetError();
    ASSERT_TRUE(CreateGpuResources(g_device));
    Quon_GpuSetRenderer(&RendererTable);
}

// Tests also call this themselves between drawings in a loop. They rely on the background being
// exactly 0.
void RenderTest::SetUp()
{
    ASSERT_TRUE(Renderer.ready);
    Draw = DrawState{};
    ResetStaging();
    GpuQueue.count = 0;
    RECT all = {0, 0, 1024, 512};
    Draw_FillImage(&all, 0, 0, 0);
}

void RenderTest::Dispatch(const std::vector<uint32_t> &words)
{
    // Each 32-bit word is widened to fill a 64-bit slot of its own.
    std::vector<uint64_t> slots(words.begin(), words.end());
    DispatchPackets(slots.data(), static_cast<int>(slots.size()));
    Draw_FlushBuffer();
}

void RenderTest::Load(int x, int y, int w, int h, const std::vector<uint16_t> &pixels)
{
    RECT r = {int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
    Quon_GpuLoadImage(&r, pixels.data());
}

std::vector<uint16_t> RenderTest::Read(int x, int y, int w, int h)
{
    // The filler keeps pixels that were not written from passing as cleared ones.
    std::vector<uint16_t> out(static_cast<size_t>(w) * h, 0xDEAD);
    RECT r = {int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
    Quon_GpuStoreImage(&r, out.data());
    GpuFullFlush();
    return out;
}

uint16_t RenderTest::Pixel(int x, int y)
{
    return Read(x, y, 1, 1)[0];
}

std::vector<uint8_t> RenderTest::RawTexels(int x, int y, int w, int h)
{
    // Batched drawing has to be flushed before the copy is recorded, or the copy would miss it.
    Draw_FlushBuffer();
    SDL_GPUTransferBufferCreateInfo info = {SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD, Uint32(w * h * 4), 0};
    SDL_GPUTransferBuffer *buffer = SDL_CreateGPUTransferBuffer(g_device, &info);
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTextureRegion from = {};
    from.texture = Renderer.vram;
    from.x = Uint32(x);
    from.y = Uint32(y);
    from.w = Uint32(w);
    from.h = Uint32(h);
    from.d = 1;
    SDL_GPUTextureTransferInfo to = {buffer, 0, Uint32(w), Uint32(h)};
    SDL_DownloadFromGPUTexture(copy, &from, &to);
    SDL_EndGPUCopyPass(copy);
    SDL_GPUFence *fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    // A submitted command buffer must not be used again, so the renderer has to let go of it.
    Renderer.cmd = nullptr;
    // The buffer holds the texels only once the GPU has finished, so the wait comes before the
    // mapping.
    SDL_WaitForGPUFences(g_device, true, &fence, 1);
    SDL_ReleaseGPUFence(g_device, fence);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    memcpy(out.data(), SDL_MapGPUTransferBuffer(g_device, buffer, false), out.size());
    SDL_UnmapGPUTransferBuffer(g_device, buffer);
    SDL_ReleaseGPUTransferBuffer(g_device, buffer);
    return out;
}

uint32_t Pos(int x, int y)
{
    // Without the mask a negative x would overwrite y: Pos(-1, 2) is 0x0002FFFF.
    return static_cast<uint32_t>((x & 0xFFFF) | (y << 16));
}

uint32_t Rgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r | g << 8 | b << 16);
}

uint16_t Pix(int r, int g, int b, bool mask)
{
    return static_cast<uint16_t>(r | g << 5 | b << 10 | (mask ? 0x8000 : 0));
}

uint16_t ClutWord(int x, int y)
{
    // x has to be a multiple of 16, as the remainder is lost: (256, 500) gives 0x7D10.
    return static_cast<uint16_t>((y << 6) | (x / 16));
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    // Division in C++ rounds toward zero, so negative values take another route: -1 / 4 gives -1,
    // and -4 / 4 stays -1.
    return a >= 0 ? a / b : -((b - 1 - a) / b);
}

// Solves the plane through the three corners, with slopes a / det and b / det. Doubling the
// distances keeps the half-pixel centre whole. The corners must not lie on one line, or det is 0.
int64_t ExactInterpolation(const int *x, const int *y, const int *value, int px, int py)
{
    int64_t ex1 = x[1] - x[0], ey1 = y[1] - y[0], ex2 = x[2] - x[0], ey2 = y[2] - y[0];
    int64_t d1 = value[1] - value[0], d2 = value[2] - value[0];
    int64_t det = ex1 * ey2 - ex2 * ey1, a = d1 * ey2 - d2 * ey1, b = d2 * ex1 - d1 * ex2;
    int64_t n = a * (2 * (px - x[0]) + 1) + b * (2 * (py - y[0]) + 1), den = 2 * det;
    // FloorDiv needs a positive divisor, and det is negative for one of the two windings.
    if (den < 0) {
        n = -n;
        den = -den;
    }
    return value[0] + FloorDiv(n, den);
}

bool TopLeftCovers(const int *x, const int *y, int px, int py)
{
    // Doubled coordinates keep the centre (px + 0.5, py + 0.5) on the integer grid.
    int64_t ax[3], ay[3];
    for (int k = 0; k < 3; k++) {
        ax[k] = 2 * int64_t(x[k]);
        ay[k] = 2 * int64_t(y[k]);
    }
    int64_t area = (ax[1] - ax[0]) * (ay[2] - ay[0]) - (ay[1] - ay[0]) * (ax[2] - ax[0]);
    if (area == 0) return false;
    // Swapping two corners gives both windings the same sign, so the order of the corners does not
    // matter.
    if (area < 0) {
        std::swap(ax[1], ax[2]);
        std::swap(ay[1], ay[2]);
    }
    int64_t cx = 2 * int64_t(px) + 1, cy = 2 * int64_t(py) + 1;
    for (int k = 0; k < 3; k++) {
        int64_t dx = ax[(k + 1) % 3] - ax[k], dy = ay[(k + 1) % 3] - ay[k];
        // For (0, 0), (10, 0), (0, 10) and pixel (9, 0), the slanted edge gives -20 * 1 - 20 * -1
        // = 0; it runs down, so the pixel is left out.
        int64_t e = dx * (cy - ay[k]) - dy * (cx - ax[k]);
        // With y down and this winding the inside is e > 0; a top edge runs right, a left one up.
        bool top_left = dy < 0 || (dy == 0 && dx > 0);
        if (e < 0 || (e == 0 && !top_left)) return false;
    }
    return true;
}
