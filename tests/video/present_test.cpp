// The real window under a private X server: the picture as X shows it, the letterbox after a
// resize, the viewer, and both ways of saving and restoring video memory.
#include "tests/support/xvfb.h"

#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_gpu_renderer.h"
#include "platform/sdl3_video.h"
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"

#include "tests/video/x_screenshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The size of video memory in texels. The buffers below hold it row by row with four bytes to a
// texel.
constexpr int W = 1024, H = 512;

// Distinct colours in neighbouring pixels, so a block shifted by one shows.
void PatternTexel(int x, int y, uint8_t *t)
{
    // The channels wrap at 256. Red follows x, green follows y and blue mixes both, so a shift
    // along either axis changes the colour: texel (2, 1) is 11, 5, 24.
    t[0] = (uint8_t)(x * 5 + 1);
    t[1] = (uint8_t)(y * 3 + 2);
    t[2] = (uint8_t)((x ^ y) * 7 + 3);
    t[3] = 255;
}

std::vector<uint8_t> Pattern(void)
{
    std::vector<uint8_t> vram(W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) PatternTexel(x, y, &vram[(y * W + x) * 4]);
    return vram;
}

Screenshot Grab(void)
{
    return GrabWindow(VideoPlatform.window);
}

// Packs a texel as 0xRRGGBB, the form Screenshot::At returns; alpha is dropped.
uint32_t Rgb(const uint8_t *t)
{
    return (uint32_t)t[0] << 16 | (uint32_t)t[1] << 8 | t[2];
}

// Presents until X shows the window at the expected size (resizes and maps take a few frames).
Screenshot PresentAndGrab(int w, int h)
{
    Screenshot shot;
    for (int i = 0; i < 60; i++) {
        WaitVerticalBlank(0);
        SDL_Delay(10);
        shot = Grab();
        // The size alone is not enough, since the window may still show an older picture. At least
        // four presents are made before a shot is accepted. After 60 tries the last shot is
        // returned whatever its size, so callers that depend on the size check it.
        if (shot.w == w && shot.h == h && i >= 3) break;
    }
    return shot;
}

// The picture at (x0, y0) in blocks of `scale`, each block one video-memory texel.
int CountBadBlocks(const Screenshot &shot, int x0, int y0, int scale, int pw, int ph, const std::vector<uint8_t> &vram,
                   int vx, int vy)
{
    // Counts pixels, not blocks: one wrong texel at scale 4 adds up to 16.
    int bad = 0;
    for (int y = 0; y < ph * scale; y++)
        for (int x = 0; x < pw * scale; x++)
            if (shot.At(x0 + x, y0 + y) != Rgb(&vram[((vy + y / scale) * W + vx + x / scale) * 4])) bad++;
    return bad;
}

// Counts over x1 to x2 - 1 and y1 to y2 - 1, so neighbouring areas can share an edge value.
int CountNonBlack(const Screenshot &shot, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (int y = y1; y < y2; y++)
        for (int x = x1; x < x2; x++) n += shot.At(x, y) != 0;
    return n;
}

// The messages logged during the suite's set-up, kept for the test that checks the start-up lines.
std::string g_start_log;

void CaptureLog(void *, int, SDL_LogPriority, const char *message)
{
    g_start_log += std::string(message) + "\n";
}

// Starts one window for the whole suite. The tests share it together with the display registers,
// the window size and video memory, so a test that changes the display start, mode or size puts it
// back, and tests load the video memory they look at.
class VideoWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_GE(TestXvfbStart(), 0);
        SDL_LogOutputFunction previous;
        void *previous_data;
        SDL_GetLogOutputFunction(&previous, &previous_data);
        // Redirected before the installation and restored at the end, so the log holds what
        // start-up printed and nothing from the tests.
        SDL_SetLogOutputFunction(CaptureLog, nullptr);
        Quon_VideoInstall();
        ResetGraph(0);
        // Set before the display is switched on, so the limiter is already chosen when the window
        // first presents.
        Quon_VideoSetVsyncMode(VSYNC_OFF_LIMITED);
        Quon_VideoSetRefreshRate(60.0);
        // Through the GPU's display port as the library sends them.
        Quon_GpuDisplayCommand(0x08000001); // 320 x 240
        // The left edge is in the low 12 bits and the right edge above them: (3168 - 608) / 10 =
        // 256, the range width that gives 4:3.
        Quon_GpuDisplayCommand(0x06000000 | 608 | 3168 << 12);
        Quon_GpuDisplayCommand(0x05000000);
        Quon_GpuDisplayCommand(0x03000000); // display on
        SDL_SetLogOutputFunction(previous, previous_data);
    }
    void SetUp() override
    {
        // Checked in each test, because a start that failed in the suite's set-up would otherwise
        // appear as many unrelated picture errors.
        ASSERT_TRUE(VideoPlatform.ready) << "the video platform did not start";
    }
};

// 1280 x 960 is exactly four times 320 x 240, so there is no border and no filtering to allow for,
// and pixels can be compared for equality.
TEST_F(VideoWindowTest, PictureFillsTheFirstShownWindowInExact4x4Blocks)
{
    std::vector<uint8_t> vram = Pattern();
    ASSERT_EQ(Quon_VramLoadCpu(vram.data()), 1);
    // Sets the start explicitly, because the expected blocks are counted from texel (0, 0).
    Draw_SetDisplayStart(0, 0);
    Screenshot shot = PresentAndGrab(1280, 960);
    ASSERT_EQ(shot.w, 1280);
    ASSERT_EQ(shot.h, 960);
    EXPECT_EQ(CountBadBlocks(shot, 0, 0, 4, 320, 240, vram, 0, 0), 0);
    // Another display start shows another part of video memory.
    Draw_SetDisplayStart(16, 240);
    shot = PresentAndGrab(1280, 960);
    EXPECT_EQ(CountBadBlocks(shot, 0, 0, 4, 320, 240, vram, 16, 240), 0);
    Draw_SetDisplayStart(0, 0);
}

TEST_F(VideoWindowTest, DisplayPastTheEdgeOfVideoMemoryShowsBlackThere)
{
    std::vector<uint8_t> vram = Pattern();
    ASSERT_EQ(Quon_VramLoadCpu(vram.data()), 1);
    // The start's x is in the low 10 bits and y above them. A 320 x 240 display from (800, 400)
    // runs past both the right and the bottom edge.
    Quon_GpuDisplayCommand(0x05000000 | 800 | 400 << 10);
    Screenshot shot = PresentAndGrab(1280, 960);
    // Columns 800-1023 and rows 400-511 exist: 224 x 112 texels in 4x4 blocks.
    EXPECT_EQ(CountBadBlocks(shot, 0, 0, 4, 224, 112, vram, 800, 400), 0);
    // The picture ends at 224 x 4 = 896 across and 112 x 4 = 448 down. Black beyond that also
    // shows that reading does not wrap round to the other side of video memory.
    EXPECT_EQ(CountNonBlack(shot, 896, 0, 1280, 960), 0);
    EXPECT_EQ(CountNonBlack(shot, 0, 448, 1280, 960), 0);
    Quon_GpuDisplayCommand(0x05000000);
}

// Goes through SDL's queue, so the watch that the platform registered is tested, not just its
// function.
void Lifecycle(Uint32 type)
{
    SDL_Event event = {};
    event.type = type;
    SDL_PushEvent(&event); // event watches see pushed events at once
}

TEST_F(VideoWindowTest, InTheBackgroundThePictureIsNotUpdated)
{
    std::vector<uint8_t> first = Pattern(), second(VRAM_BLOCK_SIZE, 0x80);
    ASSERT_EQ(Quon_VramLoadCpu(first.data()), 1);
    // Puts the first picture on the window before the background event, since that is what must
    // remain.
    PresentAndGrab(1280, 960);
    Lifecycle(SDL_EVENT_WILL_ENTER_BACKGROUND);
    ASSERT_EQ(SDL_GetAtomicInt(&VideoPlatform.background), 1);
    ASSERT_EQ(Quon_VramLoadCpu(second.data()), 1);
    // Goes on calling the wait in the background; the new contents are in video memory but must
    // not reach the window.
    Screenshot shot = PresentAndGrab(1280, 960);
    EXPECT_EQ(CountBadBlocks(shot, 0, 0, 4, 320, 240, first, 0, 0), 0) << "the last shown picture stays";
    Lifecycle(SDL_EVENT_DID_ENTER_FOREGROUND);
    // The load made in the background is not lost: the first presents afterwards show it.
    shot = PresentAndGrab(1280, 960);
    EXPECT_EQ(CountBadBlocks(shot, 0, 0, 4, 320, 240, second, 0, 0), 0);
}

TEST_F(VideoWindowTest, OverlayIsDrawnOverThePicture)
{
    // Black video memory makes any pixel that is not black part of the overlay.
    std::vector<uint8_t> black(VRAM_BLOCK_SIZE, 0);
    ASSERT_EQ(Quon_VramLoadCpu(black.data()), 1);
    SDL_GPUTextureCreateInfo info = {};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    // The texture is cleared as a colour target here and sampled when the overlay is drawn, so it
    // needs both usages.
    info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    info.width = info.height = 8;
    info.layer_count_or_depth = info.num_levels = 1;
    SDL_GPUTexture *texture = SDL_CreateGPUTexture(Quon_VideoGetGpuDevice(), &info);
    ASSERT_NE(texture, nullptr);
    SDL_GPUCommandBuffer *cmd = AcquireCmd();
    SDL_GPUColorTargetInfo colour = {};
    colour.texture = texture;
    colour.clear_color = {0, 1, 0, 1};
    colour.load_op = SDL_GPU_LOADOP_CLEAR;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    // The pass has no draws; its clear alone fills the texture with green.
    SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cmd, &colour, 1, nullptr));
    // The 8 x 8 texture is stretched to 40 x 30 pixels at (100, 200), covering columns 100-139 and
    // rows 200-229.
    PresentOverlay overlay = {texture, {}, 8, 8, 100, 200, 40, 30};
    Screenshot shot;
    // The size is tested first, so no pixel is read from the empty shot before the first grab. The
    // pixel (110, 210) lies inside the overlay, and ten tries are the limit.
    for (int i = 0; i < 10 && (shot.w != 1280 || shot.At(110, 210) != 0x00FF00); i++) {
        Quon_VideoPresentOverlay(&overlay);
        SDL_Delay(20);
        shot = Grab();
    }
    ASSERT_EQ(shot.w, 1280);
    int green = 0;
    for (int y = 200; y < 230; y++)
        for (int x = 100; x < 140; x++) green += shot.At(x, y) == 0x00FF00;
    EXPECT_EQ(green, 40 * 30);
    // Everything above the overlay and to the right of it must stay black, so the green area is no
    // larger than asked.
    EXPECT_EQ(CountNonBlack(shot, 0, 0, 1280, 200), 0);
    EXPECT_EQ(CountNonBlack(shot, 140, 200, 1280, 230), 0);
    Quon_VideoPresentOverlay(nullptr);
    EXPECT_EQ(SDL_GetAtomicInt(&VideoPlatform.timingReset), 1) << "closing the overlay restarts pacing";
    // Released after the overlay is closed, so no later present refers to the texture.
    SDL_ReleaseGPUTexture(Quon_VideoGetGpuDevice(), texture);
}

// Reads the log kept by the suite's set-up. The last two checks require a start without a warning
// or an error line.
TEST_F(VideoWindowTest, StartUpNamesTheDriverAndTheLimiter)
{
    EXPECT_NE(g_start_log.find("SDL_GPU with driver vulkan"), std::string::npos) << g_start_log;
    EXPECT_NE(g_start_log.find("[ConfigureVSync] vsync forced OFF (frame limiter)"), std::string::npos) << g_start_log;
    EXPECT_EQ(g_start_log.find("[W]"), std::string::npos) << g_start_log;
    EXPECT_EQ(g_start_log.find("[E]"), std::string::npos) << g_start_log;
}

// 24-bit bytes packed into 16-bit words, low byte first, each row starting at its first word.
std::vector<uint8_t> Rgb24Vram(int salt)
{
    std::vector<uint8_t> vram(VRAM_BLOCK_SIZE, 0);
    for (int y = 0; y < 240; y++) {
        // One row is 320 x 3 = 960 bytes, or 480 words. Pixels straddle words: pixel 0's third
        // byte and pixel 1's first byte share word 1.
        std::vector<uint8_t> bytes(320 * 3 + 1, 0);
        for (int x = 0; x < 320; x++) {
            // The salt changes red and blue, so two pictures with different salts differ and a
            // stale one is noticed.
            bytes[x * 3] = (uint8_t)(x * 5 + salt);
            bytes[x * 3 + 1] = (uint8_t)(y * 3 + 2);
            bytes[x * 3 + 2] = (uint8_t)((x ^ y) * 7 + salt);
        }
        // Each word is stored as one texel, so a 320-pixel row takes 480 texels of video memory.
        for (int k = 0; k < 480; k++)
            PixelToTexel((uint16_t)(bytes[2 * k] | bytes[2 * k + 1] << 8), &vram[(y * W + k) * 4]);
    }
    return vram;
}

int CountBad24(const Screenshot &shot, int salt)
{
    int bad = 0;
    for (int y = 0; y < 960; y++)
        for (int x = 0; x < 1280; x++) {
            int px = x / 4, py = y / 4;
            // The same formulas as in Rgb24Vram. Each channel is cut to 8 bits before the shift,
            // since a carry would spill into the next channel.
            uint32_t want = (uint32_t)(uint8_t)(px * 5 + salt) << 16 | (uint32_t)(uint8_t)(py * 3 + 2) << 8 |
                            (uint8_t)((px ^ py) * 7 + salt);
            bad += shot.At(x, y) != want;
        }
    return bad;
}

TEST_F(VideoWindowTest, TwentyFourBitDisplayShowsTheBytesAndFollowsARestore)
{
    std::vector<uint8_t> first = Rgb24Vram(1), second = Rgb24Vram(100);
    ASSERT_EQ(Quon_VramLoadCpu(first.data()), 1);
    // Bit 4 selects the 24-bit depth; the width bits stay at 320.
    Quon_GpuDisplayCommand(0x08000011); // 320 x 240, 24-bit
    Screenshot shot = PresentAndGrab(1280, 960);
    // The present has converted the bytes and marked the picture as current. The restore below
    // must clear the mark, or the next present would show the first picture again.
    EXPECT_EQ(VideoDisplay.rgb24Valid, 1);
    EXPECT_EQ(CountBad24(shot, 1), 0);
    ASSERT_EQ(Quon_VramLoadCpu(second.data()), 1);
    EXPECT_EQ(VideoDisplay.rgb24Valid, 0) << "a restore makes the picture stale";
    shot = PresentAndGrab(1280, 960);
    EXPECT_EQ(CountBad24(shot, 100), 0);
    // Back to the 16-bit mode that the other tests expect.
    Quon_GpuDisplayCommand(0x08000001);
}

TEST_F(VideoWindowTest, ResizedTo1280x720TheLetterboxIs960x720AtX160)
{
    std::vector<uint8_t> vram = Pattern();
    ASSERT_EQ(Quon_VramLoadCpu(vram.data()), 1);
    // The height now limits: 720 / 240 = 3, so the picture is 960 wide with 160 black columns on
    // each side.
    SetWindowPixelSize(1280, 720);
    Screenshot shot = PresentAndGrab(1280, 720);
    ASSERT_EQ(shot.w, 1280);
    ASSERT_EQ(shot.h, 720);
    EXPECT_EQ(VideoPlatform.windowPixels[0], 1280);
    EXPECT_EQ(VideoPlatform.windowPixels[1], 720);
    EXPECT_EQ(CountBadBlocks(shot, 160, 0, 3, 320, 240, vram, 0, 0), 0);
    EXPECT_EQ(CountNonBlack(shot, 0, 0, 160, 720), 0);
    EXPECT_EQ(CountNonBlack(shot, 1120, 0, 1280, 720), 0);
    // Restores the shared window; the presents that follow wait until X shows the old size again.
    SetWindowPixelSize(1280, 960);
    PresentAndGrab(1280, 960);
}

TEST_F(VideoWindowTest, ViewerHotkeyShowsAllOfVideoMemoryAtTwoToOne)
{
    std::vector<uint8_t> vram = Pattern();
    ASSERT_EQ(Quon_VramLoadCpu(vram.data()), 1);
    SDL_Event key = {};
    key.type = SDL_EVENT_KEY_DOWN;
    key.key.scancode = SDL_SCANCODE_F6;
    key.key.down = true;
    SDL_PushEvent(&key);
    // The wait inside runs the event pump, which is where the hotkey takes effect. The picture is
    // grabbed again once the viewer is known to be on.
    Screenshot shot = PresentAndGrab(1280, 960);
    ASSERT_EQ(VideoPlatform.viewer, 1);
    shot = PresentAndGrab(1280, 960);
    // 1024 x 512 shown as 1280 x 640 at y = 160: the pixel nearest texel (x, y)'s centre shows it.
    int bad = 0;
    // The scale is 1.25, so the centre of texel x is at (x + 0.5) x 1.25 = (10x + 5) / 8: texel 5
    // is looked up at pixel 6. Steps of 7 and 5 take a sample instead of all 524288 texels.
    for (int y = 0; y < 512; y += 7)
        for (int x = 0; x < 1024; x += 5)
            bad += shot.At((x * 10 + 5) / 8, 160 + (y * 10 + 5) / 8) != Rgb(&vram[(y * W + x) * 4]);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(CountNonBlack(shot, 0, 0, 1280, 160), 0);
    EXPECT_EQ(CountNonBlack(shot, 0, 800, 1280, 960), 0);
    // The same event with repeat still false counts as a new press and switches the viewer off.
    SDL_PushEvent(&key);
    PresentAndGrab(1280, 960);
    EXPECT_EQ(VideoPlatform.viewer, 0);
}

TEST_F(VideoWindowTest, FullScreenHotkeyTogglesAndBackLogsEachLine)
{
    // Static so that the log function, a lambda without captures, can reach it.
    static std::string log;
    log.clear();
    SDL_LogOutputFunction previous;
    void *previous_data;
    SDL_GetLogOutputFunction(&previous, &previous_data);
    SDL_SetLogOutputFunction(
        [](void *, int, SDL_LogPriority, const char *message) { log += std::string(message) + "\n"; }, nullptr);
    SDL_Event key = {};
    key.type = SDL_EVENT_KEY_DOWN;
    key.key.scancode = SDL_SCANCODE_F4;
    key.key.down = true;
    SDL_PushEvent(&key);
    key.key.repeat = true; // held: no second toggle
    SDL_PushEvent(&key);
    // Handles the press and the held repeat together; a repeat that toggled would leave full
    // screen at 0 here.
    PumpPlatformEvents();
    EXPECT_EQ(VideoPlatform.fullScreen, 1) << log;
    key.key.repeat = false;
    SDL_PushEvent(&key);
    PumpPlatformEvents();
    EXPECT_EQ(VideoPlatform.fullScreen, 0);
    // The former log function is put back before the log is checked.
    SDL_SetLogOutputFunction(previous, previous_data);
    EXPECT_NE(log.find("[SetFullScreen] entered "), std::string::npos) << log;
    EXPECT_NE(log.find("[SetFullScreen] returned to windowed mode"), std::string::npos) << log;
    // Leaving full screen may not bring the old size back at once, so it is set and waited for.
    SetWindowPixelSize(1280, 960);
    PresentAndGrab(1280, 960);
}

TEST_F(VideoWindowTest, CpuSaveAfterRestoreGivesTheSameBytes)
{
    std::vector<uint8_t> vram = Pattern(), saved(VRAM_BLOCK_SIZE);
    ASSERT_EQ(Quon_VramLoadCpu(vram.data()), 1);
    ASSERT_EQ(Quon_VramSaveCpu(saved.data()), 1);
    // Equality covers all four bytes of each texel, alpha included.
    EXPECT_EQ(saved, vram);
    // A null buffer is refused with 0 in both directions.
    EXPECT_EQ(Quon_VramSaveCpu(nullptr), 0);
    EXPECT_EQ(Quon_VramLoadCpu(nullptr), 0);
}

TEST_F(VideoWindowTest, GpuSnapshotBringsVideoMemoryBackExactly)
{
    // Holds only while nothing in the process has made a GPU save, so a test that runs earlier
    // must not call Quon_VramSaveGpu.
    EXPECT_FALSE(Quon_VramLoadGpu()) << "no snapshot before the first GPU save";
    std::vector<uint8_t> vram = Pattern(), other(VRAM_BLOCK_SIZE, 0x5A), saved(VRAM_BLOCK_SIZE);
    ASSERT_EQ(Quon_VramLoadCpu(vram.data()), 1);
    ASSERT_EQ(Quon_VramSaveGpu(), 1);
    // Overwrites video memory between save and restore; without this the final comparison would
    // pass even if the restore did nothing.
    ASSERT_EQ(Quon_VramLoadCpu(other.data()), 1);
    ASSERT_TRUE(Quon_VramLoadGpu());
    ASSERT_EQ(Quon_VramSaveCpu(saved.data()), 1);
    EXPECT_EQ(saved, vram);
}

TEST_F(VideoWindowTest, InternalResolutionTwoKeepsAScaledCopyOfVideoMemory)
{
    // A factor of 9 is refused before the valid one is set.
    EXPECT_EQ(Quon_VideoSetInternalResolution(9), -1);
    ASSERT_EQ(Quon_VideoSetInternalResolution(2), 0);
    ASSERT_EQ(Quon_VideoGetInternalResolution(), 2);
    ASSERT_NE(Renderer.scaledTarget, nullptr);
    std::vector<uint8_t> vram = Pattern();
    // Loaded after the scaled target exists, so the load has to fill the scaled copy as well.
    ASSERT_EQ(Quon_VramLoadCpu(vram.data()), 1);
    // 8 MB: more than the download buffer holds, so the read takes a buffer of its own.
    std::vector<uint8_t> scaled((size_t)2048 * 1024 * 4);
    ASSERT_EQ(DownloadTextureRegion(Renderer.scaledTarget, 0, 0, 2048, 1024, scaled.data()), 1);
    int bad = 0;
    // Each texel covers 2 x 2 pixels of the copy, so pixel (x, y) must equal texel (x / 2, y / 2).
    // Steps of 3 reach even and odd positions alike.
    for (int y = 0; y < 1024; y += 3)
        for (int x = 0; x < 2048; x += 3)
            bad += memcmp(&scaled[((size_t)y * 2048 + x) * 4], &vram[((y / 2) * W + x / 2) * 4], 4) != 0;
    EXPECT_EQ(bad, 0);
    Screenshot shot = PresentAndGrab(1280, 960);
    EXPECT_EQ(CountBadBlocks(shot, 0, 0, 4, 320, 240, vram, 0, 0), 0) << "the scaled copy is what is shown";
    // Factor 1 needs no copy, so the target must be gone, and the other tests go on at normal
    // size.
    ASSERT_EQ(Quon_VideoSetInternalResolution(1), 0);
    EXPECT_EQ(Renderer.scaledTarget, nullptr);
}

TEST_F(VideoWindowTest, Rgb24RegionPastTheRightEdgeReadsOnlyWhatIsThere)
{
    // 24-bit bytes are the 16-bit words' bytes: word 0x0201 holds bytes 1, 2.
    std::vector<uint8_t> vram(VRAM_BLOCK_SIZE, 0);
    // The last 24 columns hold words 0x0101 to 0x1818, so both bytes of a word carry its number
    // counted from 1.
    for (int x = 1000; x < 1024; x++) {
        uint16_t word = (uint16_t)(x - 1000 + 1) * 0x0101 & 0x7FFF;
        uint8_t *t = &vram[x * 4];
        // Widens 5 bits to 8 with rounding: 1 becomes 8 and 31 becomes 255. Reading back has to
        // return the same 5 bits, or the bytes would not match.
        auto expand = [](int c) { return (uint8_t)((c * 255 + 15) / 31); };
        t[0] = expand(word & 31);
        t[1] = expand((word >> 5) & 31);
        t[2] = expand((word >> 10) & 31);
        t[3] = 0;
    }
    ASSERT_EQ(Quon_VramLoadCpu(vram.data()), 1);
    // Asks for 960 bytes a row, of which 24 words, or 48 bytes, lie inside video memory.
    uint8_t *rgb = ReadRgb24Region(1000, 0, 320, 240);
    ASSERT_NE(rgb, nullptr);
    // Even bytes are the low halves of the words and odd bytes the high halves: bytes 46 and 47
    // both come from 0x1818 and are 24.
    for (int i = 0; i < 48; i++) {
        uint16_t word = (uint16_t)(i / 2 + 1) * 0x0101 & 0x7FFF;
        EXPECT_EQ(rgb[i], i % 2 ? word >> 8 : word & 0xFF) << "byte " << i;
    }
    int stray = 0;
    // The rest of the first row must be zero and not a continuation from another place in video
    // memory.
    for (int i = 48; i < 960; i++) stray += rgb[i] != 0;
    EXPECT_EQ(stray, 0);
    SDL_free(rgb);
}

} // namespace
