// The chain every picture rides on: a SPIR-V device, a window with a swapchain, a draw into a
// 1024x512 RGBA8 target and an exact read-back.
#include "tests/support/xvfb.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

// The test renders one triangle into an off-screen target, copies that target into a download
// buffer, shows it in a window and compares chosen pixels with exact values. draw_and_present()
// records the draw, the copy and the blit into one command buffer and waits on its fence, so the
// pixels are ready when the test maps the buffer. Gpu owns the device and the window. The test
// itself releases the texture, pipeline and buffer while the device still exists.
extern const unsigned char test_triangle_vert[];
extern const std::size_t test_triangle_vert_size;
extern const unsigned char test_triangle_frag[];
extern const std::size_t test_triangle_frag_size;

static const int W = 1024, H = 512;

// Cleans up however far the setup got, since a failed ASSERT leaves the test early with some
// members still null. The order matters: the window is detached from the device before either is
// destroyed, and SDL_Quit comes last.
struct Gpu {
    SDL_GPUDevice *device = nullptr;
    SDL_Window *window = nullptr;
    ~Gpu()
    {
        if (device && window) SDL_ReleaseWindowFromGPUDevice(device, window);
        if (window) SDL_DestroyWindow(window);
        if (device) SDL_DestroyGPUDevice(device);
        SDL_Quit();
    }
};

// Fields left at zero declare no samplers, storage or uniform buffers, so the shaders must not use
// any. The result is null when SDL refuses the code.
static SDL_GPUShader *make_shader(SDL_GPUDevice *device, const unsigned char *code, size_t size,
                                  SDL_GPUShaderStage stage)
{
    SDL_GPUShaderCreateInfo info = {};
    info.code = code;
    info.code_size = size;
    info.entrypoint = "main";
    info.format = SDL_GPU_SHADERFORMAT_SPIRV;
    info.stage = stage;
    return SDL_CreateGPUShader(device, &info);
}

static SDL_GPUGraphicsPipeline *make_pipeline(SDL_GPUDevice *device)
{
    SDL_GPUShader *vs = make_shader(device, test_triangle_vert, test_triangle_vert_size, SDL_GPU_SHADERSTAGE_VERTEX);
    SDL_GPUShader *fs = make_shader(device, test_triangle_frag, test_triangle_frag_size, SDL_GPU_SHADERSTAGE_FRAGMENT);
    if (!vs || !fs) return nullptr;
    SDL_GPUColorTargetDescription target = {};
    // Must match the format of the texture rendered into.
    target.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    SDL_GPUGraphicsPipelineCreateInfo info = {};
    info.vertex_shader = vs;
    info.fragment_shader = fs;
    info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
    info.target_info.color_target_descriptions = &target;
    info.target_info.num_color_targets = 1;
    SDL_GPUGraphicsPipeline *pipeline = SDL_CreateGPUGraphicsPipeline(device, &info);
    // The pipeline keeps what it needs from the shaders, so they can be released as soon as it has
    // been created.
    SDL_ReleaseGPUShader(device, vs);
    SDL_ReleaseGPUShader(device, fs);
    return pipeline;
}

// Returns void because the ASSERT macros leave the function with a plain return.
static void draw_and_present(Gpu &gpu, SDL_GPUTexture *target, SDL_GPUGraphicsPipeline *pipeline,
                             SDL_GPUTransferBuffer *readback)
{
    SDL_GPUCommandBuffer *cmd = SDL_AcquireGPUCommandBuffer(gpu.device);
    ASSERT_NE(cmd, nullptr) << SDL_GetError();
    SDL_GPUColorTargetInfo colour = {};
    colour.texture = target;
    colour.clear_color = {0.0f, 0.0f, 1.0f, 1.0f};
    // Clearing gives the pixels outside the triangle a known blue, and storing keeps the picture
    // for the copy and the blit that follow.
    colour.load_op = SDL_GPU_LOADOP_CLEAR;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass *pass = SDL_BeginGPURenderPass(cmd, &colour, 1, nullptr);
    SDL_BindGPUGraphicsPipeline(pass, pipeline);
    SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
    SDL_EndGPURenderPass(pass);

    // A copy pass cannot be opened inside a render pass, so the drawing is closed first. This only
    // records the download; the bytes arrive when the GPU runs the commands.
    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTextureRegion region = {};
    region.texture = target;
    region.w = W;
    region.h = H;
    region.d = 1;
    SDL_GPUTextureTransferInfo dst = {};
    // The row length is left at 0, which means tightly packed rows: row y starts at byte y * 1024
    // * 4.
    dst.transfer_buffer = readback;
    SDL_DownloadFromGPUTexture(copy, &region, &dst);
    SDL_EndGPUCopyPass(copy);

    SDL_GPUTexture *swapchain = nullptr;
    Uint32 sw = 0, sh = 0;
    ASSERT_TRUE(SDL_WaitAndAcquireGPUSwapchainTexture(cmd, gpu.window, &swapchain, &sw, &sh)) << SDL_GetError();
    // The acquire can succeed and still hand back no image, for example for a minimised window, so
    // the pointer needs its own check.
    ASSERT_NE(swapchain, nullptr) << "no swapchain image";
    SDL_GPUBlitInfo blit = {};
    blit.source.texture = target;
    blit.source.w = W;
    blit.source.h = H;
    // The blit scales the 1024 x 512 picture to whatever size the window's image has. It touches
    // the shown image only, not the pixels read back.
    blit.destination.texture = swapchain;
    blit.destination.w = sw;
    blit.destination.h = sh;
    blit.filter = SDL_GPU_FILTER_NEAREST;
    SDL_BlitGPUTexture(cmd, &blit);

    // Submitting also presents the window's image. The fence tells when the download has finished;
    // mapping the buffer before that could read stale bytes.
    SDL_GPUFence *fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    ASSERT_NE(fence, nullptr) << SDL_GetError();
    ASSERT_TRUE(SDL_WaitForGPUFences(gpu.device, true, &fence, 1));
    SDL_ReleaseGPUFence(gpu.device, fence);
}

TEST(RenderPath, TriangleIntoVideoMemorySizedTargetReadsBackExactly)
{
    // The virtual display has to be up before SDL_Init, which connects to it.
    ASSERT_GE(TestXvfbStart(), 0);
    Gpu gpu;
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    gpu.device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
    ASSERT_NE(gpu.device, nullptr) << SDL_GetError();
    gpu.window = SDL_CreateWindow("render path", 320, 240, 0);
    ASSERT_NE(gpu.window, nullptr) << SDL_GetError();
    // A window has a swapchain only after a device has claimed it, so this must come before the
    // first acquire.
    ASSERT_TRUE(SDL_ClaimWindowForGPUDevice(gpu.device, gpu.window)) << SDL_GetError();

    SDL_GPUTextureCreateInfo tex = {};
    tex.type = SDL_GPU_TEXTURETYPE_2D;
    tex.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    // Rendering needs the colour target usage, and a blit reads its source through a sampler,
    // which needs the other.
    tex.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET | SDL_GPU_TEXTUREUSAGE_SAMPLER;
    tex.width = W;
    tex.height = H;
    tex.layer_count_or_depth = 1;
    tex.num_levels = 1;
    SDL_GPUTexture *target = SDL_CreateGPUTexture(gpu.device, &tex);
    ASSERT_NE(target, nullptr) << SDL_GetError();
    SDL_GPUGraphicsPipeline *pipeline = make_pipeline(gpu.device);
    ASSERT_NE(pipeline, nullptr) << SDL_GetError();
    SDL_GPUTransferBufferCreateInfo tb = {};
    tb.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    // Four bytes a pixel: 1024 * 512 * 4 = 2097152, the same size as the vector the pixels are
    // copied into.
    tb.size = W * H * 4;
    SDL_GPUTransferBuffer *readback = SDL_CreateGPUTransferBuffer(gpu.device, &tb);
    ASSERT_NE(readback, nullptr) << SDL_GetError();

    draw_and_present(gpu, target, pipeline, readback);

    std::vector<uint8_t> pixels(W * H * 4);
    // The last argument must stay false: cycling could hand out fresh memory in place of the
    // downloaded bytes.
    void *mapped = SDL_MapGPUTransferBuffer(gpu.device, readback, false);
    ASSERT_NE(mapped, nullptr);
    memcpy(pixels.data(), mapped, pixels.size());
    SDL_UnmapGPUTransferBuffer(gpu.device, readback);
    SDL_ReleaseGPUTransferBuffer(gpu.device, readback);
    SDL_ReleaseGPUGraphicsPipeline(gpu.device, pipeline);
    SDL_ReleaseGPUTexture(gpu.device, target);

    // Rows follow each other without gaps, so pixel (100, 100) starts at byte (100 * 1024 + 100) *
    // 4 = 410000.
    auto pixel = [&](int x, int y) {
        const uint8_t *p = &pixels[(static_cast<size_t>(y) * W + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<int> drawn = {255, 0, 51, 255}, cleared = {0, 0, 255, 255};
    // Clip-space +y is up: the triangle's corner at (-1, +1) lands on row 0.
    EXPECT_EQ(pixel(0, 0), drawn);
    EXPECT_EQ(pixel(100, 100), drawn);
    EXPECT_EQ(pixel(400, 20), drawn);
    EXPECT_EQ(pixel(20, 400), cleared);
    EXPECT_EQ(pixel(1000, 10), cleared);
    EXPECT_EQ(pixel(1023, 511), cleared);
    EXPECT_EQ(pixel(300, 300), cleared);
}
