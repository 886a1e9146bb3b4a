// Which texel a textured polygon shows at each pixel: the texel coordinate of its plane at the
// pixel's centre, rounded down, with no neighbour picked where that lands on a texel boundary.
// Mappings whose texel is known in closed form, in all three depths, many sizes and places.
#include "tests/renderer/render_fixture.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>

namespace {

// u = cu + (ux X + uy Y) / q and v = cv + (vx X + vy Y) / q, X and Y from the first corner.
struct Mapping {
    const char *name;
    int q, cu, ux, uy, cv, vx, vy;
};

const Mapping k_mappings[] = {
    {"u = x, v = y", 1, 0, 1, 0, 0, 0, 1},
    {"u = x + y", 1, 3, 1, 1, 0, 0, 1},
    {"u = x - y, v = x + y", 1, 100, 1, -1, 0, 1, 1},
    {"halves", 2, 5, 1, 0, 9, 0, 1},
    {"doubles u", 1, 0, 2, 0, 1, 0, 1},
    {"u = y, v = x", 1, 0, 0, 1, 2, 1, 0},
    {"mirrored", 1, 200, -1, 0, 150, 0, -1},
    {"thirds", 3, 7, 1, 1, 60, -1, 2},
};

enum Shape { QUAD, UPPER, LOWER, SLANT };
const char *const k_shape_names[] = {"quad", "upper half", "lower half", "slanted triangle"};

struct Cell {
    int x, y, w, h;
};

// Sixteen places in 0..511 x 0..255, one running off the top-left corner.
const Cell k_cells[] = {
    {-13, -9, 40, 30}, {130, 1, 1, 1},      {259, 3, 2, 3},     {385, 0, 7, 5},
    {0, 66, 16, 16},   {131, 67, 33, 17},   {258, 70, 64, 40},  {390, 65, 100, 60},
    {5, 130, 3, 9},    {133, 128, 12, 2},   {257, 129, 24, 48}, {387, 131, 96, 60},
    {1, 195, 50, 50},  {128, 200, 120, 30}, {262, 193, 9, 27},  {400, 220, 60, 20},
};

constexpr int k_page_x[3] = {896, 768, 512}; // 4-bit, 8-bit and 15-bit pages, all at y 256
constexpr int k_clut_x[2] = {256, 0};        // their colour tables, at y 500

uint16_t Direct(int u, int v)
{
    return static_cast<uint16_t>(0x8000 | ((u * 131 + v * 7919) & 0x7FFF));
}

uint16_t ClutEntry(int depth, int index)
{
    return static_cast<uint16_t>(0x8000 | (depth == 0 ? index * 1111 + 3 : index * 97 + 5));
}

int Index(int depth, int u, int v)
{
    return depth == 0 ? (u + 5 * v) & 15 : (u + 7 * v) & 255;
}

// What video memory shows for texel (u, v) of each depth.
uint16_t TexelColour(int depth, int u, int v)
{
    u &= 255;
    v &= 255;
    return depth == 2 ? Direct(u, v) : ClutEntry(depth, Index(depth, u, v));
}

void LoadTextures()
{
    std::vector<uint16_t> direct(256 * 256), eight(128 * 256), four(64 * 256);
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++) {
            direct[v * 256 + u] = Direct(u, v);
            eight[v * 128 + u / 2] |= static_cast<uint16_t>(Index(1, u, v) << (u % 2 * 8));
            four[v * 64 + u / 4] |= static_cast<uint16_t>(Index(0, u, v) << (u % 4 * 4));
        }
    RenderTest::Load(k_page_x[2], 256, 256, 256, direct);
    RenderTest::Load(k_page_x[1], 256, 128, 256, eight);
    RenderTest::Load(k_page_x[0], 256, 64, 256, four);
    std::vector<uint16_t> clut8(256), clut4(16);
    for (int i = 0; i < 256; i++) clut8[i] = ClutEntry(1, i);
    for (int i = 0; i < 16; i++) clut4[i] = ClutEntry(0, i);
    RenderTest::Load(k_clut_x[1], 500, 256, 1, clut8);
    RenderTest::Load(k_clut_x[0], 500, 16, 1, clut4);
}

int RoundDown(int n, int q)
{
    return n - n % q;
}

// The corners of a shape in a cell, relative to its first corner, as multiples of q.
std::vector<std::pair<int, int>> Corners(Shape shape, int w, int h, int q)
{
    w = std::max(q, RoundDown(w, q));
    h = std::max(q, RoundDown(h, q));
    switch (shape) {
    case QUAD: return {{0, 0}, {w, 0}, {0, h}, {w, h}};
    case UPPER: return {{0, 0}, {w, 0}, {0, h}};
    case LOWER: return {{w, 0}, {w, h}, {0, h}};
    default: return {{0, 0}, {w, RoundDown(h / 2, q)}, {RoundDown(w / 3, q), h}};
    }
}

struct Drawing {
    std::vector<uint32_t> words;
    std::vector<uint16_t> expected; // 512 x 256 from the origin
};

void AddCell(Drawing &d, const Mapping &m, Shape shape, int depth, const Cell &c, int ox, int oy)
{
    std::vector<std::pair<int, int>> k = Corners(shape, c.w, c.h, m.q);
    uint32_t clut = depth == 2 ? 0 : ClutWord(k_clut_x[depth], 500);
    uint32_t page = static_cast<uint32_t>(k_page_x[depth] / 64 | 1 << 4 | depth << 7);
    d.words.push_back((k.size() == 4 ? 0x2Du : 0x25u) << 24);
    for (size_t i = 0; i < k.size(); i++) {
        int u = m.cu + (m.ux * k[i].first + m.uy * k[i].second) / m.q;
        int v = m.cv + (m.vx * k[i].first + m.vy * k[i].second) / m.q;
        ASSERT_TRUE(u >= 0 && u < 256 && v >= 0 && v < 256) << m.name << " leaves the page";
        d.words.push_back(Pos(c.x + k[i].first, c.y + k[i].second));
        d.words.push_back(static_cast<uint32_t>(u | v << 8) | (i == 0 ? clut : i == 1 ? page : 0) << 16);
    }
    int x0 = c.x + ox, y0 = c.y + oy;
    for (size_t t = 0; t + 2 < k.size(); t++) {
        const int order[2][3] = {{0, 1, 2}, {1, 3, 2}};
        int tx[3], ty[3];
        for (int n = 0; n < 3; n++) {
            tx[n] = x0 + k[order[t][n]].first;
            ty[n] = y0 + k[order[t][n]].second;
        }
        for (int py = std::max(y0, 0); py < std::min(y0 + c.h + m.q, 256); py++)
            for (int px = std::max(x0, 0); px < std::min(x0 + c.w + m.q, 512); px++) {
                if (!TopLeftCovers(tx, ty, px, py)) continue;
                int i = 2 * (px - x0) + 1, j = 2 * (py - y0) + 1;
                int u = m.cu + static_cast<int>(FloorDiv(m.ux * i + m.uy * j, 2 * m.q));
                int v = m.cv + static_cast<int>(FloorDiv(m.vx * i + m.vy * j, 2 * m.q));
                d.expected[py * 512 + px] = TexelColour(depth, u, v);
            }
    }
}

} // namespace

TEST_F(RenderTest, TexelAtEachPixelIsTheFloorOfItsPlaneAtTheCentre)
{
    struct Offset {
        int x, y;
    } offsets[] = {{0, 0}, {3, 2}};
    for (const Offset o : offsets)
        for (int depth = 0; depth < 3; depth++)
            for (const Mapping &m : k_mappings)
                for (Shape shape : {QUAD, UPPER, LOWER, SLANT}) {
                    SetUp();
                    LoadTextures();
                    Drawing d = {{0xE5000000u | o.x | o.y << 11}, std::vector<uint16_t>(512 * 256)};
                    for (const Cell &c : k_cells) AddCell(d, m, shape, depth, c, o.x, o.y);
                    Dispatch(d.words);
                    std::vector<uint16_t> got = Read(0, 0, 512, 256);
                    int wrong = 0;
                    std::ostringstream first;
                    for (int p = 0; p < 512 * 256; p++)
                        if (got[p] != d.expected[p] && wrong++ < 4)
                            first << " (" << p % 512 << "," << p / 512 << ") got " << std::hex << got[p] << " want "
                                  << d.expected[p] << std::dec;
                    EXPECT_EQ(wrong, 0) << m.name << ", " << k_shape_names[shape] << ", depth " << depth << ", offset "
                                        << o.x << "," << o.y << ":" << first.str();
                }
}
