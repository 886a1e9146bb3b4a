// How a pixel's colour is made: the texel times the vertex colour (0x80 is 1.0) in 8 bits,
// then the 4 x 4 dither of the pixel's place in video memory, then cut to 5 bits; and that
// shaded colours are their exact interpolation.
#include "tests/renderer/render_fixture.h"

#include <sstream>
#include <string>

namespace {

// These tests send drawing words to the renderer and compare the pixels read back from video
// memory with expected 5-bit levels. The first loads a plain texture, draws an 8 x 8 block of each
// kind with and without dither, and looks the results up in a table. The second draws shaded
// triangles and checks each pixel of the area read back against an exact interpolation and the
// top-left coverage rule. Both call SetUp again for every case, so that nothing drawn earlier is
// left in the picture.
enum Kind { TEXTURED, RAW, SPRITE, SHADED, FLAT, LINES };

// An 8 x 8 block at (5, 3) of each kind, every corner in grey `colour`; textures read the
// 15-bit page at (512, 256).
std::vector<uint32_t> Block(Kind kind, uint32_t colour)
{
    // The page is 512 / 64 = 8 across, 1 down and colour mode 2: 8 | 16 | 256 = 0x118. Textured
    // polygons carry it in the upper half of their second texture coordinate.
    uint32_t c = Rgb(colour, colour, colour), page = 512 / 64 | 1 << 4 | 2 << 7;
    const int x = 5, y = 3;
    switch (kind) {
    case TEXTURED:
    case RAW:
        return {(kind == RAW ? 0x2Du : 0x2Cu) << 24 | c,
                Pos(x, y),
                0,
                Pos(x + 8, y),
                8 | page << 16,
                Pos(x, y + 8),
                8u << 8,
                Pos(x + 8, y + 8),
                8 | 8u << 8};
    // A rectangle has no room for a texture page, so it depends on the draw-mode word the test
    // sends first.
    case SPRITE: return {0x64000000 | c, Pos(x, y), 0, 8 | 8u << 16};
    case SHADED: return {0x38000000 | c, Pos(x, y), c, Pos(x + 8, y), c, Pos(x, y + 8), c, Pos(x + 8, y + 8)};
    case FLAT: return {0x28000000 | c, Pos(x, y), Pos(x + 8, y), Pos(x, y + 8), Pos(x + 8, y + 8)};
    default: {
        std::vector<uint32_t> lines;
        // A line includes its end point, so x + 7 covers eight pixels. Polygons leave out their
        // right and bottom edges and therefore go to x + 8.
        for (int k = 0; k < 8; k++) lines.insert(lines.end(), {0x40000000 | c, Pos(x, y + k), Pos(x + 7, y + k)});
        return lines;
    }
    }
}

// Texel 2 with colour 0xFF shows how a case is derived: 2 becomes 16 in 8 bits, 16 * 255 / 128 is
// 31, and cutting gives 3. A dither of +1 makes 32, which cuts to 4, the fourth entry of that
// grid.
struct ColourCase {
    Kind kind;
    int texel, colour; // the 5-bit level of every texel, the 8-bit vertex colour
    int plain;         // the 5-bit result without dither
    // With dither: by video-memory row and column modulo 4, or one value for all sixteen.
    const char *grid;
};

// Dithered kinds: modulated textured polygons, shaded polygons and lines. Raw textures,
// rectangles and flat polygons are never dithered.
const ColourCase k_cases[] = {
    {TEXTURED, 16, 0x80, 16, "15 16 15 16 / 16 15 16 15 / 15 16 15 16 / 16 15 16 15"},
    {TEXTURED, 31, 0x80, 31, "30 31 30 31 / 31 30 31 30 / 30 31 30 31 / 31 30 31 30"},
    {TEXTURED, 31, 0xFF, 31, "31"},
    {TEXTURED, 2, 0xFF, 3, "3 3 3 4 / 4 3 4 3 / 3 4 3 3 / 4 3 4 3"},
    {TEXTURED, 10, 0xC0, 15, "14 15 14 15 / 15 14 15 14 / 14 15 14 15 / 15 14 15 14"},
    {TEXTURED, 7, 0x93, 8, "7 8 7 8 / 8 7 8 7 / 7 8 7 8 / 8 7 8 7"},
    {TEXTURED, 25, 0x66, 19, "19 19 19 20 / 20 19 20 19 / 19 20 19 19 / 20 19 20 19"},
    {TEXTURED, 20, 0x50, 12, "12"},
    {RAW, 16, 0x20, 16, "16"},
    {SPRITE, 16, 0x80, 16, "16"},
    {SPRITE, 25, 0x66, 19, "19"},
    {SHADED, 0, 130, 16, "15 16 15 16 / 16 16 16 16 / 15 16 15 16 / 16 16 16 16"},
    {SHADED, 0, 0x80, 16, "15 16 15 16 / 16 15 16 15 / 15 16 15 16 / 16 15 16 15"},
    {SHADED, 0, 252, 31, "31"},
    {FLAT, 0, 130, 16, "16"},
    {LINES, 0, 0x80, 16, "15 16 15 16 / 16 15 16 15 / 15 16 15 16 / 16 15 16 15"},
};

// Reads the levels row by row and skips the slashes, which are there for the reader. A single
// number is spread over all sixteen places.
std::vector<int> Grid(const char *text)
{
    std::vector<int> g;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        if (word != "/") g.push_back(std::stoi(word));
    if (g.size() == 1) g.assign(16, g[0]);
    return g;
}

} // namespace

TEST_F(RenderTest, ModulationThenDitherThenCutToFiveBits)
{
    for (const ColourCase &c : k_cases)
        for (bool dither : {false, true}) {
            SetUp();
            Load(512, 256, 8, 8, std::vector<uint16_t>(64, Pix(c.texel, c.texel, c.texel, true)));
            // Bit 0x200 switches the dither on. The word goes ahead of the block, as the setting
            // applies to what is drawn after it.
            std::vector<uint32_t> words = {0xE1000000 | (dither ? 0x200u : 0) | 512 / 64 | 1 << 4 | 2 << 7};
            std::vector<uint32_t> block = Block(c.kind, static_cast<uint32_t>(c.colour));
            words.insert(words.end(), block.begin(), block.end());
            Dispatch(words);
            std::vector<int> grid = Grid(c.grid);
            std::vector<uint16_t> got = Read(5, 3, 8, 8);
            for (int y = 3; y < 11; y++)
                for (int x = 5; x < 13; x++) {
                    // The dither follows the place in video memory, not in the block: the first
                    // pixel, (5, 3), uses row 3 and column 1, entry 13. A renderer that dithered
                    // from the block's own corner would fail here.
                    int n = dither ? grid[(y & 3) * 4 + (x & 3)] : c.plain;
                    ASSERT_EQ(got[(y - 3) * 8 + x - 5], Pix(n, n, n, true))
                        << "kind " << c.kind << " texel " << c.texel << " colour " << c.colour
                        << (dither ? " dithered" : "") << " at " << x << "," << y;
                }
        }
}

namespace {

// Just red is stored for each corner. The test uses 255 minus red for green and a fixed 77 for
// blue.
struct ShadedTriangle {
    int x[3], y[3], red[3];
};

const ShadedTriangle k_shaded[] = {
    {{0, 64, 0}, {0, 0, 64}, {0, 255, 128}},          {{-20, 40, 3}, {5, 10, 60}, {255, 0, 40}},
    {{10, 50, -5}, {-30, 20, 40}, {17, 230, 99}},     {{100, 101, 160}, {100, 180, 101}, {0, 255, 255}},
    {{300, 310, 290}, {10, 250, 200}, {200, 3, 128}}, {{-1000, 1000, 40}, {-400, 300, 500}, {0, 255, 60}},
};

// Drops the fraction to get the 8-bit level; the caller then shifts by 3 for the 5 bits kept in
// video memory.
int ExactLevel(const ShadedTriangle &t, const int *level, int px, int py)
{
    return static_cast<int>(ExactInterpolation(t.x, t.y, level, px, py));
}

} // namespace

TEST_F(RenderTest, ShadedColoursAreTheirExactInterpolation)
{
    for (const ShadedTriangle &t : k_shaded) {
        SetUp();
        // The first corner's colour shares a word with the command, so the loop adds a colour word
        // for the second and third corners only.
        std::vector<uint32_t> words = {0x30000000 | Rgb(t.red[0], 255 - t.red[0], 77)};
        for (int k = 0; k < 3; k++) {
            if (k > 0) words.push_back(Rgb(t.red[k], 255 - t.red[k], 77));
            words.push_back(Pos(t.x[k], t.y[k]));
        }
        Dispatch(words);
        std::vector<uint16_t> got = Read(0, 0, 512, 256);
        int covered = 0;
        for (int py = 0; py < 256; py++)
            for (int px = 0; px < 512; px++) {
                uint16_t p = got[py * 512 + px];
                // Pixels outside must still be 0, so a triangle that spills over its edge by one
                // pixel fails as surely as one with a gap.
                if (!TopLeftCovers(t.x, t.y, px, py)) {
                    ASSERT_EQ(p, 0) << "outside at " << px << "," << py;
                    continue;
                }
                covered++;
                // Green runs opposite to red, so mixing up the channels or the corners shows. Blue
                // is equal at all corners and must stay at 77 >> 3 = 9 across the triangle.
                const int green[3] = {255 - t.red[0], 255 - t.red[1], 255 - t.red[2]};
                ASSERT_EQ(p & 31, ExactLevel(t, t.red, px, py) >> 3) << px << "," << py;
                ASSERT_EQ((p >> 5) & 31, ExactLevel(t, green, px, py) >> 3) << px << "," << py;
                ASSERT_EQ((p >> 10) & 31, 77 >> 3) << px << "," << py;
            }
        // Keeps a triangle that covers no pixel of the area from passing without a single colour
        // being compared.
        EXPECT_GT(covered, 0);
    }
}
