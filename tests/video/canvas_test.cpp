// Canvas mode under a private X server: with an output resolution set, the shown buffer is
// drawn into a canvas of its own, kept in step with video memory and shown from there.
#include "tests/support/xvfb.h"

#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_gpu_renderer.h"
#include "platform/sdl3_video.h"
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgpu/queue.h"

#include "tests/video/x_screenshot.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// These tests drive the GPU layer with raw command words and library calls, then compare three
// views of the result: the canvas texture, video memory read directly, and a grab of the window.
// Many of them depend on the two textures differing for a while: drawing lands in a canvas first,
// and video memory gets it only when something resolves the canvas. The readers that bypass
// resolving are therefore kept apart from Read, whose store triggers it. The fixture starts the
// display once for the suite, and before each test blanks video memory and presents, so that
// canvas 0 is placed before any drawing.
constexpr int W = 1024, H = 512;
// 1600 x 960 for a 320 x 240 display with range width 256: a 400 x 240 canvas with the display
// 40 columns in, shown as 1280 x 768 at y = 96 in the 1280 x 960 window.
constexpr int CW = 400, CH = 240, MARGIN = 40, OUT_Y = 96;

using Texel = std::array<uint8_t, 4>;

// Neighbouring texels differ in red along a row and in green down a column, so a copy that is off
// by one column or row shows up as a mismatch. Products past 255 wrap in the byte casts.
std::vector<uint8_t> Pattern(void)
{
    std::vector<uint8_t> vram(W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint8_t *t = &vram[(y * W + x) * 4];
            t[0] = (uint8_t)(x * 5 + 1);
            t[1] = (uint8_t)(y * 3 + 2);
            t[2] = (uint8_t)((x ^ y) * 7 + 3);
            t[3] = 255;
        }
    return vram;
}

// EXPECT is used because gtest's ASSERT macros return without a value and so can't be used in a
// function that returns one.
std::vector<uint8_t> Texture(SDL_GPUTexture *texture, int w, int h)
{
    std::vector<uint8_t> bytes((size_t)w * h * 4);
    EXPECT_EQ(DownloadTextureRegion(texture, 0, 0, w, h, bytes.data()), 1);
    return bytes;
}

// The size is fixed at CW by CH, which holds at internal resolution 1 only; a scaled canvas has to
// be read through Texture with its real size.
std::vector<uint8_t> Canvas(int entry)
{
    return Texture(VideoCanvases.entries[entry].texture, CW, CH);
}

// The width must be that of the image the bytes came from, since it sets the row stride: CW for a
// canvas, W for video memory.
Texel At(const std::vector<uint8_t> &bytes, int w, int x, int y)
{
    const uint8_t *t = &bytes[((size_t)y * w + x) * 4];
    return {t[0], t[1], t[2], t[3]};
}

// Video memory as it is, without resolving any canvas first.
Texel RawVram(int x, int y)
{
    Texel t;
    EXPECT_EQ(DownloadTextureRegion(Renderer.vram, x, y, 1, 1, t.data()), 1);
    return t;
}

// Packs to 0xRRGGBB for comparison with window pixels and drops alpha, so CLEAR becomes plain
// black.
uint32_t Rgb(const Texel &t)
{
    return (uint32_t)t[0] << 16 | (uint32_t)t[1] << 8 | t[2];
}

Screenshot Grab(void)
{
    return GrabWindow(VideoPlatform.window);
}

// Presents at least four times, then stops once the window grab is 1280 x 960. After 60 rounds it
// gives up and returns the last grab whatever its size.
Screenshot PresentAndGrab(void)
{
    Screenshot shot;
    for (int i = 0; i < 60; i++) {
        WaitVerticalBlank(0);
        SDL_Delay(10);
        shot = Grab();
        if (shot.w == 1280 && shot.h == 960 && i >= 3) break;
    }
    return shot;
}

// The window pixel nearest the centre of canvas texel (x, y).
uint32_t Shown(const Screenshot &shot, int x, int y)
{
    return shot.At((x * 16 + 8) / 5, OUT_Y + (y * 16 + 8) / 5);
}

// Each 32-bit word is widened into a 64-bit slot, the form DispatchPackets takes. The flush draws
// the pending batch, so a texture read straight afterwards sees it.
void Dispatch(const std::vector<uint32_t> &words)
{
    std::vector<uint64_t> slots(words.begin(), words.end());
    DispatchPackets(slots.data(), (int)slots.size());
    Draw_FlushBuffer();
}

// The store resolves canvas drawing into video memory first, so a call here changes what RawVram
// returns later. The 0xDEAD filler makes texels the store did not write stand out, and the flush
// comes while the rectangle and buffer are still alive.
std::vector<uint16_t> Read(int x, int y, int w, int h)
{
    std::vector<uint16_t> out((size_t)w * h, 0xDEAD);
    RECT r = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    Quon_GpuStoreImage(&r, out.data());
    GpuFullFlush();
    return out;
}

uint32_t Pos(int x, int y)
{
    return (uint32_t)((x & 0xFFFF) | (y << 16));
}

// Coordinates are not masked: x has ten bits below y, so it must stay within 0 to 1023.
uint32_t AreaStart(int x, int y)
{
    return 0xE3000000u | x | y << 10;
}

// The end corner is inclusive: 319 and 239 close a 320 x 240 area.
uint32_t AreaEnd(int x, int y)
{
    return 0xE4000000u | x | y << 10;
}

// The colour sits in the low 24 bits with red lowest, so 0xFF is full red. A position word and a
// size word follow the command.
constexpr uint32_t RED_RECT = 0x600000FF;
constexpr uint32_t SIZE_4X4 = 4 | 4 << 16;
const Texel RED = {255, 0, 0, 255}, CLEAR = {0, 0, 0, 0};

// The X server must be up before the video layer is installed, as the window opens on it. SetUp
// then resets drawing state and video memory, because the suite shares one video platform.
class CanvasTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_GE(TestXvfbStart(), 0);
        Quon_VideoInstall();
        ResetGraph(0);
        Quon_VideoSetVsyncMode(VSYNC_OFF_LIMITED);
        Quon_VideoSetRefreshRate(60.0);
        Quon_GpuDisplayCommand(0x08000001); // 320 x 240
        Quon_GpuDisplayCommand(0x06000000 | 608 | 3168 << 12);
        Quon_GpuDisplayCommand(0x05000000);
        Quon_GpuDisplayCommand(0x03000000);
    }

    // Blank video memory, the first buffer shown and its canvas placed by a present.
    void SetUp() override
    {
        ASSERT_TRUE(VideoPlatform.ready) << "the video platform did not start";
        ASSERT_EQ(Quon_VideoSetOutputResolution(1600, 960), 0);
        Draw = DrawState{};
        ResetStaging();
        std::vector<uint8_t> zeros(VRAM_BLOCK_SIZE, 0);
        ASSERT_EQ(Quon_VramLoadCpu(zeros.data()), 1);
        Draw_SetDisplayStart(0, 0);
        PresentAndGrab();
        ASSERT_NE(VideoCanvases.entries[0].texture, nullptr);
    }

    // Clearing the output resolution also unsets the canvas markers, so the next SetUp places its
    // canvas afresh.
    void TearDown() override
    {
        Quon_VideoSetOutputResolution(0, 0);
    }
};

// The marker is the video memory position of the canvas's top left texel, so video memory x is
// canvas x minus 40: canvas column 40 holds column 0, and columns 0 to 39 and 360 to 399 stay
// clear. Mismatches are counted, giving one failure message instead of thousands.
TEST_F(CanvasTest, PresentPlacesTheShownAreaInTheCanvasAndShowsTheCanvas)
{
    std::vector<uint8_t> vram = Pattern();
    ASSERT_EQ(Quon_VramLoadCpu(vram.data()), 1);
    Screenshot shot = PresentAndGrab();
    ASSERT_EQ(VideoCanvases.size[0], CW);
    ASSERT_EQ(VideoCanvases.size[1], CH);
    EXPECT_EQ(VideoCanvases.entries[0].marker[0], -MARGIN);
    EXPECT_EQ(VideoCanvases.entries[0].marker[1], 0);
    std::vector<uint8_t> canvas = Canvas(0);
    int bad_canvas = 0, bad_shown = 0;
    for (int y = 0; y < CH; y += 3)
        for (int x = 0; x < CW; x += 3) {
            bool shown = x >= MARGIN && x < MARGIN + 320;
            Texel want = CLEAR;
            if (shown) want = At(vram, W, x - MARGIN, y);
            bad_canvas += At(canvas, CW, x, y) != want;
            bad_shown += Shown(shot, x, y) != Rgb(want);
        }
    EXPECT_EQ(bad_canvas, 0) << "the shown area at the display rectangle, black margins";
    EXPECT_EQ(bad_shown, 0);
    int outside = 0;
    // Rows 95 and 864 are the ones just above and just below the 768-row output.
    for (int x = 0; x < 1280; x += 7) outside += (shot.At(x, OUT_Y - 1) != 0) + (shot.At(x, OUT_Y + 768) != 0);
    EXPECT_EQ(outside, 0) << "the output rectangle is letterboxed in black";
}

TEST_F(CanvasTest, DrawingGoesToTheCanvasUntilAStoreResolvesIt)
{
    Dispatch({AreaStart(0, 0), AreaEnd(319, 239), RED_RECT, Pos(10, 10), SIZE_4X4});
    EXPECT_EQ(At(Canvas(0), CW, MARGIN + 10, 10), RED);
    EXPECT_EQ(At(Canvas(0), CW, MARGIN + 14, 10), CLEAR);
    EXPECT_EQ(RawVram(10, 10), CLEAR) << "video memory has not got the drawing yet";
    // This points into the live entry, so the last check of the test sees the value after the
    // resolve. The rectangle covers the whole drawing area, not just the 4 x 4 square drawn.
    const int32_t *dirty = VideoCanvases.entries[0].dirty;
    EXPECT_EQ((std::array<int32_t, 4>{dirty[0], dirty[1], dirty[2], dirty[3]}),
              (std::array<int32_t, 4>{0, 0, 320, 240}));
    Screenshot shot = PresentAndGrab();
    EXPECT_EQ(Shown(shot, MARGIN + 11, 11), 0xFF0000u) << "the present shows the canvas, not video memory";
    EXPECT_EQ(RawVram(10, 10), CLEAR) << "a present in canvas mode does not resolve";

    // 0x801F is red 31 in the low five bits plus bit 15, which comes from the alpha of 255.
    EXPECT_EQ(Read(10, 10, 4, 4), std::vector<uint16_t>(16, 0x801F));
    EXPECT_EQ(RawVram(10, 10), RED);
    EXPECT_LE(dirty[2], 0) << "the resolve empties the dirty rectangle";
}

TEST_F(CanvasTest, FillsLoadsAndMovesAreRepeatedInTheCanvas)
{
    RECT fill = {100, 20, 8, 8};
    Draw_FillImage(&fill, 0x00, 0xFF, 0x00);
    // 0x7C00 is blue 31 with bit 15 clear, hence alpha 0; 0x83FF is red and green 31 with bit 15
    // set, hence alpha 255.
    std::vector<uint16_t> pixels = {0x7C00, 0x83FF};
    RECT load = {200, 30, 2, 1};
    Draw_LoadImage(&load, pixels.data());
    RECT move = {200, 30, 2, 1};
    Draw_MoveImage(&move, 300, 200);
    std::vector<uint8_t> canvas = Canvas(0);
    struct Case {
        const char *what;
        int x, y;
        Texel want;
    } cases[] = {
        {"fill", 100, 20, {0, 255, 0, 0}},      {"fill's last pixel", 107, 27, {0, 255, 0, 0}},
        {"past the fill", 108, 20, CLEAR},      {"load", 200, 30, {0, 0, 255, 0}},
        {"load", 201, 30, {255, 255, 0, 255}},  {"move", 300, 200, {0, 0, 255, 0}},
        {"move", 301, 200, {255, 255, 0, 255}}, {"past the move", 302, 200, CLEAR},
    };
    // Both textures must agree without a resolve, as these operations write to each of them.
    for (const Case &c : cases) {
        EXPECT_EQ(At(canvas, CW, MARGIN + c.x, c.y), c.want) << c.what << " in the canvas";
        EXPECT_EQ(RawVram(c.x, c.y), c.want) << c.what << " in video memory";
    }
    EXPECT_LE(VideoCanvases.entries[0].dirty[2], 0) << "nothing for the canvas to bring back";
}

// The source exists only in the canvas and the target at (500, 300) lies beyond it, so the move
// gives red only if the canvas is resolved first.
TEST_F(CanvasTest, MoveCopiesWhatWasDrawnIntoTheCanvas)
{
    Dispatch({AreaStart(0, 0), AreaEnd(319, 239), RED_RECT, Pos(20, 20), SIZE_4X4});
    RECT move = {20, 20, 4, 4};
    Draw_MoveImage(&move, 500, 300);
    EXPECT_EQ(RawVram(500, 300), RED);
    EXPECT_EQ(RawVram(503, 303), RED);
}

// Rectangle and sprite go in one dispatch, so the resolve has to happen between two primitives of
// the same packet list. The sprite's zero word is its texture coordinate, which makes it read from
// (0, 0).
TEST_F(CanvasTest, TexturedPrimitiveSamplesWhatTheCanvasHolds)
{
    // A 15-bit page at (0, 0): the sprite reads the rectangle that only the canvas holds.
    Dispatch({AreaStart(0, 0), AreaEnd(319, 239), 0xE1000100, RED_RECT, Pos(0, 0), SIZE_4X4, 0x65000000, Pos(100, 100),
              0, SIZE_4X4});
    std::vector<uint8_t> canvas = Canvas(0);
    EXPECT_EQ(At(canvas, CW, MARGIN + 100, 100), RED);
    EXPECT_EQ(At(canvas, CW, MARGIN + 103, 103), RED);
    EXPECT_EQ(RawVram(0, 0), RED) << "the rectangle was resolved before the sprite read it";
    EXPECT_EQ(RawVram(100, 100), CLEAR) << "the sprite itself is in the canvas only";
}

TEST_F(CanvasTest, EachDisplayedBufferHasACanvasOfItsOwn)
{
    Draw_SetDisplayStart(0, 240);
    PresentAndGrab();
    ASSERT_EQ(VideoCanvases.count, 2);
    ASSERT_EQ(VideoCanvases.current, 1);
    EXPECT_EQ(VideoCanvases.entries[1].marker[0], -MARGIN);
    EXPECT_EQ(VideoCanvases.entries[1].marker[1], 240);
    // With the marker at y = 240, video memory row 250 is row 10 of canvas 1.
    Dispatch({AreaStart(0, 240), AreaEnd(319, 479), RED_RECT, Pos(10, 250), SIZE_4X4});
    EXPECT_EQ(At(Canvas(1), CW, MARGIN + 10, 10), RED);
    EXPECT_EQ(At(Canvas(0), CW, MARGIN + 10, 10), CLEAR);
    Screenshot shot = PresentAndGrab();
    EXPECT_EQ(Shown(shot, MARGIN + 11, 11), 0xFF0000u);
    // The buffer drawn while the other is shown keeps drawing into its own canvas.
    Dispatch({AreaStart(0, 0), AreaEnd(319, 239), RED_RECT, Pos(30, 30), SIZE_4X4});
    EXPECT_EQ(At(Canvas(0), CW, MARGIN + 30, 30), RED);
    EXPECT_EQ(RawVram(30, 30), CLEAR);
    Draw_SetDisplayStart(0, 0);
    // The current canvas changes with the display start itself, before any present.
    EXPECT_EQ(VideoCanvases.current, 0);
    shot = PresentAndGrab();
    EXPECT_EQ(Shown(shot, MARGIN + 31, 31), 0xFF0000u);
}

// The canvas spans video memory columns -40 to 359, wider than the shown 0 to 319. That leaves
// room for both cases: (600, 300) is outside it, while (340, 10) is in its right margin, at canvas
// column 380.
TEST_F(CanvasTest, DrawingOutsideTheCanvasStillReachesVideoMemory)
{
    // The drawing area starts in the shown buffer but covers all of video memory.
    Dispatch({AreaStart(0, 0), AreaEnd(1023, 511), RED_RECT, Pos(10, 10), SIZE_4X4, RED_RECT, Pos(600, 300), SIZE_4X4});
    EXPECT_EQ(At(Canvas(0), CW, MARGIN + 10, 10), RED);
    EXPECT_EQ(RawVram(600, 300), RED) << "past the canvas the batch is drawn into video memory";
    EXPECT_EQ(Read(10, 10, 1, 1)[0], 0x801F);
    // A drawing area that starts beside the shown area but inside the canvas: video memory,
    // and the canvas follows.
    Dispatch({AreaStart(330, 0), AreaEnd(349, 19), RED_RECT, Pos(340, 10), SIZE_4X4});
    EXPECT_EQ(RawVram(340, 10), RED);
    EXPECT_EQ(At(Canvas(0), CW, MARGIN + 340, 10), RED);
}

TEST_F(CanvasTest, ClearingTheOutputResolutionBringsTheDrawingBackAndShowsVideoMemory)
{
    Dispatch({AreaStart(0, 0), AreaEnd(319, 239), RED_RECT, Pos(10, 10), SIZE_4X4});
    // Checked first, so that red found later must have come from clearing the resolution.
    ASSERT_EQ(RawVram(10, 10), CLEAR);
    ASSERT_EQ(Quon_VideoSetOutputResolution(0, 0), 0);
    Screenshot shot = PresentAndGrab();
    EXPECT_EQ(RawVram(10, 10), RED);
    EXPECT_EQ(VideoCanvases.entries[0].marker[0], CANVAS_MARKER_UNSET);
    // Plain 4x4 blocks of video memory again.
    EXPECT_EQ(shot.At(10 * 4, 10 * 4), 0xFF0000u);
    // Texel 14 is the first past the square; at four window pixels per texel it starts at pixel
    // 56.
    EXPECT_EQ(shot.At(14 * 4, 10 * 4), 0u);
}

TEST_F(CanvasTest, AtInternalResolutionTwoTheCanvasIsTwiceTheSizeAndResolvesDown)
{
    ASSERT_EQ(Quon_VideoSetInternalResolution(2), 0);
    PresentAndGrab();
    ASSERT_EQ(VideoCanvases.scale, 2);
    Dispatch({AreaStart(0, 0), AreaEnd(319, 239), RED_RECT, Pos(10, 10), SIZE_4X4});
    std::vector<uint8_t> canvas = Texture(VideoCanvases.entries[0].texture, 2 * CW, 2 * CH);
    EXPECT_EQ(At(canvas, 2 * CW, 2 * (MARGIN + 10), 20), RED);
    // The square's last texel, (13, 13), covers canvas columns 106 to 107 and rows 26 to 27, so
    // this is its far corner and column 108 is already clear.
    EXPECT_EQ(At(canvas, 2 * CW, 2 * (MARGIN + 14) - 1, 27), RED);
    EXPECT_EQ(At(canvas, 2 * CW, 2 * (MARGIN + 14), 20), CLEAR);
    // One texel on either side is read as well, showing that resolving down neither widens nor
    // blends the edges.
    EXPECT_EQ(Read(9, 10, 6, 1), (std::vector<uint16_t>{0, 0x801F, 0x801F, 0x801F, 0x801F, 0}));
    // TearDown resets only the output resolution, so the scale is put back here for later tests.
    ASSERT_EQ(Quon_VideoSetInternalResolution(1), 0);
    PresentAndGrab();
    EXPECT_EQ(VideoCanvases.scale, 1);
}

TEST_F(CanvasTest, CaptureOfTheDisplayIsTheCanvas)
{
    Dispatch({AreaStart(0, 0), AreaEnd(319, 239), RED_RECT, Pos(10, 10), SIZE_4X4});
    int w = 0, h = 0;
    // No present comes between the drawing and the capture, so the pixels come from the canvas as
    // it stands. The result is packed at three bytes per pixel, and the caller frees it with
    // SDL_free.
    uint8_t *rgb = Quon_VideoCaptureDisplay(&w, &h);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(w, CW);
    EXPECT_EQ(h, CH);
    const uint8_t *red = rgb + ((size_t)10 * CW + MARGIN + 10) * 3;
    EXPECT_EQ((std::array<uint8_t, 3>{red[0], red[1], red[2]}), (std::array<uint8_t, 3>{255, 0, 0}));
    SDL_free(rgb);
}

} // namespace
