/*
 * Drives the screen layer through the GPU and geometry libraries, with a renderer that puts
 * uploads into an array, and reads the outcome from ScreenLayer, GpuLibrary and Vram. These are
 * shared by the whole program, so the fixture resets the graphics library and clears the layer
 * before each case, and detaches the hooks and the renderer afterwards. The cases set up the
 * buffers with InitScreenBuffers, then place them with DefineScreenBuffers, and only then swap,
 * clear or save. The file stubs are tested at the end without the fixture.
 */
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgte/gte.h"
#include "sdklib/environment.h"
#include "sdklib/file_stubs.h"
#include "sdklib/screen_layer.h"
#include "sdklib/uploads.h"
#include "tests/sdklib/vram_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

static bool same_rect(const RECT &r, int x, int y, int w, int h)
{
    return r.x == x && r.y == y && r.w == w && r.h == h;
}

class ScreenLayerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // Static, so the pointer handed to the library stays valid after SetUp returns.
        static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
        Quon_GpuSetKernelHooks(&hooks);
        InstallVramRenderer();
        SetVideoStandard(0);
        // Set up as a program does first, not left to whichever case ran before.
        ResetGraph(0);
        // Done after the reset, so each case starts from a layer of zeros, with a frame count of
        // 0.
        memset(&ScreenLayer, 0, sizeof ScreenLayer);
    }
    void TearDown() override
    {
        SetVideoStandard(0);
        Quon_GpuSetRenderer(nullptr);
        Quon_GpuSetKernelHooks(nullptr);
    }
};

TEST_F(ScreenLayerTest, NtscStartUpShowsTheWholeScreenWithAZeroOffset)
{
    // Set to something else first, so the zeros read below must come from the start-up.
    SetGeometryOffset(77, 99);
    InitScreenBuffers(320, 240, 0, 0, 0);
    EXPECT_TRUE(same_rect(ScreenLayer.dispEnv.disp, 0, 0, 320, 240));
    EXPECT_TRUE(same_rect(ScreenLayer.dispEnv.screen, 0, 0, 0, 0));
    EXPECT_TRUE(same_rect(GpuLibrary.drawEnv.clip, 0, 0, 320, 240));
    EXPECT_TRUE(same_rect(GpuLibrary.disp, 0, 0, 320, 240));
    int32_t x, y;
    ReadGeometryOffset(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(ScreenLayer.frameCount, 1);
    for (int b = 0; b < 2; b++) {
        EXPECT_EQ(ScreenLayer.clearPackets[b][8], 3) << "length";
        EXPECT_EQ(PacketCommand(ScreenLayer.clearPackets[b]), 0x02);
    }
}

TEST_F(ScreenLayerTest, PalStartUpMovesTheScreenDown)
{
    SetVideoStandard(1);
    InitScreenBuffers(320, 256, 1, 1, 0);
    // The same field is 0 after a start-up under standard 0.
    EXPECT_EQ(ScreenLayer.dispEnv.screen.y, 24);
    EXPECT_EQ(ScreenLayer.dispEnv.pad0, 1);
    EXPECT_EQ(ScreenLayer.dispEnv.isinter, 1);
    EXPECT_EQ(ScreenLayer.drawEnv.dtd, 1);
}

// Mode 0 sends the offset to the geometry library. Mode 4 adds it to the drawing offset instead
// and leaves the geometry offset at zero.
TEST_F(ScreenLayerTest, ScreenOffsetGoesToTheGeometryOrTheDrawingOffset)
{
    InitScreenBuffers(320, 240, 0, 0, 0);
    ScreenOffset = {160, 120};
    ApplyScreenOffset();
    int32_t x, y;
    ReadGeometryOffset(&x, &y);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 120);

    InitScreenBuffers(320, 240, 4, 0, 0);
    DefineScreenBuffers(0, 0, 0, 240);
    EXPECT_EQ(ScreenLayer.bufferOffsets[3], 0) << "offset mode keeps the buffer offsets zero";
    ScreenOffset = {10, 20};
    SwapScreenBuffers();
    EXPECT_EQ(ScreenLayer.activeBuffer, 1);
    EXPECT_EQ(GpuLibrary.drawEnv.ofs[0], 10);
    // Buffer 1 starts at y 240 and the screen offset adds 20. The clip rectangle below stays at
    // the buffer's own origin, without the offset.
    EXPECT_EQ(GpuLibrary.drawEnv.ofs[1], 260);
    EXPECT_TRUE(same_rect(GpuLibrary.drawEnv.clip, 0, 240, 320, 240));
    EXPECT_EQ(ScreenLayer.geometryOffset[0], 0);
}

TEST_F(ScreenLayerTest, SortClearFillsTheActiveBufferWithTheGivenColour)
{
    InitScreenBuffers(320, 240, 0, 0, 1);
    DefineScreenBuffers(0, 0, 0, 240);
    OrderingTableEntry ot[4];
    LayerOrderingTable table = {2, {}, ot, 0, 0, nullptr};
    ClearLayerTable(5, 6, &table);
    EXPECT_EQ(table.tag, ot);
    SortClear(10, 20, 30, &table);
    EXPECT_EQ(ot[0].next, reinterpret_cast<uint64_t>(ScreenLayer.clearPackets[0]));
    const uint32_t *w = PacketWords(ScreenLayer.clearPackets[0]);
    // The command 0x02 is in the top byte, then blue 30 (0x1E), green 20 (0x14) and red 10 (0x0A).
    EXPECT_EQ(w[0], 0x021E140Au);
    EXPECT_EQ(w[1], 0u);
    // Width in the low half and height in the high half; 320 * 3 / 2 = 480.
    EXPECT_EQ(w[2], 480u | 240u << 16) << "a 24-bit screen is half as wide again";
}

// The limit is 256 lines under standard 0 and 288 under standard 1. Each is tried at the limit and
// one line above, where dfe drops to 0.
TEST_F(ScreenLayerTest, DrawEnvironmentDitherAndFieldFollowTheHeight)
{
    struct Case {
        int standard, h, dfe;
    } cases[] = {{0, 256, 1}, {0, 257, 0}, {1, 288, 1}, {1, 289, 0}};
    for (const Case &c : cases) {
        SetVideoStandard(static_cast<uint32_t>(c.standard));
        DrawEnvironment env;
        // A fill that is not zero tells the fields the call writes from those it leaves alone.
        memset(&env, 0xAB, sizeof env);
        InitDrawEnvironment(&env, 8, 16, 320, c.h);
        EXPECT_EQ(env.dfe, c.dfe) << c.h;
        EXPECT_TRUE(same_rect(env.clip, 8, 16, 320, c.h));
        EXPECT_EQ(env.ofs[0], 8);
        EXPECT_EQ(env.ofs[1], 16);
        EXPECT_EQ(env.tpage, 10);
        EXPECT_EQ(env.dtd, 1);
        EXPECT_EQ(env.isbg, 0);
        EXPECT_EQ(env.packet.head.next, 0xABABABABABABABABull) << "the packet area is left alone";
    }
    DisplayEnvironment d;
    memset(&d, 0xFF, sizeof d);
    InitDisplayEnvironment(&d, 0, 240, 320, 240);
    EXPECT_TRUE(same_rect(d.disp, 0, 240, 320, 240));
    EXPECT_TRUE(same_rect(d.screen, 0, 0, 0, 0));
    EXPECT_EQ(d.isinter | d.isrgb24 | d.pad0 | d.pad1, 0);
}

TEST_F(ScreenLayerTest, UploadsLoadTheRectangleTheModeNeeds)
{
    std::vector<uint16_t> pixels(64 * 64);
    // Each word holds its index plus one, so a value in Vram tells where it came from and 0 means
    // not written. Row 3, column 15 of a 16-word-wide upload is 3 * 16 + 15 + 1 = 64.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<uint16_t>(i + 1);
    EXPECT_EQ(UploadTexturePage(pixels.data(), 0, 1, 640, 256, 64, 4), MakeTexturePageWord(0, 1, 640, 256));
    EXPECT_EQ(Vram.pixels[256][640], 1);
    EXPECT_EQ(Vram.pixels[256][655], 16);
    EXPECT_EQ(Vram.pixels[256][656], 0) << "16 words wide";
    EXPECT_EQ(Vram.pixels[259][655], 64);
    EXPECT_EQ(Vram.pixels[260][640], 0);

    // Two pixels share a word in this mode, and the odd seventh is dropped: 7 / 2 = 3 words.
    UploadTexturePage(pixels.data(), 1, 0, 0, 0, 7, 1);
    EXPECT_EQ(Vram.pixels[0][2], 3);
    EXPECT_EQ(Vram.pixels[0][3], 0) << "3 words wide";

    EXPECT_EQ(UploadClut16(pixels.data(), 992, 17), MakeClutWord(992, 17));
    EXPECT_EQ(Vram.pixels[17][1007], 16);
    EXPECT_EQ(Vram.pixels[17][1008], 0);
    EXPECT_EQ(UploadClut256(pixels.data(), 0, 500), MakeClutWord(0, 500));
    EXPECT_EQ(Vram.pixels[500][255], 256);
}

// Mode 3 is refused before any upload, and the answer is 0 instead of a page word.
TEST_F(ScreenLayerTest, UnknownTextureModeLoadsNothing)
{
    uint16_t pixels[16] = {1, 2, 3};
    EXPECT_EQ(UploadTexturePage(pixels, 3, 0, 0, 0, 4, 4), 0);
    EXPECT_EQ(Vram.pixels[0][0], 0);
}

TEST_F(ScreenLayerTest, StateBlockRoundTrip)
{
    EXPECT_EQ(Quon_GsStateSize(), 312);
    InitScreenBuffers(512, 240, 0, 1, 0);
    DefineScreenBuffers(1, 2, 3, 4);
    ScreenOffset = {-5, 7};
    SetLayerUserPointer(&ScreenLayer);
    // Filled with a non-zero byte, so the zeros checked at offsets 110 and 300 show that the save
    // writes those bytes too and leaves nothing of the buffer's old contents.
    std::vector<uint8_t> block(312, 0xEE);
    Quon_GsStateSave(block.data());
    uint32_t width;
    memcpy(&width, block.data() + 64, 4);
    EXPECT_EQ(width, 512u);
    EXPECT_EQ(block[110] | block[111] | block[300] | block[301] | block[302] | block[303], 0);
    ScreenLayerState saved = ScreenLayer;
    ScreenOffsetWord offset = ScreenOffset;
    // Overwritten before the load, so that matching fields can only come from the block.
    memset(&ScreenLayer, 0x55, sizeof ScreenLayer);
    ScreenOffset = {};
    Quon_GsStateLoad(block.data());
    EXPECT_EQ(ScreenLayer.width, saved.width);
    EXPECT_EQ(ScreenLayer.originY[1], 4);
    EXPECT_EQ(ScreenLayer.bufferOffsets[1], 3);
    EXPECT_EQ(ScreenOffset.x, offset.x);
    EXPECT_EQ(ScreenOffset.y, offset.y);
    EXPECT_EQ(memcmp(&ScreenLayer.drawEnv, &saved.drawEnv, sizeof saved.drawEnv), 0);
    EXPECT_EQ(memcmp(&ScreenLayer.dispEnv, &saved.dispEnv, sizeof saved.dispEnv), 0);
    EXPECT_EQ(memcmp(ScreenLayer.clearPackets, saved.clearPackets, 64), 0);
    EXPECT_EQ(ScreenLayer.userPointer, &ScreenLayer);
    EXPECT_EQ(GetActiveBuffer(), 0);
}

TEST_F(ScreenLayerTest, TheEntriesWithoutEffectLeaveTheLayerAsItWas)
{
    InitScreenBuffers(320, 240, 0, 1, 0);
    // The whole struct is compared byte by byte, so a change to any field would show, including
    // one made by the readiness query.
    uint8_t before[sizeof ScreenLayer];
    memcpy(before, &ScreenLayer, sizeof before);
    ScreenLayerIdleA();
    ScreenLayerIdleB();
    EXPECT_EQ(ScreenLayerReady(), 1);
    EXPECT_EQ(memcmp(&ScreenLayer, before, sizeof before), 0);
}

// The loader's three calls and the four further entries all answer 0 and read nothing.
TEST(FileStubs, EveryEntryAnswersZeroAndTouchesNoBuffer)
{
    // The read below asks for 0x8000 bytes into these four, which works only as long as the stub
    // writes nothing.
    char buffer[4] = {'a', 'b', 'c', 'd'};
    struct Case {
        const char *entry;
        int result;
    } cases[] = {
        {"StubFileOpen", StubFileOpen("DATA.BIN", 0, 0)},
        {"StubFileRead", StubFileRead(0, buffer, 0x8000)},
        {"StubFileClose", StubFileClose(0)},
        {"StubFileNoopA", StubFileNoopA()},
        {"StubFileNoopB", StubFileNoopB()},
        {"StubFileNoopC", StubFileNoopC()},
        {"StubFileNoopD", StubFileNoopD()},
    };
    for (const Case &c : cases) EXPECT_EQ(c.result, 0) << c.entry;
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}
