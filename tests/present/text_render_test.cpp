// Fonts, colour rows and text as the renderer puts them into video memory.
#include "game/present/font_glyphs.h"
#include "game/present/fonts.h"
#include "game/present/text.h"
#include "quon/libgpu/libgpu.h"
#include "tests/present/render_fixture.h"

#include <cstdlib>

// A 4-bit image's texels packed four to a video-memory halfword.
template <class Image>
static void expect_font_at(const Image &font, int width, int height, int x, int y)
{
    // Two font bytes make one halfword, low byte first: 0x21 then 0x43 must read back as 0x4321.
    std::vector<uint16_t> got = read_vram(x, y, width / 4, height);
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width / 4; col++) {
            const uint8_t *p = &font.texels[row][2 * col];
            uint16_t want = uint16_t(p[0] | p[1] << 8);
            ASSERT_EQ(got[row * (width / 4) + col], want) << col << "," << row;
        }
}

using FontRender = PresentRenderTest;

TEST_F(FontRender, TheColourRowsAreAsTabulated)
{
    std::vector<uint16_t> rows = read_vram(992, 0, 16, TEXT_COLOUR_ROWS);
    for (int r = 0; r < TEXT_COLOUR_ROWS; r++)
        for (int i = 0; i < 16; i++) EXPECT_EQ(rows[r * 16 + i], TextColourRows[r][i]) << r << "," << i;
    // Spot values straight from the table.
    EXPECT_EQ(rows[3 * 16 + 15], 0x7C1F);
    EXPECT_EQ(rows[10 * 16 + 8], 0xFDCE);
    EXPECT_EQ(rows[16 * 16 + 2], 0x000E);
    EXPECT_EQ(rows[17 * 16 + 15], 0x9557);
    // One column past the 16 colours, so the upload has not run over its width.
    EXPECT_EQ(read_vram(1008, 0, 1, 1)[0], 0);
}

TEST_F(FontRender, TheBuiltInFontsSitInTheirPage)
{
    expect_font_at(MenuFont, MENU_FONT_WIDTH, MENU_FONT_HEIGHT, 960, 0);
    expect_font_at(BigFont, BIG_FONT_WIDTH, BIG_FONT_HEIGHT, 960, 64);
}

// The renderer writes the mask bit of every opaque pixel it draws, whatever
// the texel's own bit, so only the colour bits are compared.
static uint16_t colour_bits(uint16_t c)
{
    return c & 0x7FFF;
}

// The picture a glyph of the menu font makes in a colour row, 0 where it is transparent.
static uint16_t menu_pixel(uint8_t ch, int x, int y, int row)
{
    // Here row indexes TextColourRows directly; it is not the colour number given to draw_text,
    // which goes through the palette.
    int index = font_texel(MenuFont.texels[menu_glyph_v(ch) + y], menu_glyph_u(ch) + x);
    return TextColourRows[row][index];
}

TEST_F(FontRender, ALineOfTextLandsAtItsExactPixels)
{
    draw_text(40, 50, "Hi 7", 1);
    flush_text();
    draw_frame();
    const char *text = "Hi 7";
    // Pen offsets from x 40: H and i advance 8 each, and the space advances 6 without a sprite
    // (-1), which puts the 7 at 16 + 6 = 22. The area read starts 4 pixels left of and above the
    // text, so stray pixels there fail too.
    const int pen[4] = {0, 8, -1, 22};
    std::vector<uint16_t> got = read_vram(36, 46, 40, 16);
    int drawn = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 40; x++) {
            int sx = 36 + x - 40, sy = 46 + y - 50;
            uint16_t want = 0;
            for (int g = 0; g < 4; g++)
                if (pen[g] >= 0 && sx >= pen[g] && sx < pen[g] + 8 && sy >= 0 && sy < 8)
                    want = menu_pixel(uint8_t(text[g]), sx - pen[g], sy, 1);
            drawn += want != 0;
            ASSERT_EQ(colour_bits(got[y * 40 + x]), colour_bits(want)) << "at " << 36 + x << "," << 46 + y;
        }
    // Keeps two blank pictures from passing as equal.
    EXPECT_GT(drawn, 20);
}

TEST_F(FontRender, SemiTransparentGlyphsHalveTheBackground)
{
    RECT area = {100, 100, 16, 8};
    draw_text(100, 100, "M", 0x80);
    flush_text();
    // The steps of draw_frame are spelled out here because the blue background has to be painted
    // after PutDrawEnv, which can clear the drawing area, and before the glyph is blended over it.
    PutDrawEnv(&current_display_buffer->draw);
    ClearImage(&area, 0, 0, 248);
    DrawOTag(&current_display_buffer->ot[DISPLAY_OT_ENTRIES - 1]);
    DrawSync(0);
    std::vector<uint16_t> got = read_vram(100, 100, 8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint16_t glyph = menu_pixel('M', x, y, 0), c = got[y * 8 + x];
            if (!glyph) {
                EXPECT_EQ(colour_bits(c), 31 << 10) << x << "," << y;
                continue;
            }
            // The blend is the mean of background and glyph. Over pure blue, red is half the
            // glyph's, and a glyph blue of 11 would give (31 + 11) / 2 = 21. One step of rounding
            // is allowed.
            EXPECT_LE(std::abs(red5(c) - red5(glyph) / 2), 1) << x << "," << y;
            EXPECT_LE(std::abs(blue5(c) - (31 + blue5(glyph)) / 2), 1) << x << "," << y;
        }
}

TEST_F(FontRender, BigTextUsesItsOwnRows)
{
    draw_big_text(200, 120, "A", 8);
    flush_text();
    draw_frame();
    std::vector<uint16_t> got = read_vram(200, 120, 12, 12);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) {
            int index = font_texel(BigFont.texels[big_glyph_v('A') - 64 + y], big_glyph_u('A') + x);
            ASSERT_EQ(colour_bits(got[y * 12 + x]), colour_bits(TextColourRows[16][index])) << x << "," << y;
        }
}
