// The game as a player meets it: the real program on the synthetic set under a
// private X server boots through its region pages, takes a replayed coin and
// start, plays over the first stage's background until the stack tops out,
// returns to the title and keeps its counters and statistics in eeprom.bin.
#include "game/present/font_glyphs.h"
#include "tests/fixtures/romset.h"
#include "tests/support/screen_text.h"
#include "tests/support/skv_e2e.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// The region's title page: its three lines in the region's colour, nothing else.
static void expect_title_page(const Shot &s)
{
    ASSERT_EQ(s.picture.width, 512u) << "the pages have a 512-pixel screen";
    ASSERT_EQ(s.picture.height, 240u);
    TextMask m(512, 240);
    m.add(98, 80, " S T A K K O   T H E   V A N T R E L ");
    m.add(193, 104, "    9 8 0 7 1 0    ");
    m.add(195, 128, "      A S I A      ");
    int bodies = 0;
    int wrong = m.mismatches(s, &bodies);
    EXPECT_GT(bodies, 300);
    EXPECT_EQ(wrong, 0) << "pixels that differ from the page's text";
}

// A rectangle of the first ROM font as the credits prompt shows it: every texel of
// the font in its first colour row's colour; over a black screen nothing else lit.
static void expect_prompt(const Shot &s, int x, int y, int u, int v, int w, int h, bool over_black = true)
{
    std::vector<uint8_t> font;
    for (const RomSetFile &f : RomSetFiles())
        if (f.name == "TIM/T_FONT1.TIM") font = f.data;
    ASSERT_FALSE(font.empty());
    // The colour table after the header and its block's header, then the 4-bit
    // pixels after the 16 x 16 colour table and the image block's header.
    const uint8_t *colours = font.data() + 8 + 12;
    const uint8_t *pixels = colours + 512 + 12;
    int differ = 0, shown = 0;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            int texel = (pixels[size_t(v + j) * 128 + (u + i) / 2] >> (4 * ((u + i) & 1))) & 0xF;
            const uint8_t *p = s.at(x + i, y + j);
            if (texel == 0) {
                differ += over_black && s.lit(x + i, y + j);
                continue;
            }
            shown++;
            uint16_t c = uint16_t(colours[2 * texel] | colours[2 * texel + 1] << 8);
            for (int k = 0; k < 3; k++) differ += std::abs(int(p[k]) - int((c >> (5 * k) & 31) << 3)) > 8;
        }
    EXPECT_GT(shown, 10);
    EXPECT_EQ(differ, 0) << "the prompt at (" << x << ", " << y << ")";
}

// A 320 x 240 picture of 8-bit colour indices from the set, one 15-bit colour a pixel.
static std::vector<uint16_t> set_picture(const std::string &name)
{
    std::vector<uint8_t> d;
    for (const RomSetFile &f : RomSetFiles())
        if (f.name == name) d = f.data;
    uint32_t clut_length = 0;
    if (d.size() >= 12) memcpy(&clut_length, &d[8], 4);
    if (d.size() < 8 + clut_length + 12 + 320 * 240) return {};
    std::vector<uint16_t> out(320 * 240);
    for (size_t i = 0; i < out.size(); i++) {
        uint8_t index = d[8 + clut_length + 12 + i];
        out[i] = uint16_t(d[20 + 2 * index] | d[21 + 2 * index] << 8);
    }
    return out;
}

// Pixels left of the play panel and right of the field, outside the free side's
// prompt, that do not show the picture.
static int pixels_off_picture(const Shot &s, const std::vector<uint16_t> &picture)
{
    int wrong = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            if ((x >= 60 && x < 240) || (x >= 217 && y >= 114 && y < 126)) continue;
            uint16_t c = picture[size_t(y) * 320 + x];
            const uint8_t *p = s.at(x, y);
            bool same = true;
            for (int k = 0; k < 3; k++) same = same && p[k] == (c >> (5 * k) & 31) << 3;
            wrong += !same;
        }
    return wrong;
}

// Pixels in the field whose colour is not grey: blocks of a piece or the stack.
static int coloured_field_pixels(const Shot &s)
{
    int n = 0;
    for (int y = 40; y < 200; y++)
        for (int x = 118; x < 202; x++) {
            const uint8_t *p = s.at(x, y);
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40) n++;
        }
    return n;
}

class FlowE2E : public SkvE2E {
  protected:
    // The set of a region whose title page names it.
    void SetUp() override
    {
        SkvE2E::SetUp();
        RomSetOptions options;
        options.region = 2;
        ASSERT_EQ(RomSetWrite(at("set"), options), 0);
    }
    Shot shot(int frame) const
    {
        return {ReadPng(at("shot_" + std::to_string(frame) + ".png"))};
    }
};

TEST_F(FlowE2E, BootsTakesACoinAndAStartPlaysToTheTopOutAndReturnsToTheTitle)
{
    // One coin and START after the pages; soft drop held so the stack tops out soon;
    // a second coin once the game is over.
    std::ofstream(at("replay.txt")) << "450 coin\n456\n480 start\n484\n700 down\n2150\n2200 coin\n2206\n";
    ProgramResult r = skv({"SKV_SHOT=100,470,760,790,2240", "SKV_INPUT=" + at("replay.txt"), "SKV_EXIT=2250"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    expect_title_page(shot(100));

    Shot title = shot(470);
    ASSERT_EQ(title.picture.width, 320u);
    expect_prompt(title, 116, 214, 192, 132, 56, 12); // "CREDIT"
    expect_prompt(title, 195, 214, 10, 159, 10, 12);  // "1"
    // The start prompt stands alone on the picture's black band.
    expect_prompt(title, 43, 168, 0, 171, 38, 12);   // "PUSH"
    expect_prompt(title, 173, 168, 42, 171, 98, 12); // "START BUTTON"

    Shot a = shot(760), b = shot(790);
    EXPECT_GT(coloured_field_pixels(a), 100) << "blocks in the field";
    EXPECT_NE(a.picture.rgb, b.picture.rgb) << "the game moves on";
    expect_prompt(a, 217, 114, 0, 132, 87, 12, false); // the free side asks for a coin, over the stage
    std::vector<uint16_t> stage = set_picture("TIM/TBG00.TIM");
    ASSERT_FALSE(stage.empty());
    EXPECT_EQ(pixels_off_picture(a, stage), 0) << "the first stage's background behind the field";

    Shot after = shot(2240);
    expect_prompt(after, 116, 214, 192, 132, 56, 12); // the title takes the next coin
    EXPECT_EQ(coloured_field_pixels(after), 0) << "no field on the title";

    std::ifstream f(at("eeprom.bin"), std::ios::binary);
    std::vector<uint8_t> e((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(e.size(), 2048u);
    auto bytes = [&](size_t from, size_t n) { return std::vector<uint8_t>(e.begin() + from, e.begin() + from + n); };
    EXPECT_EQ(bytes(0, 8), (std::vector<uint8_t>{'S', 'K', 'V', 'T', 'S', 'K', 'V', 'T'}));
    EXPECT_EQ(bytes(8, 8), (std::vector<uint8_t>{0xE0, 0, 0xE0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytes(16, 8), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0})) << "one coin counted";
    EXPECT_EQ(bytes(24, 24), std::vector<uint8_t>(24, 0)) << "no service or free-play credits";
    EXPECT_EQ(bytes(64, 8), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0})) << "one normal game played";
    uint32_t time, copy;
    memcpy(&time, &e[56], 4);
    memcpy(&copy, &e[60], 4);
    EXPECT_GT(time, 0u);
    EXPECT_EQ(time, copy);
    EXPECT_EQ(bytes(72, 16), std::vector<uint8_t>(16, 0)) << "no versus game";
    EXPECT_EQ(bytes(88, 60), bytes(148, 60)) << "both copies of the rankings";
    EXPECT_EQ(bytes(208, 1840), std::vector<uint8_t>(1840, 0));
}
