// Which pixels a primitive covers: the top-left rule at pixel centres, whether or not the
// primitive runs off video memory or the drawing area.
#include "tests/renderer/render_fixture.h"

#include <algorithm>
#include <string>

namespace {

// Corners as sent (11-bit signed) and the drawing offset they are drawn under.
struct Triangle {
    int x[3], y[3];
    int ox = 0, oy = 0;
};

constexpr uint16_t k_white = 0xFFFF;

std::vector<uint32_t> FlatTriangle(const Triangle &t, int dx = 0, int dy = 0)
{
    return {0xE5000000 | (t.ox & 0x7FF) | (t.oy & 0x7FF) << 11, 0x20FFFFFF, Pos(t.x[0] + dx, t.y[0] + dy),
            Pos(t.x[1] + dx, t.y[1] + dy), Pos(t.x[2] + dx, t.y[2] + dy)};
}

// Where the corners land in video memory.
Triangle Placed(Triangle t)
{
    for (int k = 0; k < 3; k++) {
        t.x[k] += t.ox;
        t.y[k] += t.oy;
    }
    t.ox = t.oy = 0;
    return t;
}

// The pixels of video memory in [x0, x0 + w) x [y0, y0 + h) that the rule covers, as rows of text.
std::string Expected(const Triangle &t, int x0, int y0, int w, int h)
{
    std::string out;
    for (int y = y0; y < y0 + h; y++) {
        for (int x = x0; x < x0 + w; x++) out += TopLeftCovers(t.x, t.y, x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

std::string Drawn(int x0, int y0, int w, int h)
{
    std::vector<uint16_t> p = RenderTest::Read(x0, y0, w, h);
    std::string out;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) out += p[y * w + x] == k_white ? '#' : p[y * w + x] == 0 ? '.' : '?';
        out += '\n';
    }
    return out;
}

// Triangles with pixel centres on their edges, each running off the left, top, right or
// bottom of video memory.
const Triangle k_edge_triangles[] = {
    {{31, -31, -30}, {202, 205, 209}},
    {{-7, 9, -3}, {0, 8, 16}},
    {{-40, 20, 5}, {-3, 3, 37}},
    {{-2, 3, 1}, {-5, 10, 3}},
    {{10, 30, -10}, {-20, 20, 0}},
    {{-15, 15, 0}, {-1, 1, 14}},
    {{1000, 1010, 990}, {3, 7, 11}, 20, 0},
    {{500, 520, 490}, {505, 515, 520}},
    {{980, 1020, 992}, {290, 300, 330}, 20, 200},
    {{-1, 1, -1}, {-1, 1, 3}},
    {{-1000, 1000, 0}, {-500, 500, 1}},
    {{10, -20, 0}, {5, 9, 30}, -8, -4},
};

} // namespace

TEST_F(RenderTest, TriangleOverTheLeftEdgeLeavesThePixelOnItsRightEdge)
{
    Dispatch({0x2000FFFF, Pos(31, 202), Pos(-31, 205), Pos(-30, 209)});
    EXPECT_EQ(Pixel(0, 205), 0);
    EXPECT_EQ(Pixel(0, 204), 0x83FF);
}

TEST_F(RenderTest, TrianglesOffTheEdgesCoverWhatTheRuleSays)
{
    for (const Triangle &sent : k_edge_triangles) {
        SetUp();
        Dispatch(FlatTriangle(sent));
        Triangle t = Placed(sent);
        int x1 = std::max(0, *std::min_element(t.x, t.x + 3) - 1),
            y1 = std::max(0, *std::min_element(t.y, t.y + 3) - 1);
        int x2 = std::min(1024, *std::max_element(t.x, t.x + 3) + 1);
        int y2 = std::min(512, *std::max_element(t.y, t.y + 3) + 1);
        x1 = std::min(x1, x2 - 1);
        y1 = std::min(y1, y2 - 1);
        int w = std::min(x2 - x1, 64), h = std::min(y2 - y1, 64);
        EXPECT_EQ(Drawn(x1, y1, w, h), Expected(t, x1, y1, w, h))
            << "(" << t.x[0] << "," << t.y[0] << ") (" << t.x[1] << "," << t.y[1] << ") (" << t.x[2] << "," << t.y[2]
            << ")";
    }
}

TEST_F(RenderTest, TriangleCoversTheSamePixelsWhenMovedOntoVideoMemory)
{
    // Drawn where part of it is off video memory and again moved fully onto it: the part
    // that was on video memory must match pixel for pixel.
    struct Move {
        int dx, dy;
    } moves[] = {{64, 0}, {0, 64}, {64, 64}};
    for (const Triangle &t : k_edge_triangles) {
        Triangle placed = Placed(t);
        if (*std::max_element(placed.x, placed.x + 3) > 900 || *std::min_element(placed.x, placed.x + 3) < -100 ||
            *std::min_element(placed.y, placed.y + 3) < -100)
            continue;
        for (Move m : moves) {
            SetUp();
            Dispatch(FlatTriangle(t));
            std::string off = Drawn(0, 0, 48, 48);
            SetUp();
            Dispatch(FlatTriangle(t, m.dx, m.dy));
            std::string on = Drawn(m.dx, m.dy, 48, 48);
            EXPECT_EQ(off, on) << "(" << t.x[0] << "," << t.y[0] << ") moved by " << m.dx << "," << m.dy;
        }
    }
}

TEST_F(RenderTest, DrawingAreaBoundsCoverageWithoutChangingIt)
{
    // The area cuts through the triangle: inside it, the same pixels as with the whole of video memory.
    const Triangle t = {{3, 40, 10}, {2, 11, 37}};
    Dispatch({0xE3000000 | 12 | (9 << 10), 0xE4000000 | 30 | (25 << 10)});
    Dispatch(FlatTriangle(t));
    std::string expected = Expected(t, 0, 0, 44, 40);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 44; x++)
            if (x < 12 || x > 30 || y < 9 || y > 25) expected[y * 45 + x] = '.';
    EXPECT_EQ(Drawn(0, 0, 44, 40), expected);
}

TEST_F(RenderTest, LinesCrossingTheTopAndLeftEdgesCoverTheSamePixelsAsMovedDown)
{
    struct Line {
        int x0, y0, x1, y1;
    } lines[] = {{5, -10, 20, 30}, {-10, 5, 30, 20}, {-7, -3, 25, 13}, {30, -20, 2, 25}, {-30, 30, 10, -5},
                 {-5, 3, 40, 3},   {7, -9, 7, 20},   {-3, -3, 3, 3},   {0, -1, 0, 5},    {-1, 0, 6, 0}};
    for (const Line &l : lines) {
        SetUp();
        Dispatch({0x40FFFFFF, Pos(l.x0, l.y0), Pos(l.x1, l.y1)});
        std::string off = Drawn(0, 0, 48, 48);
        SetUp();
        Dispatch({0x40FFFFFF, Pos(l.x0 + 64, l.y0 + 64), Pos(l.x1 + 64, l.y1 + 64)});
        EXPECT_EQ(off, Drawn(64, 64, 48, 48)) << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1;
    }
}
