// Shaded and textured polygons that run off video memory or the drawing area: at every pixel
// they cover, the colour and the texel are the exact interpolation of their own corners at the
// pixel's centre, rounded down, wherever the cut falls.
#include "tests/renderer/render_fixture.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

// Corners are held with the offset already added: Words takes it off again before sending, while
// Expected uses them as they stand. Texel coordinates and colours must stay in 0..255, since they
// are packed into bytes without a mask.
struct CutCorner {
    int x, y; // where the corner lands in video memory, offset included
    int u, v, r, g, b;
};

// The defaults let a row stop after its corners; a row that sets the area has to spell out the
// offset too, even when it is 0, 0. A quad's two halves meet along the line from corner 1 to
// corner 2.
struct CutPolygon {
    const char *what;
    std::vector<CutCorner> corners;  // three or four
    int ox = 0, oy = 0;              // drawing offset
    int area[4] = {0, 0, 1023, 511}; // drawing area, both corners inside it
};

// A corner less its offset has to fit the 11-bit signed range, -1024 to 1023. The last row sits on
// both limits: 2046 - 1023 = 1023 across and -513 - 511 = -1024 down.
const CutPolygon k_polygons[] = {
    {"one corner above the top",
     {{60, -512, 10, 0, 255, 0, 40}, {400, 120, 200, 90, 0, 128, 255}, {20, 300, 5, 250, 60, 255, 0}}},
    {"two corners above the top",
     {{-30, -400, 0, 0, 17, 230, 99}, {700, -512, 255, 10, 250, 3, 180}, {300, 90, 128, 255, 90, 90, 0}}},
    {"quad, two corners above the top",
     {{100, -512, 0, 0, 0, 0, 0},
      {600, -300, 255, 0, 255, 30, 90},
      {50, 200, 0, 255, 40, 255, 255},
      {500, 260, 255, 255, 200, 100, 3}}},
    {"one corner left of the left edge",
     {{-1024, 80, 0, 100, 255, 255, 255}, {300, 20, 250, 0, 0, 40, 0}, {150, 400, 90, 255, 120, 0, 200}}},
    {"quad, two corners left of the left edge",
     {{-900, -100, 0, 0, 255, 0, 0},
      {200, 10, 255, 3, 0, 255, 0},
      {-600, 500, 7, 255, 0, 0, 255},
      {120, 380, 250, 250, 255, 255, 255}}},
    {"one corner past the bottom",
     {{80, 300, 0, 0, 10, 20, 30}, {600, 420, 255, 40, 250, 130, 0}, {300, 1000, 30, 255, 0, 255, 200}}},
    {"quad, two corners past the bottom",
     {{20, 380, 0, 0, 255, 128, 0},
      {700, 350, 200, 0, 0, 128, 255},
      {-50, 900, 0, 255, 64, 0, 64},
      {800, 1023, 255, 255, 192, 255, 192}}},
    {"sliver one pixel high",
     {{-800, 100, 0, 0, 0, 0, 0}, {1000, 100, 255, 0, 255, 40, 0}, {30, 101, 128, 1, 128, 255, 255}}},
    {"quad sliver one pixel high",
     {{-1000, 200, 0, 0, 0, 255, 0},
      {1000, 200, 255, 0, 40, 0, 255},
      {-1000, 201, 0, 1, 255, 0, 100},
      {1000, 201, 255, 1, 200, 255, 0}}},
    {"sliver on the top row", {{-500, 0, 0, 0, 255, 0, 0}, {900, 0, 255, 0, 0, 255, 0}, {100, 1, 60, 1, 0, 0, 255}}},
    {"sliver on the bottom row",
     {{-300, 511, 0, 0, 0, 100, 200}, {1023, 511, 255, 0, 255, 0, 10}, {500, 512, 128, 1, 30, 255, 255}}},
    {"offset moves corners above and left",
     {{100, -100, 0, 0, 255, 0, 128}, {400, 400, 255, 128, 0, 255, 128}, {-500, 500, 0, 255, 128, 128, 0}},
     -600,
     -300},
    {"offset moves a quad past the right and the bottom",
     {{100, 50, 0, 0, 0, 0, 0},
      {1000, 0, 255, 0, 255, 0, 0},
      {50, 800, 0, 255, 0, 255, 0},
      {900, 750, 255, 255, 0, 0, 255}},
     500,
     300},
    {"drawing area cuts every side",
     {{-200, -512, 0, 0, 250, 5, 60}, {900, 150, 255, 60, 5, 250, 200}, {300, 700, 100, 255, 128, 128, 0}},
     0,
     0,
     {200, 100, 500, 300}},
    {"drawing area and offset cut a sliver",
     {{-300, 220, 0, 0, 0, 0, 0}, {723, 220, 255, 0, 255, 255, 0}, {100, 219, 128, 1, 0, 255, 255}},
     -300,
     20,
     {100, 50, 700, 400}},
    {"corners at the ends of their range",
     {{-1, -513, 0, 0, 255, 0, 0}, {2046, 211, 255, 100, 0, 255, 0}, {123, 1534, 50, 255, 0, 0, 255}},
     1023,
     511},
};

// The values index k_kind_names, so the two lists must keep the same order.
enum Kind { SHADED, TEXTURED_SHADED, TEXTURED_RAW };
const char *const k_kind_names[] = {"shaded", "textured and shaded", "raw textured"};

// The 15-bit page at (768, 256) shows texel (u, v) as red 16 with the low five bits of u and v
// as green and blue. Red 16 times a vertex colour c is c in 8 bits, so a shaded textured
// polygon shows its interpolated red and, under a green and blue of 0x80, the texel it chose.
uint16_t Texel(int u, int v)
{
    // The pattern repeats every 32 texels, so (33, 2) looks like (1, 2). The mask bit keeps every
    // texel different from cleared memory.
    return Pix(16, u & 31, v & 31, true);
}

// SetUp clears all of video memory, so this has to run after it and before the polygon is sent.
void LoadPage()
{
    std::vector<uint16_t> page(256 * 256);
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++) page[v * 256 + u] = Texel(u, v);
    RenderTest::Load(768, 256, 256, 256, page);
}

// The area and offset go first so that the polygon is drawn under them. Each corner then sends
// colour, position and texel coordinate, less whatever its kind leaves out; the first colour
// shares its word with the command, and a raw textured polygon sends no later ones.
std::vector<uint32_t> Words(const CutPolygon &p, Kind kind)
{
    bool quad = p.corners.size() == 4;
    // Bit 0x08 turns the triangle command into the quad one, so 0x25 becomes 0x2D.
    uint32_t command = (kind == SHADED ? 0x30u : kind == TEXTURED_SHADED ? 0x34u : 0x25u) | (quad ? 0x08u : 0);
    // Page x counts in steps of 64 (768 / 64 = 12), bit 4 selects y 256 and the 2 at bit 7 selects
    // 15-bit texels: 0x11C in all.
    uint32_t page = 768 / 64 | 1 << 4 | 2 << 7;
    // An offset can be negative and is masked to 11 bits so that its sign does not spill over its
    // neighbours: -600 becomes 1448.
    std::vector<uint32_t> w = {0xE3000000u | p.area[0] | p.area[1] << 10, 0xE4000000u | p.area[2] | p.area[3] << 10,
                               0xE5000000u | (p.ox & 0x7FF) | (p.oy & 0x7FF) << 11};
    for (size_t k = 0; k < p.corners.size(); k++) {
        const CutCorner &c = p.corners[k];
        uint32_t colour = kind == SHADED ? Rgb(c.r, c.g, c.b) : Rgb(c.r, 0x80, 0x80);
        if (k == 0)
            w.push_back(command << 24 | colour);
        else if (kind != TEXTURED_RAW)
            w.push_back(colour);
        w.push_back(Pos(c.x - p.ox, c.y - p.oy));
        // The page travels in the upper half of the second corner's word. The first corner's upper
        // half names a colour table, which 15-bit texels do not use, so it stays 0.
        if (kind != SHADED) w.push_back(static_cast<uint32_t>(c.u | c.v << 8) | (k == 1 ? page << 16 : 0));
    }
    return w;
}

// Video memory after the polygon: each half of a quad in drawing order over the page and the
// cleared rest.
std::vector<uint16_t> Expected(const CutPolygon &p, Kind kind)
{
    std::vector<uint16_t> out(1024 * 512);
    for (int y = 256; y < 512; y++)
        for (int x = 768; x < 1024; x++) out[y * 1024 + x] = Texel(x - 768, y - 256);
    // Each half is interpolated from its own three corners, so colours and texels may change slope
    // along the shared diagonal.
    const int halves[2][3] = {{0, 1, 2}, {1, 3, 2}};
    // Three corners give one pass (0 + 2 < 3), four give two.
    for (size_t h = 0; h + 2 < p.corners.size(); h++) {
        int x[3], y[3], u[3], v[3], r[3], g[3], b[3];
        for (int n = 0; n < 3; n++) {
            const CutCorner &c = p.corners[halves[h][n]];
            x[n] = c.x, y[n] = c.y, u[n] = c.u, v[n] = c.v, r[n] = c.r, g[n] = c.g, b[n] = c.b;
        }
        // Both corners of the drawing area are inclusive, hence <= in both loops.
        for (int py = p.area[1]; py <= std::min(p.area[3], 511); py++)
            for (int px = p.area[0]; px <= p.area[2]; px++) {
                // This must come before the interpolation: it rejects triangles of zero area, for
                // which ExactInterpolation would divide by zero. A covered centre also lies within
                // the corners, which keeps tu and tv in 0..255.
                if (!TopLeftCovers(x, y, px, py)) continue;
                // The value is rounded down to 8 bits first and then cut to five, so 200 becomes
                // 25.
                int red = static_cast<int>(ExactInterpolation(x, y, r, px, py)) >> 3;
                int tu = static_cast<int>(ExactInterpolation(x, y, u, px, py));
                int tv = static_cast<int>(ExactInterpolation(x, y, v, px, py));
                uint16_t &o = out[py * 1024 + px];
                if (kind == SHADED)
                    o = Pix(red, static_cast<int>(ExactInterpolation(x, y, g, px, py)) >> 3,
                            static_cast<int>(ExactInterpolation(x, y, b, px, py)) >> 3, true);
                else
                    o = kind == TEXTURED_RAW ? Texel(tu, tv) : Pix(red, tu & 31, tv & 31, true);
            }
    }
    return out;
}

} // namespace

TEST_F(RenderTest, CutPolygonsShowTheExactInterpolationOfTheirOwnCorners)
{
    for (const CutPolygon &p : k_polygons)
        for (Kind kind : {SHADED, TEXTURED_SHADED, TEXTURED_RAW}) {
            // The framework calls SetUp once per test, so each pass calls it again; otherwise the
            // last polygon's pixels, area and offset would carry over.
            SetUp();
            LoadPage();
            Dispatch(Words(p, kind));
            std::vector<uint16_t> got = Read(0, 0, 1024, 512), want = Expected(p, kind);
            int wrong = 0, covered = 0;
            std::ostringstream first;
            for (int i = 0; i < 1024 * 512; i++) {
                // Counts the pixels where the expected picture differs from the background, which
                // is the page or 0. A table row that covers nothing then fails instead of matching
                // untouched memory.
                covered += want[i] != (i % 1024 >= 768 && i / 1024 >= 256 ? Texel(i % 1024 - 768, i / 1024 - 256) : 0);
                // Every mismatch is counted, but only the first four are written into the message.
                if (got[i] != want[i] && wrong++ < 4)
                    first << " (" << i % 1024 << "," << i / 1024 << ") got " << std::hex << got[i] << " want "
                          << want[i] << std::dec;
            }
            EXPECT_GT(covered, 0) << p.what;
            EXPECT_EQ(wrong, 0) << p.what << ", " << k_kind_names[kind] << ":" << first.str();
        }
}

// A shaded line is the quadrilateral from its first point to one past its second, one pixel
// thick, its colour running from the first point's to the second's across it.
TEST_F(RenderTest, ShadedLinesOffTheTopAndLeftShowTheExactInterpolationOfTheirQuadrilateral)
{
    struct Line {
        int x0, y0, x1, y1;
    } lines[] = {{-40, 5, 30, 5}, {3, 10, 40, 10}, {6, -50, 6, 30}, {-30, -20, 40, 25}, {-9, -30, 2, 20}};
    const int red[2] = {0, 255}, green[2] = {255, 0}, blue[2] = {40, 250};
    for (const Line &l : lines) {
        SetUp();
        Dispatch({0x50000000 | Rgb(red[0], green[0], blue[0]), Pos(l.x0, l.y0), Rgb(red[1], green[1], blue[1]),
                  Pos(l.x1, l.y1)});
        // Plain differences are enough because each line here runs right, down or both; a line
        // running left or up would need absolute values.
        bool steep = l.x1 - l.x0 < l.y1 - l.y0;
        // The line from (3, 10) to (40, 10) gives corners (3, 10), (41, 10), (41, 11), (3, 11). A
        // steep line grows by one in y at its end and is one pixel wide in x.
        int qx[4] = {l.x0, l.x1 + !steep, l.x1 + 1, l.x0 + steep},
            qy[4] = {l.y0, l.y1 + steep, l.y1 + 1, l.y0 + !steep};
        int x[3] = {qx[0], qx[1], qx[2]}, y[3] = {qy[0], qy[1], qy[2]}, xb[3] = {qx[0], qx[2], qx[3]},
            yb[3] = {qy[0], qy[2], qy[3]};
        // The first half's plane serves both halves: the shape is a parallelogram, so that plane
        // takes the first point's colour at the fourth corner as well.
        auto level = [&](const int *ends, int px, int py) {
            const int v[3] = {ends[0], ends[1], ends[1]};
            return static_cast<int>(ExactInterpolation(x, y, v, px, py)) >> 3;
        };
        std::vector<uint16_t> got = Read(0, 0, 64, 64);
        for (int py = 0; py < 64; py++)
            for (int px = 0; px < 64; px++) {
                bool covered = TopLeftCovers(x, y, px, py) || TopLeftCovers(xb, yb, px, py);
                uint16_t want = covered ? Pix(level(red, px, py), level(green, px, py), level(blue, px, py), true) : 0;
                ASSERT_EQ(got[py * 64 + px], want)
                    << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1 << " at " << px << "," << py;
            }
    }
}
