/*
 * Checks the conversion of 16-bit pixels to RGB bytes, then the PNG files written from rectangles
 * of the test video memory. Pictures are read back through ReadPng, so the file on disk is
 * compared and not the writer's own buffer. The remaining tests cover refused writes and a target
 * name that is already taken.
 */
#include "port/tools/screenshot.h"
#include "tests/support/reasons.h"
#include "tests/support/skip_reasons.h"
#include "tests/tools/png_read.h"
#include "tests/tools/vram_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

struct PixelCase {
    uint16_t pixel;
    uint8_t r, g, b;
};

TEST(Screenshot, ConvertsEachComponentToTheTopOfItsByte)
{
    // Red sits in the low five bits, then green, then blue, and each is multiplied by 8: 0x5294
    // holds 20 three times, giving 160. The top bit has no effect, so 0xFFFF and 0x7FFF match, and
    // full scale is 248, not 255.
    const PixelCase cases[] = {
        {0x001F, 248, 0, 0},     {0x03E0, 0, 248, 0},     {0x7C00, 0, 0, 248}, {0x8000, 0, 0, 0},
        {0x7FFF, 248, 248, 248}, {0xFFFF, 248, 248, 248}, {0x0421, 8, 8, 8},   {0x5294, 160, 160, 160},
    };
    for (const PixelCase &c : cases) {
        uint8_t rgb[3];
        PortShotPixels(&c.pixel, 1, rgb);
        EXPECT_EQ(rgb[0], c.r) << std::hex << c.pixel;
        EXPECT_EQ(rgb[1], c.g) << std::hex << c.pixel;
        EXPECT_EQ(rgb[2], c.b) << std::hex << c.pixel;
    }
}

TEST(Screenshot, WritesTheRectangleOfVideoMemoryAsRgb)
{
    StartTestVram();
    const uint16_t pattern[2][4] = {{0x001F, 0x03E0, 0x7C00, 0x8000}, {0x7FFF, 0x0421, 0x0000, 0x5294}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) Vram.pixels[50 + y][100 + x] = pattern[y][x];
    // One white pixel beyond each side of the rectangle, so a read that is off by a row or column
    // shows up.
    Vram.pixels[49][100] = Vram.pixels[50][99] = Vram.pixels[52][100] = Vram.pixels[50][104] = 0x7FFF;
    std::string path = testing::TempDir() + "shot_rect.png";
    RECT area = {100, 50, 4, 2};
    const char *why = nullptr;
    ASSERT_TRUE(PortScreenshotWrite(&area, path.c_str(), &why)) << why;
    PngPicture picture = ReadPng(path);
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 4u);
    EXPECT_EQ(picture.height, 2u);
    EXPECT_EQ(picture.format, static_cast<uint32_t>(PNG_FORMAT_RGB));
    // 4 by 2 pixels at 3 bytes each. The colours come from PortShotPixels, which has its own test
    // above, so this comparison is about position and row order.
    std::vector<uint8_t> expected(24);
    PortShotPixels(&pattern[0][0], 8, expected.data());
    EXPECT_EQ(picture.rgb, expected);
    std::filesystem::remove(path);
}

TEST(Screenshot, AnEmptyRectangleOrAnUnwritablePathWritesNothing)
{
    StartTestVram();
    std::string dir = testing::TempDir();
    RECT empty = {0, 0, 0, 240}, area = {0, 0, 8, 8};
    const char *why = nullptr;
    EXPECT_FALSE(PortScreenshotWrite(&empty, (dir + "shot_empty.png").c_str(), &why));
    EXPECT_STREQ(why, "the picture is empty");
    EXPECT_FALSE(std::filesystem::exists(dir + "shot_empty.png"));
    EXPECT_FALSE(PortScreenshotWrite(&area, (dir + "no-such-folder/shot.png").c_str(), &why));
    EXPECT_STREQ(why, reason_no_such_folder().c_str());
}

// Someone else's link at the name must not turn the picture into a write of their file.
TEST(Screenshot, ALinkAtTheNameIsReplacedAndItsFileKept)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    StartTestVram();
    namespace fs = std::filesystem;
    fs::path dir = testing::TempDir() + "shot_link";
    // A run that stopped early may have left the folder behind, and create_symlink fails on a name
    // that exists.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the link is used.
    std::ofstream(dir / "victim") << "keep me";
    fs::create_symlink(dir / "victim", dir / "shot_7.png");
    RECT area = {0, 0, 8, 8};
    const char *why = nullptr;
    ASSERT_TRUE(PortScreenshotWrite(&area, (dir / "shot_7.png").string().c_str(), &why)) << why;
    EXPECT_FALSE(fs::is_symlink(dir / "shot_7.png"));
    EXPECT_TRUE(ReadPng((dir / "shot_7.png").string()).ok);
    std::ifstream victim(dir / "victim");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(victim)), {}), "keep me");
    size_t entries = 0;
    // The two expected entries are the victim file and the new picture.
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) entries += e.exists() ? 1 : 0;
    EXPECT_EQ(entries, 2u) << "no temporary file left beside the picture";
    fs::remove_all(dir);
}
