// Fills, loads, stores and moves on video memory, with their clipping and warnings.
#include "tests/renderer/render_fixture.h"

#include "quon/libgpu/driver.h"
#include "quon/libgpu/queue.h"

#include <string>

// Runs fills, loads, stores and moves against video memory and compares the pixels that come back
// with the expected ones, above all at the edges and where areas overlap. A typical test loads a
// known pattern, makes one Draw_ call and checks the result through Read or Pixel. Calls that
// should warn run inside Captured, which returns what they wrote to stderr. A store only queues a
// read-back, so its destination is checked after Draw_ExequeSync or after a later store has forced
// it out. The closing tests look at Staging and Renderer directly, to see when a flush happens and
// what it marks dirty.
static std::string Captured(void (*body)())
{
    // The body is a plain function pointer, so a lambda passed here can't capture anything.
    // Buffers it needs must be static or global.
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

TEST_F(RenderTest, EverySixteenBitValueSurvivesLoadAndStore)
{
    std::vector<uint16_t> all(65536);
    for (int i = 0; i < 65536; i++) all[i] = static_cast<uint16_t>(i);
    Load(512, 256, 256, 256, all);
    EXPECT_EQ(Read(512, 256, 256, 256), all);
}

TEST_F(RenderTest, FillWritesFiveBitColourWithoutMask)
{
    Dispatch({0x020780FF, Pos(10, 20), (2u << 16) | 3});
    // Each channel is cut to its top five bits and expanded again: 0x80 becomes 16 and then 132,
    // and 0x07 becomes 0. The fourth byte is bit 15, which a fill leaves clear.
    EXPECT_EQ(RawTexels(10, 20, 1, 1), (std::vector<uint8_t>{255, 132, 0, 0}));
    // Reads one column more on either side and one row more below, to catch a fill that spills
    // over.
    std::vector<uint16_t> got = Read(9, 20, 5, 3);
    EXPECT_EQ(got, (std::vector<uint16_t>{0, 0x021F, 0x021F, 0x021F, 0, 0, 0x021F, 0x021F, 0x021F, 0, 0, 0, 0, 0, 0}));
}

TEST_F(RenderTest, FillsOfNoOrNegativeSizeDrawNothingAndEdgesClip)
{
    // If a negative width were taken as running leftwards, the second fill would cover columns 15
    // to 19, which the read below includes. The third has room for only 24 columns and 12 rows.
    RECT none = {0, 0, 0, 10}, negative = {20, 0, -5, 10}, edge = {1000, 500, 100, 100};
    Draw_FillImage(&none, 255, 255, 255);
    Draw_FillImage(&negative, 255, 255, 255);
    for (uint16_t p : Read(0, 0, 32, 10)) EXPECT_EQ(p, 0);
    Draw_FillImage(&edge, 255, 255, 255);
    for (uint16_t p : Read(1000, 500, 24, 12)) EXPECT_EQ(p, 0x7FFF);
    EXPECT_EQ(Pixel(999, 500), 0);
}

TEST_F(RenderTest, FillLandsOverPrimitivesQueuedBeforeIt)
{
    Dispatch({0x60FFFFFF, Pos(0, 0), (4u << 16) | 4, 0x020000FF, Pos(0, 0), (4u << 16) | 2});
    // The fill comes second, so it wins in columns 0 and 1. Bit 15 tells the two apart: the
    // rectangle sets it, the fill doesn't.
    EXPECT_EQ(Read(0, 0, 4, 1), (std::vector<uint16_t>{0x001F, 0x001F, 0xFFFF, 0xFFFF}));
}

TEST_F(RenderTest, LoadsAreClampedOrRefused)
{
    // Large enough for the oversized rectangle too, so every load here has a full set of pixels
    // behind it.
    std::vector<uint16_t> big(1025 * 512, 0x1234);
    static std::vector<uint16_t> *pixels = &big;
    std::string refused = Captured([] {
        // A rectangle wider than video memory is refused as a whole, whereas one that fits but
        // hangs over the edge is cut.
        RECT r = {0, 0, 1025, 512};
        Draw_LoadImage(&r, pixels->data());
    });
    EXPECT_NE(refused.find("rect (0,0 1025x512) is too large, skipping upload"), std::string::npos) << refused;
    EXPECT_EQ(Pixel(0, 0), 0);
    std::string clamped = Captured([] {
        RECT r = {1000, 0, 50, 10};
        Draw_LoadImage(&r, pixels->data());
    });
    EXPECT_NE(clamped.find("rect (1000,0 50x10) is out of bound 1024x512, clamping upload"), std::string::npos);
    for (uint16_t p : Read(1000, 0, 24, 10)) EXPECT_EQ(p, 0x1234);
    // Of 50 columns 24 fit. The other 26 must be dropped, not wrapped round to column 0.
    for (uint16_t p : Read(0, 0, 26, 10)) EXPECT_EQ(p, 0);
    RECT whole = {0, 0, 1024, 512};
    Draw_LoadImage(&whole, big.data());
    EXPECT_EQ(Pixel(1023, 511), 0x1234);
}

TEST_F(RenderTest, LoadsThatWrapContinueAtTheOrigin)
{
    // Unlike the clamped load above, this one wraps both ways: each row continues at column 0 and
    // the second row lands on row 0, which splits the block into four 2 x 1 pieces.
    Load(1022, 511, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(Read(1022, 511, 2, 1), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(Read(0, 511, 2, 1), (std::vector<uint16_t>{3, 4}));
    EXPECT_EQ(Read(1022, 0, 2, 1), (std::vector<uint16_t>{5, 6}));
    EXPECT_EQ(Read(0, 0, 2, 1), (std::vector<uint16_t>{7, 8}));
}

TEST_F(RenderTest, StoresOutsideVideoMemoryAreSkipped)
{
    static std::vector<uint16_t> out(1024 * 512, 0xDEAD);
    std::string warned = Captured([] {
        // One column too many is enough to skip the whole store. Stores aren't clamped as loads
        // are, so the 0xDEAD filling must survive.
        RECT r = {1, 0, 1024, 512};
        Draw_StoreImage(&r, out.data());
        Draw_ExequeSync();
    });
    EXPECT_NE(warned.find("rect (1,0 1024x512) is out of bound 1024x512, skipping download"), std::string::npos);
    EXPECT_EQ(out[0], 0xDEAD);
    RECT whole = {0, 0, 1024, 512};
    Draw_StoreImage(&whole, out.data());
    Draw_ExequeSync();
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1024 * 512 - 1], 0);
}

TEST_F(RenderTest, ReadBacksArriveTogetherAtTheSync)
{
    std::vector<uint16_t> values(30 * 100);
    for (size_t i = 0; i < values.size(); i++) values[i] = static_cast<uint16_t>(i * 7);
    Load(0, 0, 100, 30, values);
    std::vector<std::vector<uint16_t>> out(17, std::vector<uint16_t>(100, 0xDEAD));
    for (int k = 0; k < 16; k++) {
        // Each rectangle starts one row lower than the last, so every output has different
        // contents and a mixed-up record is noticed.
        RECT r = {0, int16_t(k), 10, 10};
        Draw_StoreImage(&r, out[k].data());
    }
    EXPECT_EQ(Readbacks.count, 16);
    // The second record starts at 512, not directly behind the 100 pixels of the first.
    EXPECT_EQ(Readbacks.records[1].offset, 512u);
    EXPECT_EQ(out[0][0], 0xDEAD);
    RECT last = {0, 16, 100, 1};
    // With 16 read-backs pending, the seventeenth store first completes those and then becomes the
    // only one waiting.
    Draw_StoreImage(&last, out[16].data());
    EXPECT_EQ(Readbacks.count, 1);
    EXPECT_EQ(out[15][0], values[15 * 100]);
    // Output 15 covers rows 15 to 24, so its last pixel is row 24, column 9.
    EXPECT_EQ(out[15][99], values[24 * 100 + 9]);
    Draw_ExequeSync();
    for (int k = 0; k < 100; k++) ASSERT_EQ(out[16][k], values[16 * 100 + k]);
    // The sync also rewinds the cursor, so the next store starts at the beginning again.
    EXPECT_EQ(Readbacks.cursor, 0u);
}

TEST_F(RenderTest, StoreSeesPrimitivesStagedBeforeIt)
{
    std::vector<uint64_t> tile = {0x6800FF00, Pos(3, 3)};
    Draw_PushPrim(tile.data(), 2);
    uint16_t out = 0;
    RECT r = {3, 3, 1, 1};
    // The store must draw the staged tile before it copies. The pixel is written only at the sync,
    // so the destination has to live until then.
    Draw_StoreImage(&r, &out);
    Draw_ExequeSync();
    EXPECT_EQ(out, Pix(0, 31, 0, true));
}

static std::vector<uint16_t> Stripes(int w, int h)
{
    std::vector<uint16_t> out(static_cast<size_t>(w) * h);
    // The row is in the high byte and the column in the low byte. Adding 1 to the row keeps every
    // pixel non-zero, so none looks like cleared memory.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) out[y * w + x] = static_cast<uint16_t>((y + 1) << 8 | x);
    return out;
}

static void Move(int x, int y, int w, int h, int dx, int dy)
{
    RECT r = {int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
    Draw_MoveImage(&r, dx, dy);
}

TEST_F(RenderTest, MoveCopiesAndLeavesTheSource)
{
    std::vector<uint16_t> s = Stripes(16, 16);
    Load(0, 0, 16, 16, s);
    Move(0, 0, 16, 16, 100, 200);
    EXPECT_EQ(Read(100, 200, 16, 16), s);
    EXPECT_EQ(Read(0, 0, 16, 16), s);
}

TEST_F(RenderTest, OverlappingMovesGoRowByRowFromTheTop)
{
    std::vector<uint16_t> s = Stripes(16, 16);
    Load(0, 0, 16, 16, s);
    Move(0, 0, 16, 16, 0, 8);
    std::vector<uint16_t> got = Read(0, 0, 16, 24);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 16; x++) {
            // Row 18 shows the effect: it is copied from row 10, which by then holds row 2, and
            // (18 - 8) % 8 = 2.
            int row = y < 8 ? y : (y - 8) % 8; // rows 8-15 were overwritten before they were read
            ASSERT_EQ(got[y * 16 + x], s[row * 16 + x]) << x << "," << y;
        }
    SetUp();
    Load(0, 0, 16, 1, s);
    Move(0, 0, 16, 1, 4, 0);
    std::vector<uint16_t> row = Read(0, 0, 20, 1);
    // Within a row, overlap does no harm: the row is read whole before it is written, so the first
    // four pixels don't repeat.
    for (int x = 4; x < 20; x++) EXPECT_EQ(row[x], s[x - 4]) << x;
    Load(0, 0, 16, 16, s);
    Move(0, 8, 16, 8, 0, 0);
    EXPECT_EQ(Read(0, 0, 16, 8), std::vector<uint16_t>(s.begin() + 8 * 16, s.end()));
}

TEST_F(RenderTest, MoveClampsToVideoMemory)
{
    std::vector<uint16_t> s = Stripes(4, 10);
    Load(1020, 0, 4, 10, s);
    // From column 1020 only 4 of the 10 columns exist, so the width is cut to 4 and column 4 of
    // the destination stays untouched.
    std::string warned = Captured([] { Move(1020, 0, 10, 10, 0, 100); });
    EXPECT_NE(warned.find("params out of bounds: src=(1020,0,10,10)->(1020,0,4,10) dst=(0,100)->(0,100)"),
              std::string::npos)
        << warned;
    EXPECT_EQ(Read(0, 100, 4, 10), s);
    EXPECT_EQ(Pixel(4, 100), 0);
    EXPECT_NE(Captured([] { Move(0, 0, -1, 4, 5, 5); }).find("nothing to copy"), std::string::npos);
}

TEST_F(RenderTest, MoveOntoItselfDoesNotFlush)
{
    std::vector<uint64_t> tile = {0x68FFFFFF, Pos(0, 0)};
    Draw_PushPrim(tile.data(), 2);
    // Source and destination are the same, so nothing needs copying and the batch can stay open.
    // The next move does copy, so it must draw the tile first.
    Move(0, 0, 8, 8, 0, 0);
    EXPECT_EQ(Staging.vertexCount, 4);
    Move(0, 0, 8, 8, 8, 0);
    EXPECT_EQ(Staging.vertexCount, 0);
    EXPECT_EQ(Pixel(8, 0), 0xFFFF);
}

TEST_F(RenderTest, FlushWithNothingStagedTakesNoCommandBuffer)
{
    Pixel(0, 0); // submits whatever was open
    ASSERT_EQ(Renderer.cmd, nullptr);
    int32_t dirty[4] = {Renderer.dirty[0], Renderer.dirty[1], Renderer.dirty[2], Renderer.dirty[3]};
    // An empty flush must return before it takes a command buffer or marks the drawing area dirty.
    Draw_FlushBuffer();
    EXPECT_EQ(Renderer.cmd, nullptr);
    EXPECT_EQ(std::vector<int>(Renderer.dirty, Renderer.dirty + 4), std::vector<int>(dirty, dirty + 4));
}

TEST_F(RenderTest, UntexturedBatchKeepsTheDirtyRectangleAndAddsItsArea)
{
    Load(900, 400, 4, 4, std::vector<uint16_t>(16, 1));
    Draw.drawingArea[0] = 10;
    Draw.drawingArea[1] = 20;
    Draw.drawingArea[2] = 30;
    Draw.drawingArea[3] = 40;
    Renderer.dirty[0] = Renderer.dirty[1] = Renderer.dirty[2] = Renderer.dirty[3] = 0;
    MarkVramDirty(900, 400, 4, 4);
    Dispatch({0x68FFFFFF, Pos(15, 25)});
    // The result is the union of the area (10, 20, 30, 40) and the old (900, 400, 4, 4): 904 - 10
    // = 894 wide and 404 - 20 = 384 high. The whole drawing area counts, not just the one-pixel
    // tile.
    EXPECT_EQ(std::vector<int>(Renderer.dirty, Renderer.dirty + 4), (std::vector<int>{10, 20, 894, 384}));
}
