// The banner's pixels where its layers meet, and the icons' decoding and failure path.
#include "port/ui/controls_images.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

extern const unsigned char skv_icon4_png[];
extern const std::size_t skv_icon4_png_size;

namespace {

uint32_t Rgb(const PortImage &image, int x, int y)
{
    const uint8_t *p = &image.pixels[((size_t)y * image.width + x) * 4];
    return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

struct PixelCase {
    int x0, x1, y0, y1;
    uint32_t colour;
    const char *what;
};

TEST(Marquee, LayersMeetWhereTheyShould)
{
    const PixelCase cases[] = {
        {816, 835, 0, 0, 0x16316A, "stripe: band 0, groups 4-8"},
        {812, 815, 0, 0, 0x10204A, "background left of the stripe"},
        {836, 839, 0, 0, 0x10204A, "background right of the stripe"},
        {0, 799, 0, 3, 0x10204A, "band 0 left of the stripes"},
        {0, 23, 4, 7, 0x102457, "band 1"},
        {1356, 1375, 4, 7, 0xB991FF, "highlight of the top-right block"},
        {1380, 1383, 4, 31, 0x040D2D, "outline, right columns of that cell"},
        {1360, 1363, 8, 11, 0xFFFFFF, "the white dot"},
        {1376, 1379, 4, 27, 0x1C407F, "shade"},
        {1364, 1375, 8, 23, 0x3981FF, "fill"},
        {1356, 1383, 28, 31, 0x040D2D, "outline, bottom rows"},
    };
    PortImage image = PortMarqueeImage();
    ASSERT_EQ(image.width, 1440);
    ASSERT_EQ(image.height, 144);
    for (const PixelCase &c : cases)
        for (int y = c.y0; y <= c.y1; y++)
            for (int x = c.x0; x <= c.x1; x++)
                ASSERT_EQ(Rgb(image, x, y), c.colour) << c.what << " at " << x << "," << y;
    for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255) << "pixel " << i / 4;
}

// The title's passes: the face of "S" over the shadow, four rows up, and the slant.
TEST(Marquee, TitlePassesAreStackedFromTheShadowToTheFace)
{
    PortImage image = PortMarqueeImage();
    // S's top row is "01111": position 1 lit; the face pass starts at row 24, step 0 at x 76.
    EXPECT_EQ(Rgb(image, 76 + 12, 24), 0xFFF9BEu);
    EXPECT_EQ(Rgb(image, 76, 24), 0x10204Au) << "position 0 of S is unlit";
    // Step 20 (S's bottom row "11110"), face pass rows 104-107, x0 = 56.
    EXPECT_EQ(Rgb(image, 56, 104), 0xFFA51Bu);
    // The shadow pass (rows 36-119) shows below the face: step 20 of pass 3 is rows 116-119.
    EXPECT_EQ(Rgb(image, 56, 116), 0x040924u);
    // The second word: C's top row "01110" at positions 19-23; first lit position 20.
    EXPECT_EQ(Rgb(image, 76 + 12 * 20, 24), 0xFFFFFFu);
    // Step 12 (x0 64) of the second word in the face pass is the lower colour.
    EXPECT_EQ(Rgb(image, 64 + 12 * 19, 24 + 4 * 12), 0xA5DFFFu) << "C's left edge in glyph row 4";
}

std::vector<std::string> g_log;

void Capture(void *, int, SDL_LogPriority, const char *message)
{
    g_log.push_back(message);
}

class IconTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        g_log.clear();
        SDL_GetLogOutputFunction(&previous, &previous_data);
        SDL_SetLogOutputFunction(Capture, nullptr);
    }
    void TearDown() override
    {
        SDL_SetLogOutputFunction(previous, previous_data);
        PortSetIconSource(nullptr, 0);
    }
    SDL_LogOutputFunction previous = nullptr;
    void *previous_data = nullptr;
};

bool Transparent(const PortImage &image)
{
    for (uint8_t b : image.pixels)
        if (b) return false;
    return true;
}

TEST_F(IconTest, EveryIconDecodesAtItsSize)
{
    for (int i = 0; i < ICON_COUNT; i++) {
        PortImage icon = PortControlIconImage(i);
        ASSERT_EQ(icon.width, 84);
        ASSERT_EQ(icon.height, 76);
        EXPECT_FALSE(Transparent(icon)) << "icon " << i;
        // The corners are outside the icon's plate.
        EXPECT_EQ(icon.pixels[3], 0) << "icon " << i;
    }
    EXPECT_TRUE(g_log.empty());
}

// A valid 10 x 10 RGBA picture.
std::vector<uint8_t> SmallPng(void)
{
    std::vector<uint8_t> pixels(10 * 10 * 4, 200);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 10;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    return out;
}

TEST_F(IconTest, DamagedOrWrongSizedPicturesGiveATransparentIconAndOneLine)
{
    std::vector<uint8_t> truncated(skv_icon4_png, skv_icon4_png + skv_icon4_png_size / 2);
    std::vector<uint8_t> flipped(skv_icon4_png, skv_icon4_png + skv_icon4_png_size);
    flipped[1] ^= 0xFF;
    const struct {
        std::vector<uint8_t> data;
        const char *what;
    } cases[] = {{truncated, "cut in half"}, {flipped, "bad signature"}, {SmallPng(), "10 x 10"}, {{}, "empty"}};
    for (const auto &c : cases) {
        g_log.clear();
        static const uint8_t nothing = 0;
        PortSetIconSource(c.data.empty() ? &nothing : c.data.data(), c.data.size());
        PortImage icon = PortControlIconImage(4);
        EXPECT_EQ(icon.width, 84) << c.what;
        EXPECT_EQ(icon.height, 76) << c.what;
        EXPECT_EQ(icon.pixels.size(), 84u * 76 * 4) << c.what;
        EXPECT_TRUE(Transparent(icon)) << c.what;
        ASSERT_EQ(g_log.size(), 1u) << c.what;
        EXPECT_EQ(g_log[0].rfind("Failed to load control icon 4: ", 0), 0u) << g_log[0];
    }
}

} // namespace
