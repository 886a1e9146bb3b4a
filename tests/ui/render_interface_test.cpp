// The render interface on the layer's GPU device under the private X server: pixels read back
// from the editor's target, the order of passes, the buffer pool and the editor's textures.
#include "tests/support/xvfb.h"

#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_video.h"
#include "port/ui/controls_renderer.h"
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps the messages RmlUi logs so that a test can count and compare them.
class LogCapture : public Rml::SystemInterface {
  public:
    std::vector<std::string> lines;
    bool LogMessage(Rml::Log::Type, const Rml::String &message) override
    {
        lines.push_back(message);
        // True tells RmlUi to carry on after the message; false would ask it to break into the
        // debugger.
        return true;
    }
};

// The corners run clockwise on screen from the top left, in pixels with y downwards, and the
// texture covers the quad once. The colour is already multiplied by its alpha, so full blue at
// half opacity is {0, 0, 128, 128}.
std::vector<Rml::Vertex> Quad(float x0, float y0, float x1, float y1, Rml::ColourbPremultiplied c)
{
    return {{{x0, y0}, c, {0, 0}}, {{x1, y0}, c, {1, 0}}, {{x1, y1}, c, {1, 1}}, {{x0, y1}, c, {0, 1}}};
}
// Two triangles, 0-1-2 and 0-2-3, which share the diagonal between Quad's first and third corners.
const std::vector<int> k_quad = {0, 1, 2, 0, 2, 3};

class RenderInterfaceTest : public ::testing::Test {
  protected:
    // Runs once for the suite: the tests share the window and the device, while SetUp builds a new
    // renderer for each of them.
    static void SetUpTestSuite()
    {
        ASSERT_GE(TestXvfbStart(), 0);
        Quon_VideoInstall();
        ResetGraph(0);
        Quon_GpuDisplayCommand(0x08000001); // a display mode starts the window and device
        WaitVerticalBlank(0);
    }
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so the tests use the device,
        // the renderer and its target without checking them again.
        ASSERT_NE(Quon_VideoGetGpuDevice(), nullptr);
        renderer = std::make_unique<Renderer>(VideoPlatform.window);
        ASSERT_NE(renderer->Target(), nullptr);
        ASSERT_TRUE(renderer->Ready());
        // The log takes messages only from here on, after the renderer is built. gtest makes a new
        // fixture for each test, so lines starts empty.
        Rml::SetSystemInterface(&log);
    }
    void TearDown() override
    {
        // The renderer goes first, while the log can still take its messages. The pointer is
        // cleared afterwards because log dies with the fixture. If the test has already reset the
        // renderer, this reset does nothing.
        renderer.reset();
        Rml::SetSystemInterface(nullptr);
    }
    SDL_GPUDevice *Device()
    {
        return Quon_VideoGetGpuDevice();
    }
    // Opens a frame on the editor's target. The returned command buffer must go to Finish, which
    // ends the frame and submits it.
    SDL_GPUCommandBuffer *Begin()
    {
        SDL_GPUCommandBuffer *cmd = SDL_AcquireGPUCommandBuffer(Device());
        renderer->BeginFrame(cmd, renderer->Target(), EDITOR_TARGET_WIDTH, EDITOR_TARGET_HEIGHT);
        return cmd;
    }
    void Finish(SDL_GPUCommandBuffer *cmd)
    {
        // Must come before the submission, since SDL allows no further use of a command buffer
        // once it is submitted.
        renderer->EndFrame();
        SDL_GPUFence *fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
        ASSERT_NE(fence, nullptr);
        SDL_WaitForGPUFences(Device(), true, &fence, 1);
        SDL_ReleaseGPUFence(Device(), fence);
    }
    void ClearTarget()
    {
        SDL_GPUCommandBuffer *cmd = SDL_AcquireGPUCommandBuffer(Device());
        SDL_GPUColorTargetInfo colour = {};
        colour.texture = renderer->Target();
        colour.clear_color = {0, 0, 0, 1};
        colour.load_op = SDL_GPU_LOADOP_CLEAR;
        colour.store_op = SDL_GPU_STOREOP_STORE;
        // A pass without draws is enough, because the clear is the load operation at its start. No
        // fence is needed: command buffers submitted later start after this one.
        SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cmd, &colour, 1, nullptr));
        SDL_SubmitGPUCommandBuffer(cmd);
    }
    // The target as 0xRRGGBB, whatever the swapchain's byte order.
    std::vector<uint32_t> ReadTarget()
    {
        const Uint32 w = EDITOR_TARGET_WIDTH, h = EDITOR_TARGET_HEIGHT;
        SDL_GPUTransferBufferCreateInfo info = {SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD, w * h * 4, 0};
        SDL_GPUTransferBuffer *download = SDL_CreateGPUTransferBuffer(Device(), &info);
        SDL_GPUCommandBuffer *cmd = SDL_AcquireGPUCommandBuffer(Device());
        SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
        SDL_GPUTextureRegion from = {};
        from.texture = renderer->Target();
        from.w = w;
        from.h = h;
        from.d = 1;
        // Offset 0 and rows of w pixels: the data is tightly packed, so pixel (x, y) starts at
        // byte (y * w + x) * 4.
        SDL_GPUTextureTransferInfo to = {download, 0, w, h};
        SDL_DownloadFromGPUTexture(copy, &from, &to);
        SDL_EndGPUCopyPass(copy);
        SDL_GPUFence *fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
        // The downloaded bytes are in the transfer buffer only once the fence has signalled;
        // mapping it earlier could show old data.
        SDL_WaitForGPUFences(Device(), true, &fence, 1);
        SDL_ReleaseGPUFence(Device(), fence);
        const uint8_t *p = (const uint8_t *)SDL_MapGPUTransferBuffer(Device(), download, false);
        bool bgra =
            SDL_GetGPUSwapchainTextureFormat(Device(), VideoPlatform.window) == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
        std::vector<uint32_t> out(w * h);
        for (size_t i = 0; i < out.size(); i++) {
            const uint8_t *t = p + i * 4;
            // Alpha is dropped. The bytes 80 00 7F FF in BGRA order and 7F 00 80 FF in RGBA order
            // both become 0x7F0080.
            out[i] = bgra ? (uint32_t)t[2] << 16 | t[1] << 8 | t[0] : (uint32_t)t[0] << 16 | t[1] << 8 | t[2];
        }
        SDL_UnmapGPUTransferBuffer(Device(), download);
        SDL_ReleaseGPUTransferBuffer(Device(), download);
        return out;
    }
    Rml::CompiledGeometryHandle Compile(const std::vector<Rml::Vertex> &v, const std::vector<int> &i = k_quad)
    {
        return renderer->CompileGeometry(Rml::Span<const Rml::Vertex>(v), Rml::Span<const int>(i));
    }
    std::unique_ptr<Renderer> renderer;
    LogCapture log;
};

TEST_F(RenderInterfaceTest, DrawsBlendsScissorsAndTexturesIntoTheTarget)
{
    // Gives the frame a known black background, which the cases expecting 0x000000 rely on.
    ClearTarget();
    const Rml::byte green[4] = {0, 255, 0, 255};
    Rml::TextureHandle texture = renderer->GenerateTexture(Rml::Span<const Rml::byte>(green, 4), Rml::Vector2i(1, 1));
    ASSERT_NE(texture, 0u);
    SDL_GPUCommandBuffer *cmd = Begin();
    Rml::CompiledGeometryHandle red = Compile(Quad(10, 10, 30, 30, {255, 0, 0, 255}));
    // The translation moves the quad from columns 10-29 to 15-34, so column 12 stays black and
    // column 16 turns red.
    renderer->RenderGeometry(red, Rml::Vector2f(5, 0), 0);
    // Compiled after a draw of the same frame: still uploaded before the frame's render pass.
    Rml::CompiledGeometryHandle blue = Compile(Quad(30, 20, 50, 40, {0, 0, 128, 128}));
    renderer->RenderGeometry(blue, Rml::Vector2f(0, 0), 0);
    Rml::CompiledGeometryHandle band = Compile(Quad(0, 200, 200, 220, {255, 255, 255, 255}));
    // The right and bottom edges are exclusive: columns 50 to 109 pass, 110 does not.
    renderer->SetScissorRegion(Rml::Rectanglei::FromCorners({50, 0}, {110, 1320}));
    renderer->EnableScissorRegion(true);
    renderer->RenderGeometry(band, Rml::Vector2f(0, 0), 0);
    renderer->EnableScissorRegion(false);
    // The same geometry 30 rows lower, on rows 230-249, so the clipped and the unclipped draw can
    // be told apart in one frame.
    renderer->RenderGeometry(band, Rml::Vector2f(0, 30), 0);
    Rml::CompiledGeometryHandle pic = Compile(Quad(300, 300, 320, 320, {255, 255, 255, 255}));
    renderer->RenderGeometry(pic, Rml::Vector2f(0, 0), texture);
    Finish(cmd);
    EXPECT_TRUE(log.lines.empty()) << log.lines[0];
    std::vector<uint32_t> t = ReadTarget();
    auto at = [&t](int x, int y) { return t[(size_t)y * EDITOR_TARGET_WIDTH + x]; };
    const struct {
        int x, y;
        uint32_t rgb;
        const char *what;
    } cases[] = {
        {16, 12, 0xFF0000, "the red quad moved by its translation"},
        {12, 12, 0x000000, "left of the moved quad"},
        {32, 25, 0x7F0080, "half blue over red: 128 + 255 x 127 / 255"},
        {45, 35, 0x000080, "half blue over black"},
        {49, 205, 0x000000, "left of the scissor"},
        {50, 205, 0xFFFFFF, "inside the scissor"},
        {109, 205, 0xFFFFFF, "its last column"},
        {110, 205, 0x000000, "right of the scissor"},
        {150, 235, 0xFFFFFF, "the scissor disabled: the whole target"},
        {310, 310, 0x00FF00, "the texture times white"},
        {0, 0, 0x000000, "the target's contents are kept"},
    };
    for (const auto &c : cases) EXPECT_EQ(at(c.x, c.y), c.rgb) << c.what;
    // Disabling the scissor must bring back the full target rather than leave the last region in
    // force.
    EXPECT_EQ(renderer->Scissor().w, EDITOR_TARGET_WIDTH);
    EXPECT_EQ(renderer->Scissor().h, EDITOR_TARGET_HEIGHT);
    cmd = Begin();
    for (auto g : {red, blue, band, pic}) renderer->ReleaseGeometry(g);
    renderer->ReleaseTexture(texture);
    Finish(cmd);
}

TEST_F(RenderInterfaceTest, PooledBuffersAreReusedOnlyAfterTheFrameThatReleasedThem)
{
    // Writes the pool in its own order, one entry as kind, size in bytes and a star while in use:
    // "i24* v80 " is a used index buffer of 24 bytes and a free vertex buffer of 80.
    auto pool = [this]() {
        std::string s;
        for (const auto &e : renderer->BufferPool())
            s += (e->usage == RenderInterface_SDL_GPU::USAGE_VERTEX ? "v" : "i") + std::to_string(e->size) +
                 (e->in_use ? "*" : "") + " ";
        return s;
    };
    SDL_GPUCommandBuffer *cmd = Begin();
    Rml::CompiledGeometryHandle a = Compile(Quad(0, 0, 1, 1, {}));
    // Four vertices of 20 bytes make 80, six indices of 4 bytes make 24. The expected strings also
    // pin the order of the entries, with sizes ascending.
    EXPECT_EQ(pool(), "i24* v80* ");
    renderer->ReleaseGeometry(a);
    Rml::CompiledGeometryHandle b = Compile(Quad(0, 0, 1, 1, {}));
    EXPECT_EQ(pool(), "i24* i24* v80* v80* ") << "a release waits for the end of the frame";
    Finish(cmd);
    EXPECT_EQ(pool(), "i24* i24 v80* v80 ") << "entries of one size: the newer first";
    cmd = Begin();
    // Three vertices need 60 bytes and three indices 12, so the free 80 and 24 byte entries left
    // by the first quad serve and the pool does not grow.
    std::vector<Rml::Vertex> three(3);
    Rml::CompiledGeometryHandle c = Compile(three, {0, 1, 2});
    EXPECT_EQ(pool(), "i24* i24* v80* v80* ") << "smaller requests take the larger free entries";
    // With both released and the frame finished, all four entries are free for the next request.
    renderer->ReleaseGeometry(b);
    renderer->ReleaseGeometry(c);
    Finish(cmd);
    cmd = Begin();
    // 20 vertex bytes pass over the free index entries to a vertex one; 48 index bytes find none.
    std::vector<Rml::Vertex> tiny(1);
    Rml::CompiledGeometryHandle d = Compile(tiny, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(pool(), "i24 i24 i48* v80* v80 ");
    renderer->ReleaseGeometry(d);
    Finish(cmd);
}

TEST_F(RenderInterfaceTest, ADrawWithoutAFrameIsSkippedWithALine)
{
    SDL_GPUCommandBuffer *cmd = Begin();
    Rml::CompiledGeometryHandle a = Compile(Quad(0, 0, 1, 1, {}));
    Finish(cmd);
    // The geometry is still valid here; only the frame is gone, ended by Finish.
    renderer->RenderGeometry(a, Rml::Vector2f(0, 0), 0);
    renderer->ReleaseGeometry(a);
    // Empty geometry gives the null handle without a message, or the count of one line below would
    // fail.
    EXPECT_EQ(renderer->CompileGeometry(Rml::Span<const Rml::Vertex>(), Rml::Span<const int>()), 0u);
    renderer.reset(); // runs what was recorded
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Draw skipped: no command buffer");
}

TEST_F(RenderInterfaceTest, EditorTexturesByName)
{
    // The refused names probe the edges of the match: one past the last icon, no digit, two
    // digits, a trailing letter, a capital and an empty name.
    const struct {
        const char *name;
        int w, h; // 0: no texture
    } cases[] = {
        {"icon0", 84, 76},      {"icon8", 84, 76},  {"icon9", 0, 0},   {"icon", 0, 0}, {"icon10", 0, 0},
        {"marquee", 1440, 144}, {"marqueex", 0, 0}, {"Marquee", 0, 0}, {"", 0, 0},
    };
    for (const auto &c : cases) {
        // No picture has a size of -1, so the comparison below passes only if LoadTexture wrote
        // both values.
        Rml::Vector2i size(-1, -1);
        Rml::TextureHandle t = renderer->LoadTexture(size, c.name);
        EXPECT_EQ(t != 0, c.w != 0) << c.name;
        if (!t) continue;
        EXPECT_EQ(size, Rml::Vector2i(c.w, c.h)) << c.name;
        renderer->ReleaseTexture(t);
    }
}

TEST_F(RenderInterfaceTest, TransformIsTheProjectionTimesTheMatrix)
{
    SDL_GPUCommandBuffer *cmd = Begin();
    // The identity with 720 as its x translation, half the target's width of 1440.
    Rml::Matrix4f shift = Rml::Matrix4f::FromColumns({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {720, 0, 0, 1});
    renderer->SetTransform(&shift);
    Finish(cmd);
    // The elements are stored column by column: 0 and 5 are the x and y scales, 12 and 13 the
    // translation.
    const float *m = renderer->Transform().data();
    EXPECT_FLOAT_EQ(m[0], 2.0f / 1440);
    // Negative because y runs down in pixels but up in clip space: row 0 maps to 1 and row 1320 to
    // -1.
    EXPECT_FLOAT_EQ(m[5], -2.0f / 1320);
    // 720 * 2 / 1440 - 1 = 0.
    EXPECT_FLOAT_EQ(m[12], 0.0f) << "x = 720 lands on the centre";
    EXPECT_FLOAT_EQ(m[13], 1.0f);
    // This frame sets no transform, so the shift of the previous one must not carry over: x = 0 is
    // back at the left edge, -1.
    cmd = Begin();
    Finish(cmd);
    EXPECT_FLOAT_EQ(renderer->Transform().data()[12], -1.0f) << "no matrix: the projection alone";
}

} // namespace
