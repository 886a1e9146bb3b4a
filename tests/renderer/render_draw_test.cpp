// Untextured primitives drawn through the dispatcher and read back as 16-bit pixels.
#include "tests/renderer/render_fixture.h"

#include <string>

// Rows of a region as text: '#' where the pixel is `on`, '.' where it is 0.
static std::string Coverage(const std::vector<uint16_t> &pixels, int w, uint16_t on)
{
    // A '?' marks a pixel that is neither colour, so a wrong shade shows up as well as a wrong
    // shape.
    std::string out;
    for (size_t i = 0; i < pixels.size(); i++) {
        out += pixels[i] == on ? '#' : pixels[i] == 0 ? '.' : '?';
        if ((i + 1) % w == 0) out += '\n';
    }
    return out;
}

// Red 0xFF is cut to 31 (0x1F), and drawing adds 0x8000. The size word holds the height above the
// width, so x = 2 is the first pixel outside.
TEST_F(RenderTest, OpaqueDrawingSetsTheMaskBit)
{
    Dispatch({0x600000FF, Pos(0, 0), (2u << 16) | 2});
    EXPECT_EQ(Pixel(0, 0), 0x801F);
    EXPECT_EQ(Pixel(2, 0), 0);
}

// Centres with x + y = 9, such as (4.5, 5.5), lie exactly on the slanted edge. It is neither a top
// nor a left edge, so coverage stops at x + y = 8.
TEST_F(RenderTest, FlatTriangleFollowsTheTopLeftRule)
{
    Dispatch({0x2000F800, Pos(0, 0), Pos(10, 0), Pos(0, 10)});
    std::string expected;
    for (int y = 0; y < 11; y++)
        for (int x = 0; x < 11; x++) expected += std::string(x + y <= 8 ? "#" : ".") + (x == 10 ? "\n" : "");
    EXPECT_EQ(Coverage(Read(0, 0, 11, 11), 11, Pix(0, 31, 0, true)), expected);
}

TEST_F(RenderTest, QuadCoversItsHalfOpenRectangle)
{
    Dispatch({0x2800F800, Pos(2, 2), Pos(6, 2), Pos(2, 6), Pos(6, 6)});
    EXPECT_EQ(Coverage(Read(0, 0, 8, 8), 8, Pix(0, 31, 0, true)),
              "........\n........\n..####..\n..####..\n..####..\n..####..\n........\n........\n");
}

// The rectangle starts at (2, 1) and reaches past the area on every side. The area's corners are
// inclusive, so 4 to 7 leaves four pixels each way.
TEST_F(RenderTest, DrawingOffsetAndAreaApply)
{
    Dispatch({0xE3000000 | 4 | (4 << 10), 0xE4000000 | 7 | (7 << 10), 0xE5000000 | 2 | (1 << 11), 0x60FFFFFF, Pos(0, 0),
              (20u << 16) | 20});
    EXPECT_EQ(Coverage(Read(0, 0, 10, 10), 10, 0xFFFF),
              "..........\n..........\n..........\n..........\n....####..\n....####..\n....####..\n"
              "....####..\n..........\n..........\n");
}

// The second pair puts the left side at 8 and the right at 6, so the area stays 4..5 both ways.
// The region is read from (3, 3), which puts those pixels at columns and rows 1 and 2.
TEST_F(RenderTest, InvertedAreaKeepsThePreviousOne)
{
    Dispatch({0xE3000000 | 4 | (4 << 10), 0xE4000000 | 5 | (5 << 10), 0xE3000000 | 8, 0xE4000000 | 6 | (20 << 10),
              0x60FFFFFF, Pos(0, 0), (20u << 16) | 20});
    EXPECT_EQ(Coverage(Read(3, 3, 4, 4), 4, 0xFFFF), "....\n.##.\n.##.\n....\n");
}

// Red runs from 0 to 248 over 32 pixels and is sampled at centres: x = 31 gives 248 * 63 / 64 =
// 244, or 30 in five bits. One level of error is allowed, but no step back.
TEST_F(RenderTest, GouraudQuadShadesAcross)
{
    Dispatch({0x38000000, Pos(0, 0), 0xF8, Pos(32, 0), 0x00, Pos(0, 1), 0xF8, Pos(32, 1)});
    std::vector<uint16_t> row = Read(0, 0, 32, 1);
    for (int x = 0; x < 32; x++) {
        int r = row[x] & 31;
        int exact = (248 * (2 * x + 1) / 64) >> 3;
        EXPECT_NEAR(r, exact, 1) << x;
        if (x > 0) {
            EXPECT_GE(r, row[x - 1] & 31);
        }
    }
}

// Both ends are drawn, and a line has one pixel per step along its longer axis: (1, 1) to (6, 4)
// gives 6, and a single point gives 1.
TEST_F(RenderTest, LinesCoverTheSamePixelsWhicheverWayTheyRun)
{
    struct {
        int x0, y0, x1, y1;
    } lines[] = {{1, 1, 6, 1}, {1, 1, 1, 6}, {1, 1, 6, 4}, {1, 1, 4, 6}, {1, 6, 6, 1}, {3, 3, 3, 3}};
    for (auto l : lines) {
        SetUp();
        Dispatch({0x4000FFFF, Pos(l.x0, l.y0), Pos(l.x1, l.y1)});
        std::vector<uint16_t> forward = Read(0, 0, 8, 8);
        SetUp();
        Dispatch({0x4000FFFF, Pos(l.x1, l.y1), Pos(l.x0, l.y0)});
        std::vector<uint16_t> backward = Read(0, 0, 8, 8);
        EXPECT_EQ(Coverage(forward, 8, Pix(31, 31, 0, true)), Coverage(backward, 8, Pix(31, 31, 0, true)));
        EXPECT_EQ(forward[l.y0 * 8 + l.x0], Pix(31, 31, 0, true));
        EXPECT_EQ(forward[l.y1 * 8 + l.x1], Pix(31, 31, 0, true));
        int count = 0;
        for (uint16_t p : forward) count += p != 0;
        EXPECT_EQ(count, std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)) + 1);
    }
}

// The word 0x55555555 ends the list of points.
TEST_F(RenderTest, PolylineDrawsEverySegment)
{
    Dispatch({0x4800FFFF, Pos(0, 0), Pos(3, 0), Pos(3, 3), 0x55555555});
    EXPECT_EQ(Coverage(Read(0, 0, 4, 4), 4, Pix(31, 31, 0, true)), "####\n...#\n...#\n...#\n");
}

// The commands draw 1x1, 8x8, 16x16 and a sized 5x3 rectangle, spaced so that none overlap and the
// counts add up. The 16x16 one ends at (27, 15).
TEST_F(RenderTest, RectangleSizes)
{
    Dispatch(
        {0x68FFFFFF, Pos(0, 0), 0x70FFFFFF, Pos(2, 0), 0x78FFFFFF, Pos(12, 0), 0x60FFFFFF, Pos(0, 20), (3u << 16) | 5});
    std::vector<uint16_t> all = Read(0, 0, 32, 24);
    int count = 0;
    for (uint16_t p : all) count += p == 0xFFFF;
    EXPECT_EQ(count, 1 + 64 + 256 + 15);
    EXPECT_EQ(all[15 * 32 + 27], 0xFFFF);
    EXPECT_EQ(all[16 * 32 + 27], 0);
}

// The channels become 31, 16 and 0, or 0x021F. The drawn rectangle adds the mask bit and the fill
// leaves it clear.
TEST_F(RenderTest, UntexturedColourIsCutToFiveBitsLikeAFill)
{
    Dispatch({0x60000000 | Rgb(0xFF, 0x80, 0x07), Pos(0, 0), (1u << 16) | 1});
    RECT r = {1, 0, 1, 1};
    Draw_FillImage(&r, 0xFF, 0x80, 0x07);
    EXPECT_EQ(Pixel(0, 0), 0x821F);
    EXPECT_EQ(Pixel(1, 0), 0x021F);
}

TEST_F(RenderTest, DitherVariesWithinFourByFourAndRepeats)
{
    // A Gouraud quad of one colour: only the dither can make its pixels differ.
    uint32_t c = Rgb(130, 130, 130);
    // 130 is only 2 above the five-bit step at 128, so a small downward shift turns level 16 into
    // 15.
    std::vector<uint32_t> quad = {0x38000000 | c, Pos(0, 0), c, Pos(8, 0), c, Pos(0, 8), c, Pos(8, 8)};
    Dispatch(quad);
    std::vector<uint16_t> plain = Read(0, 0, 8, 8);
    for (uint16_t p : plain) EXPECT_EQ(p, Pix(16, 16, 16, true));
    std::vector<uint32_t> dithered = {0xE1000200};
    dithered.insert(dithered.end(), quad.begin(), quad.end());
    Dispatch(dithered);
    std::vector<uint16_t> d = Read(0, 0, 8, 8);
    bool varies = false;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            EXPECT_EQ(d[y * 8 + x], d[(y % 4) * 8 + x % 4]);
            EXPECT_NEAR(d[y * 8 + x] & 31, 16, 1);
            varies |= d[y * 8 + x] != d[0];
        }
    EXPECT_TRUE(varies);
    // The dither bit is still set in the words sent next, so only this switch can make the result
    // plain.
    Draw_SetDitherDisabled(1);
    Dispatch(dithered);
    for (uint16_t p : Read(0, 0, 8, 8)) EXPECT_EQ(p, Pix(16, 16, 16, true));
}

// All of this goes out in one batch. The squares land at x = 0, 10, 10 and 20, and the first stays
// visible although the final area, column 20 alone, excludes it.
TEST_F(RenderTest, PrimitivesKeepTheOffsetAndAreaTheyWereQueuedUnder)
{
    Dispatch({0x68FFFFFF, Pos(0, 0), 0xE5000000 | 10, 0x68FFFFFF, Pos(0, 0), 0xE3000000 | 20,
              0xE4000000 | 20 | (20 << 10), 0x68FFFFFF, Pos(0, 0), 0x68FFFFFF, Pos(10, 0)});
    EXPECT_EQ(Coverage(Read(0, 0, 22, 1), 22, 0xFFFF), "#.........#.........#.\n");
}
