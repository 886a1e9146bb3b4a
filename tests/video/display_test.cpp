// The display commands: mode words, the horizontal range, display starts and their canvas entries.
#include "tests/video/video_fixture.h"

#include "platform/sdl3_gpu_display.h"

// One row of the mode table: the word sent and the size, depth and rate that must be in force
// after it. The width is checked twice, in the display size and in the layout size.
struct ModeCase {
    uint32_t word;
    int width, height, rgb24;
    double rate;
};

// The registers and the canvas set are globals that outlive a test, so both are put back to their
// initial values on the way in and on the way out.
class DisplayTest : public VideoPacingTest {
  protected:
    void SetUp() override
    {
        VideoPacingTest::SetUp();
        VideoDisplay = DisplayRegisters{};
        VideoCanvases = CanvasSet{};
        // The rate that mode words without bit 3 must give back; the table in the first test
        // expects this exact value.
        Quon_VideoSetRefreshRate(59.8260978565);
    }
    void TearDown() override
    {
        VideoDisplay = DisplayRegisters{};
        VideoCanvases = CanvasSet{};
        VideoPacingTest::TearDown();
    }
};

TEST_F(DisplayTest, ModeWordGivesSizeDepthAndRate)
{
    // Bits 0-1 pick 256, 320, 512 or 640, bit 2 doubles the height, bit 3 selects 50 Hz and bit 4
    // the 24-bit depth. 0x4C is bits 6, 3 and 2, so 384 x 480 at 50 Hz.
    const ModeCase cases[] = {
        {0x00, 256, 240, 0, 59.8260978565}, {0x01, 320, 240, 0, 59.8260978565}, {0x02, 512, 240, 0, 59.8260978565},
        {0x03, 640, 240, 0, 59.8260978565}, {0x4C, 384, 480, 0, 50.0},          // bit 6 wins over bits 0-1
        {0x13, 640, 240, 1, 59.8260978565}, {0x25, 320, 480, 0, 59.8260978565}, // interlace changes nothing
        {0x09, 320, 240, 0, 50.0},
    };
    // The rows run on one state with no reset between them, so 0x13 right after 0x4C also checks
    // that the rate returns from 50 Hz.
    for (const ModeCase &c : cases) {
        Draw_SetDisplayMode(c.word);
        EXPECT_EQ(VideoDisplay.displaySize[0], c.width) << std::hex << c.word;
        EXPECT_EQ(VideoDisplay.displaySize[1], c.height) << std::hex << c.word;
        EXPECT_EQ(VideoDisplay.layoutSize[0], c.width) << std::hex << c.word;
        EXPECT_EQ(VideoDisplay.rgb24, c.rgb24) << std::hex << c.word;
        EXPECT_DOUBLE_EQ(Quon_VideoGetRefreshRate(), c.rate) << std::hex << c.word;
    }
}

TEST_F(DisplayTest, ModeChangesMakeThe24BitPictureStale)
{
    Draw_SetDisplayMode(0x11);
    // Set by hand in place of a converted picture, so that a later 0 can come only from the mode
    // command. 0x11 to 0x13 changes the width alone, and 0x13 to 0x03 the depth alone.
    VideoDisplay.rgb24Valid = 1;
    Draw_SetDisplayMode(0x11);
    EXPECT_EQ(VideoDisplay.rgb24Valid, 1) << "the same mode again keeps the picture";
    Draw_SetDisplayMode(0x13);
    EXPECT_EQ(VideoDisplay.rgb24Valid, 0);
    VideoDisplay.rgb24Valid = 1;
    Draw_SetDisplayMode(0x03);
    EXPECT_EQ(VideoDisplay.rgb24Valid, 0);
}

TEST_F(DisplayTest, HorizontalRangeRoundsTowardZero)
{
    // The range is divided by 10: 805 gives 80, and -805 gives -80 where rounding down would give
    // -81.
    Draw_SetHorizontalRange(100, 905);
    EXPECT_EQ(VideoDisplay.rangeWidth, 80);
    Draw_SetHorizontalRange(905, 100);
    EXPECT_EQ(VideoDisplay.rangeWidth, -80);
    Draw_SetHorizontalRange(608, 3168); // the library's default range
    EXPECT_EQ(VideoDisplay.rangeWidth, 256);
}

TEST_F(DisplayTest, EnableFollowsTheCommandAndOtherCommandsChangeNothing)
{
    Draw_SetDisplayEnable(1);
    EXPECT_EQ(VideoDisplay.displayEnabled, 1);
    Draw_SetDisplayEnable(0);
    EXPECT_EQ(VideoDisplay.displayEnabled, 0);
    // 320 differs from the 256 of mode 0, so a later command that reset the size would show.
    Draw_SetDisplayMode(0x01);
    Draw_ResetDisplay();
    Draw_SetVerticalRange(16, 256);
    EXPECT_EQ(VideoDisplay.displaySize[0], 320);
    EXPECT_EQ(VideoDisplay.displaySize[1], 240);
    EXPECT_EQ(VideoDisplay.rangeWidth, 256);
    EXPECT_EQ(VideoDisplay.displayEnabled, 0);
}

TEST_F(DisplayTest, SameDisplayStartTwiceIsStaleOnceAndKeepsItsEntry)
{
    Draw_SetDisplayStart(0, 240);
    // Raised between the two calls: the second, equal start must leave it alone and must not add a
    // second entry.
    VideoDisplay.rgb24Valid = 1;
    Draw_SetDisplayStart(0, 240);
    EXPECT_EQ(VideoDisplay.rgb24Valid, 1);
    EXPECT_EQ(VideoCanvases.count, 1);
    EXPECT_EQ(VideoCanvases.current, 0);
}

TEST_F(DisplayTest, ThirdDisplayStartReplacesTheEntryNotShown)
{
    Draw_SetDisplayStart(0, 0);
    Draw_SetDisplayStart(0, 240);
    EXPECT_EQ(VideoCanvases.count, 2);
    EXPECT_EQ(VideoCanvases.current, 1);
    Draw_SetDisplayStart(0, 0); // back to the first buffer: found, not replaced
    EXPECT_EQ(VideoCanvases.current, 0);
    // Both entries are taken and entry 0 is shown, so the new origin goes into entry 1, which held
    // (0, 240).
    Draw_SetDisplayStart(320, 0);
    EXPECT_EQ(VideoCanvases.count, 2);
    EXPECT_EQ(VideoCanvases.current, 1);
    EXPECT_EQ(VideoCanvases.entries[1].origin[0], 320);
    EXPECT_EQ(VideoCanvases.entries[0].origin[1], 0) << "the shown buffer's entry stays";
    EXPECT_EQ(VideoCanvases.entries[1].marker[0], CANVAS_MARKER_UNSET);
}

TEST_F(DisplayTest, Rgb24RegionSizesOutsideVideoMemoryGiveNullOrZeros)
{
    EXPECT_EQ(ReadRgb24Region(0, 0, 0, 10), nullptr);
    EXPECT_EQ(ReadRgb24Region(0, 0, 1025, 10), nullptr);
    EXPECT_EQ(ReadRgb24Region(0, 0, 10, 513), nullptr);
    // The size is allowed but row 512 is the first one below video memory, so the result is a
    // buffer of 4 x 2 x 3 = 24 zero bytes, which the caller frees with SDL_free.
    uint8_t *below = ReadRgb24Region(0, 512, 4, 2);
    ASSERT_NE(below, nullptr);
    for (int i = 0; i < 24; i++) EXPECT_EQ(below[i], 0);
    SDL_free(below);
}
