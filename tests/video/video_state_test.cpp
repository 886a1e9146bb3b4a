// The 124-byte video state: every field at its offset, a round trip, and a damaged block's
// values brought back into range.
#include "tests/video/video_fixture.h"

#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_renderer.h"
#include "platform/sdl3_video.h"

#include <cstring>

namespace {

// Draw is a global that outlives the test, so it is copied on the way in and put back on the way
// out, while the display registers and canvases are reset to their defaults. The base fixture is
// set up first and torn down last.
class VideoStateTest : public VideoPacingTest {
  protected:
    void SetUp() override
    {
        VideoPacingTest::SetUp();
        saved_draw = Draw;
        VideoDisplay = DisplayRegisters{};
        VideoCanvases = CanvasSet{};
    }
    void TearDown() override
    {
        Draw = saved_draw;
        VideoDisplay = DisplayRegisters{};
        VideoCanvases = CanvasSet{};
        VideoPacingTest::TearDown();
    }
    DrawState saved_draw;
};

// memcpy reads the value in the host's byte order without needing the address to be aligned for an
// int32_t.
int32_t At32(const uint8_t *b, int offset)
{
    int32_t v;
    memcpy(&v, b + offset, 4);
    return v;
}

void Put32(uint8_t *b, int offset, int32_t v)
{
    memcpy(b + offset, &v, 4);
}

// Every value is one that a load leaves unchanged, which the round trip depends on. Similar fields
// get slightly different numbers, such as 320 by 240 for the display, 321 by 241 for the layout
// and 322 by 243 for the area end, so mixing them up changes a checked value.
void Fill(void)
{
    VideoDisplay.displayStart[0] = 64;
    VideoDisplay.displayStart[1] = 256;
    VideoDisplay.displaySize[0] = 320;
    VideoDisplay.displaySize[1] = 240;
    VideoPlatform.shownSize[0] = 512;
    VideoPlatform.shownSize[1] = 480;
    Draw.offset[0] = -5;
    Draw.offset[1] = 7;
    Draw.areaStart[0] = 3;
    Draw.areaStart[1] = 4;
    Draw.areaEnd[0] = 322;
    Draw.areaEnd[1] = 243;
    Draw.drawingArea[0] = 3;
    Draw.drawingArea[1] = 4;
    Draw.drawingArea[2] = 320;
    Draw.drawingArea[3] = 240;
    Draw.drawMode = 0x1A5;
    Draw.textureWindow = 0xF807FFE0;
    Draw.horizontalFactor[0] = 2;
    Draw.horizontalFactor[1] = 3;
    Draw.dither = 1;
    VideoDisplay.displayEnabled = 1;
    VideoDisplay.rgb24 = 1;
    VideoDisplay.rangeWidth = 257;
    VideoDisplay.layoutSize[0] = 321;
    VideoDisplay.layoutSize[1] = 241;
    VideoCanvases.entries[0].origin[0] = 0;
    VideoCanvases.entries[0].origin[1] = 0;
    VideoCanvases.entries[1].origin[0] = 64;
    VideoCanvases.entries[1].origin[1] = 256;
    VideoCanvases.count = 2;
    VideoCanvases.current = 1;
}

struct FieldAt {
    int offset;
    int32_t value;
};

TEST_F(VideoStateTest, EveryFieldSitsAtItsOffset)
{
    EXPECT_EQ(Quon_VideoStateSize(), 124);
    Fill();
    uint8_t block[124];
    // The fill pattern makes a field that Save skips show up, even where the expected value is 0,
    // as at offsets 100 and 104.
    memset(block, 0xCC, sizeof block);
    Quon_VideoStateSave(block);
    // Offset 84 packs two flags into one word: displayEnabled in the lowest byte and rgb24 in the
    // next, so both set reads 0x0101 with the upper two bytes zero.
    const FieldAt fields[] = {
        {0, 64},   {4, 256}, {8, 320},  {12, 240},    {16, 512},   {20, 480},
        {24, -5},  {28, 7},  {32, 3},   {36, 4},      {40, 322},   {44, 243},
        {48, 3},   {52, 4},  {56, 320}, {60, 240},    {64, 0x1A5}, {68, (int32_t)0xF807FFE0},
        {72, 2},   {76, 3},  {80, 1},   {84, 0x0101}, {88, 257},   {92, 321},
        {96, 241}, {100, 0}, {104, 0},  {108, 64},    {112, 256},  {116, 2},
        {120, 1},
    };
    for (const FieldAt &f : fields) EXPECT_EQ(At32(block, f.offset), f.value) << "offset " << f.offset;
}

TEST_F(VideoStateTest, RoundTripRestoresEveryFieldAndMarksThePictureStale)
{
    Fill();
    uint8_t block[124], again[124];
    Quon_VideoStateSave(block);
    VideoDisplay = DisplayRegisters{};
    VideoCanvases = CanvasSet{};
    Draw = DrawState{};
    // Set to 1 by hand, so that the 0 expected below has to come from the load.
    VideoDisplay.rgb24Valid = 1;
    Quon_VideoStateLoad(block);
    EXPECT_EQ(VideoDisplay.rgb24Valid, 0);
    Quon_VideoStateSave(again);
    // Both blocks start uninitialised, so this comparison also needs Save to write all 124 bytes.
    EXPECT_EQ(memcmp(block, again, sizeof block), 0);
}

// One damaged field: stored goes into the block at offset, and restored is expected at
// check_offset after a load and a second save. The two offsets differ only for the horizontal
// factor, where a 0 at 72 must also turn the valid 3 at 76 into 1.
struct ClampCase {
    const char *name;
    int offset;
    int32_t stored;
    int check_offset;
    int32_t restored;
};

TEST_F(VideoStateTest, DamagedValuesAreBroughtIntoRange)
{
    // Positions wrap while sizes and counts are clamped. A display start of 5000 keeps its low ten
    // bits and becomes 904, and an origin of -2 becomes 1022; a height of 1 << 30 stops at 512,
    // and a width of 0 rises to 1. A current entry of 5 with two canvases becomes 1, the last
    // valid index.
    const ClampCase cases[] = {
        {"display enabled keeps bit 0", 84, 0xFF, 84, 0x0001},
        {"rgb24 keeps bit 0", 84, 0xFE00, 84, 0x0000},
        {"canvas count above two", 116, 7, 116, 2},
        {"canvas count negative", 116, -1, 116, 0},
        {"current entry negative", 120, -3, 120, 0},
        {"current entry past the count", 120, 5, 120, 1},
        {"zero horizontal factor", 72, 0, 76, 1},
        {"draw mode past its 9 bits", 64, 0xFFFF, 64, 0x1FF},
        {"display start past video memory", 4, 5000, 4, 5000 & 0x3FF},
        {"display width zero", 8, 0, 8, 1},
        {"display height huge", 12, 1 << 30, 12, 512},
        {"layout height zero", 96, 0, 96, 1},
        {"drawing area negative", 48, -50, 48, 0},
        {"drawing area width zero", 56, 0, 56, 1},
        {"canvas origin far out", 108, -2, 108, 0x3FE},
    };
    for (const ClampCase &c : cases) {
        // Refilling for each case keeps one case's damage out of the next.
        Fill();
        uint8_t block[124], out[124];
        Quon_VideoStateSave(block);
        // These two offsets get only their low two bytes replaced, low byte first; the rest of the
        // word stays as Save wrote it. The result is read back in the same width below.
        if (c.offset == 84 || c.offset == 64) {
            block[c.offset] = (uint8_t)c.stored;
            block[c.offset + 1] = (uint8_t)(c.stored >> 8);
        } else {
            Put32(block, c.offset, c.stored);
        }
        if (c.offset == 116) Put32(block, 120, 1);
        Quon_VideoStateLoad(block);
        Quon_VideoStateSave(out);
        int32_t got = c.offset == 84 || c.offset == 64 ? (out[c.check_offset] | out[c.check_offset + 1] << 8)
                                                       : At32(out, c.check_offset);
        EXPECT_EQ(got, c.restored) << c.name;
    }
}

TEST_F(VideoStateTest, VramOperationsRefuseWithoutADevice)
{
    std::vector<uint8_t> buffer(VRAM_BLOCK_SIZE);
    // The size, 2 MiB, is reported even without a device, while each of the four copies answers 0
    // or false.
    EXPECT_EQ(Quon_VramSize(), 0x200000);
    EXPECT_EQ(Quon_VramSaveCpu(buffer.data()), 0);
    EXPECT_EQ(Quon_VramLoadCpu(buffer.data()), 0);
    EXPECT_EQ(Quon_VramSaveGpu(), 0);
    EXPECT_FALSE(Quon_VramLoadGpu());
}

} // namespace
