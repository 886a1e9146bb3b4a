// Picture placement: the letterbox, the viewer's 2:1, the fixed output size and canvas layouts.
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"

#include <gtest/gtest.h>

// An aspect, the output size to fit it into and the rectangle expected.
struct FitCase {
    double aspect;
    int w, h;
    FitRect want;
};

TEST(FitAspect, PlacesThePictureCentredAtItsAspect)
{
    // At 4:3 in 1280 x 720 the height limits: 720 x 4 / 3 = 960 wide, and the 320 left over give a
    // margin of 160. At 2:1 the width limits: 1280 / 2 = 640 high, margin 40. A negative aspect
    // fills the output, and a zero width gives an empty rectangle.
    const FitCase cases[] = {
        {4.0 / 3.0, 1280, 720, {160, 0, 960, 720}}, // pillarbox
        {2.0, 1280, 720, {0, 40, 1280, 640}},       // the viewer's whole video memory
        {4.0 / 3.0, 1280, 960, {0, 0, 1280, 960}},  // the first-shown window, filled exactly
        {2.0, 1280, 960, {0, 160, 1280, 640}},      {4.0 / 3.0, 1000, 1000, {0, 125, 1000, 750}}, // letterbox
        {4.0 / 3.0, 801, 600, {0, 0, 800, 600}},    // odd margins halve toward zero
        {-4.0 / 3.0, 1280, 720, {0, 0, 1280, 720}}, // a negative range width
        {4.0 / 3.0, 0, 720, {0, 0, 0, 720}},
    };
    for (const FitCase &c : cases) {
        FitRect r = FitAspect(c.aspect, c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.aspect << " in " << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.aspect << " in " << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.aspect << " in " << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.aspect << " in " << c.w << "x" << c.h;
    }
}

// The layout functions take their input from the VideoDisplay and VideoPlatform globals, so the
// fixture clears the settings they use before and after each test. No window or GPU device is
// needed.
class OutputLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Reset();
    }
    void TearDown() override
    {
        Reset();
    }
    static void Reset()
    {
        VideoDisplay = DisplayRegisters{};
        VideoPlatform.viewer = 0;
        VideoPlatform.aspectMode = 0;
        VideoPlatform.centering = 0;
        VideoPlatform.outputSize[0] = VideoPlatform.outputSize[1] = 0;
        VideoPlatform.outputResolution[0] = VideoPlatform.outputResolution[1] = 0;
    }
    // Writes the registers directly instead of sending a mode word, which allows sizes that no
    // mode gives, such as a height of 0. The display and layout sizes are kept equal.
    static void Display(int w, int h, int range)
    {
        VideoDisplay.displaySize[0] = VideoDisplay.layoutSize[0] = w;
        VideoDisplay.displaySize[1] = VideoDisplay.layoutSize[1] = h;
        VideoDisplay.rangeWidth = range;
    }
};

TEST_F(OutputLayoutTest, AspectFollowsTheRangeWidthNotTheModeWidth)
{
    // The aspect is the range width over 256, times 4:3: a range of 256 gives 4:3 whatever the
    // mode width is, and a range of 320 gives 5:3.
    Display(320, 240, 256);
    EXPECT_DOUBLE_EQ(PresentAspect(), 4.0 / 3.0);
    Display(512, 240, 256); // the test-mode picture keeps 4:3 too
    EXPECT_DOUBLE_EQ(PresentAspect(), 4.0 / 3.0);
    Display(320, 240, 320);
    EXPECT_DOUBLE_EQ(PresentAspect(), 320.0 / 256.0 * 4.0 / 3.0);
    // The viewer comes before the range width: the range is still 320 here, yet the aspect is 2.
    VideoPlatform.viewer = 1;
    EXPECT_DOUBLE_EQ(PresentAspect(), 2.0);
    VideoPlatform.viewer = 0;
    // Aspect mode 1 uses the display size. The range is still 320, so the old rule would give 5:3
    // and not 320 / 240.
    ASSERT_EQ(Quon_VideoSetAspectMode(1), 0);
    EXPECT_DOUBLE_EQ(PresentAspect(), 320.0 / 240.0);
    // A height of 0 cannot be divided by, so aspect mode 1 falls back to 4:3.
    Display(320, 0, 256);
    EXPECT_DOUBLE_EQ(PresentAspect(), 4.0 / 3.0);
}

TEST_F(OutputLayoutTest, WithoutOutputResolutionTheCanvasIsTheDisplay)
{
    Display(320, 240, 256);
    ASSERT_EQ(Quon_VideoSetOutputSize(1280, 720), 0);
    // The output resolution is still 0 x 0, which selects the layout without a canvas: the display
    // area is the whole canvas, and the X2 and Y2 edges lie one past the last pixel.
    OutputLayout l = ComputeOutputLayout();
    EXPECT_EQ(l.canvasMode, 0);
    EXPECT_EQ(l.canvasW, 320);
    EXPECT_EQ(l.canvasH, 240);
    EXPECT_EQ(l.displayX1, 0);
    EXPECT_EQ(l.displayY2, 240);
    // Integer multiple 3 of 320x240 fits 1280x720: 960x720 centred.
    EXPECT_EQ(l.outputX1, 160);
    EXPECT_EQ(l.outputY1, 0);
    EXPECT_EQ(l.outputX2, 1120);
    EXPECT_EQ(l.outputY2, 720);
}

TEST_F(OutputLayoutTest, SmallerOutputScalesDownToFit)
{
    Display(320, 240, 256);
    // Smaller than 320 x 240, so no whole multiple fits and the picture is scaled by a fraction.
    ASSERT_EQ(Quon_VideoSetOutputSize(200, 100), 0);
    OutputLayout l = ComputeOutputLayout();
    // 240 x 200 > 320 x 100: height-bound, 133x100.
    EXPECT_EQ(l.outputX2 - l.outputX1, 133);
    EXPECT_EQ(l.outputY2 - l.outputY1, 100);
    // The 67 columns left over halve to 33, rounded down.
    EXPECT_EQ(l.outputX1, 33);
}

TEST_F(OutputLayoutTest, OutputResolutionSwitchesToACanvasOfWholeScale)
{
    Display(320, 240, 256);
    // The scale is the largest whole one that fits: 1920 / 320 = 6 and 1080 / 240 = 4, so 4.
    ASSERT_EQ(Quon_VideoSetOutputResolution(1920, 1080), 0);
    ASSERT_EQ(Quon_VideoSetOutputSize(1920, 1080), 0);
    OutputLayout l = ComputeOutputLayout();
    EXPECT_EQ(l.canvasMode, 1);
    EXPECT_EQ(l.canvasW, 480); // scale 4: 1920 / 4 rounded up to 8
    EXPECT_EQ(l.canvasH, 272); // 1080 / 4 = 270, rounded up to 8
    // The display is centred in the canvas: (480 - 320) / 2 = 80 and (272 - 240) / 2 = 16.
    EXPECT_EQ(l.displayX1, 80);
    EXPECT_EQ(l.displayY1, 16);
    EXPECT_EQ(l.displayX2, 400);
    EXPECT_EQ(l.displayY2, 256);
    // The picture (1920 x 1088) is taller than the output: scaled down to fit 1080.
    EXPECT_EQ(l.outputY1, 0);
    EXPECT_EQ(l.outputY2, 1080);

    // Centering 3 places the display at the canvas corner on both axes. The layout is a value
    // computed at the call, so it has to be computed again to show the new setting.
    ASSERT_EQ(Quon_VideoSetCentering(3), 0);
    l = ComputeOutputLayout();
    EXPECT_EQ(l.displayX1, 0);
    EXPECT_EQ(l.displayY1, 0);
}

TEST_F(OutputLayoutTest, FixedOutputSizeMapsIntoTheSwapchain)
{
    Display(320, 240, 256);
    // Scale 4 fits exactly on both sides, so the canvas is the display itself with no border and
    // no rounding up to 8.
    ASSERT_EQ(Quon_VideoSetOutputResolution(1280, 960), 0);
    ASSERT_EQ(Quon_VideoSetOutputSize(1280, 960), 0);
    OutputLayout l = ComputeOutputLayout();
    EXPECT_EQ(l.canvasW, 320);
    EXPECT_EQ(l.canvasH, 240);
    EXPECT_EQ(l.outputX2 - l.outputX1, 1280);
    // A 640x480 swapchain holds the 1280x960 output at half size.
    FitRect r = MapLayoutToOutput(l, 640, 480);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 640);
    EXPECT_EQ(r.h, 480);
}

// A setter, its two arguments and its result: 0 when the values are taken, -1 when they are
// refused.
struct SetterCase {
    int (*set)(int, int);
    int a, b, result;
};

// Gives the one-argument setter the two-argument shape of the table; the second argument is
// ignored.
static int Aspect(int a, int)
{
    return Quon_VideoSetAspectMode(a);
}
static int Centering(int a, int)
{
    return Quon_VideoSetCentering(a);
}

TEST(VideoSettings, RefusesValuesOutsideTheirRange)
{
    // For the two sizes, 0 x 0 is accepted and means no fixed size, but a single zero side is
    // refused. The output resolution takes sides up to 8192.
    const SetterCase cases[] = {
        {Aspect, 0, 0, 0},
        {Aspect, 1, 0, 0},
        {Aspect, 2, 0, -1},
        {Centering, 3, 0, 0},
        {Centering, 4, 0, -1},
        {Centering, -1, 0, -1},
        {Quon_VideoSetOutputSize, 0, 0, 0},
        {Quon_VideoSetOutputSize, 640, 0, -1},
        {Quon_VideoSetOutputSize, -1, 480, -1},
        {Quon_VideoSetOutputSize, 640, 480, 0},
        {Quon_VideoSetOutputResolution, 0, 0, 0},
        {Quon_VideoSetOutputResolution, 8192, 1, 0},
        {Quon_VideoSetOutputResolution, 8193, 100, -1},
        {Quon_VideoSetOutputResolution, 100, 0, -1},
    };
    for (const SetterCase &c : cases) EXPECT_EQ(c.set(c.a, c.b), c.result) << c.a << ", " << c.b;
    // These tests have no fixture to clear the globals, so the accepted values are taken back by
    // hand; the layout tests read the same settings.
    Quon_VideoSetAspectMode(0);
    Quon_VideoSetCentering(0);
    Quon_VideoSetOutputSize(0, 0);
    Quon_VideoSetOutputResolution(0, 0);
    EXPECT_EQ(Quon_VideoSetVsyncMode(4), -1);
    EXPECT_EQ(Quon_VideoSetVsyncMode(-1), -1);
    // Refused modes leave the current one in place. The test sets no mode first, so a test in the
    // same process that changes it must restore VSYNC_AUTO.
    EXPECT_EQ(Quon_VideoGetVsyncMode(), VSYNC_AUTO);
}

TEST(VideoSettings, TitleIsCutToWholeCharactersWithin255Bytes)
{
    std::string ascii(300, 'a');
    Quon_VideoSetTitle(ascii.c_str());
    EXPECT_EQ(std::string(Quon_VideoGetTitle()), std::string(255, 'a'));
    // 254 ASCII bytes then a two-byte character: it does not fit whole, so it goes.
    std::string utf8 = std::string(254, 'b') + "\xc3\xa9" + "c";
    // The two-byte character would occupy bytes 255 and 256. A plain cut at 255 would keep half of
    // it, so the title ends after 254 bytes, and the "c" behind it goes as well.
    Quon_VideoSetTitle(utf8.c_str());
    EXPECT_EQ(std::string(Quon_VideoGetTitle()), std::string(254, 'b'));
    Quon_VideoSetTitle("QUON");
}

TEST(VideoSettings, RefreshRateIgnoresNonPositiveRates)
{
    Quon_VideoSetRefreshRate(50.0);
    Quon_VideoSetRefreshRate(0);
    Quon_VideoSetRefreshRate(-5);
    EXPECT_DOUBLE_EQ(Quon_VideoGetRefreshRate(), 50.0);
    // 1e6 / 50 = 20000 us. The rate, the period and the stored NTSC rate must all survive the two
    // refused calls.
    EXPECT_DOUBLE_EQ(VideoPlatform.periodUs, 20000.0);
    EXPECT_DOUBLE_EQ(VideoPlatform.ntscRate, 50.0);
    Quon_VideoSetRefreshRate(59.94);
}

// A text, whether it must parse as a size, and the two sides if it does.
struct SizeText {
    const char *text;
    bool ok;
    int w, h;
};

TEST(VideoSettings, OutputSizeVariableNeedsTwoPositiveSides)
{
    // The whole text has to be a size: a missing side, a sign, trailing letters, a zero side or
    // one as large as 99999 makes it fail.
    const SizeText cases[] = {
        {"1920x1080", true, 1920, 1080},
        {"640x0", false, 0, 0},
        {"0x480", false, 0, 0},
        {"640", false, 0, 0},
        {"x480", false, 0, 0},
        {"640x480junk", false, 0, 0},
        {"-640x480", false, 0, 0},
        {"99999x480", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const SizeText &c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(ParseDisplaySize(c.text, &w, &h), c.ok) << c.text;
        // The sides are compared for accepted texts alone; the test makes no promise about them
        // after a failure.
        if (c.ok) {
            EXPECT_EQ(w, c.w) << c.text;
            EXPECT_EQ(h, c.h) << c.text;
        }
    }
}
