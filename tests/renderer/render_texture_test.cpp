// Textured primitives: the three texel depths through colour tables, the texture window,
// transparency, modulation, the four semi-transparency modes and texture feedback.
#include "tests/renderer/render_fixture.h"

#include <cstdlib>

// E1 for a page at (x, y) with texel depth `depth` (0 4-bit, 1 8-bit, 2 15-bit) and mode `semi`.
static uint32_t Page(int x, int y, int depth, int semi = 0)
{
    // Page x goes in bits 0-3 as x / 64, page y in bit 4, the mode in bits 5-6 and the depth in
    // bits 7-8. Page(512, 256, 2) gives 8 | 0x10 | 0x100 = 0x118. The divisions drop remainders,
    // so x must be a multiple of 64 and y a multiple of 256.
    return static_cast<uint32_t>(x / 64 | (y / 256) << 4 | semi << 5 | depth << 7);
}

static uint32_t DrawMode(uint32_t page)
{
    // Page fills only the low nine bits, so the command byte stays 0xE1 and the dither bit, bit 9,
    // stays clear.
    return 0xE1000000 | page;
}

// A textured sprite (command 0x64 plus `bits`) at (x, y) of w x h from texel (u, v).
static std::vector<uint32_t> Sprite(int bits, uint32_t colour, int x, int y, int u, int v, uint16_t clut, int w, int h)
{
    // Bit 0 of `bits` takes texels unmodulated, which is why those sprites can pass colour 0. Bit
    // 1 blends the texels whose bit 15 is set, so 3 does both and 0 modulates by the colour.
    return {(0x64u + bits) << 24 | colour, Pos(x, y), static_cast<uint32_t>(u | v << 8 | clut << 16),
            static_cast<uint32_t>(w | h << 16)};
}

static std::vector<uint32_t> Concat(std::vector<uint32_t> a, const std::vector<uint32_t> &b)
{
    // The first list is a copy owned by this function, so it can grow without changing the
    // caller's words.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(RenderTest, FifteenBitSpriteCopiesTexels)
{
    std::vector<uint16_t> tex(16 * 4);
    // The largest value is 0x1234 + 63 * 0x111 = 0x5563, so no texel has bit 15 set and none is
    // zero, which would be skipped as transparent.
    for (size_t i = 0; i < tex.size(); i++) tex[i] = static_cast<uint16_t>(0x1234 + i * 0x111);
    Load(512, 256, 16, 4, tex);
    Dispatch(Concat({DrawMode(Page(512, 256, 2))}, Sprite(1, 0, 100, 10, 2, 1, 0, 8, 3)));
    std::vector<uint16_t> got = Read(100, 10, 8, 3);
    // The sprite starts at texel (2, 1), so its first pixel comes from tex[18]. Opaque drawing
    // sets bit 15 in video memory even where the texel had it clear.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(got[y * 8 + x], tex[(y + 1) * 16 + x + 2] | 0x8000) << x << "," << y;
}

TEST_F(RenderTest, FourAndEightBitTexelsGoThroughTheColourTable)
{
    std::vector<uint16_t> clut(256);
    // Bit 15 keeps every entry non-zero, and the step of 37 makes all entries differ, so a wrong
    // index shows up as a wrong colour.
    for (int i = 0; i < 256; i++) clut[i] = static_cast<uint16_t>(0x8000 | (i * 37 + 1));
    Load(0, 480, 256, 1, clut);
    // 4-bit: indices 0..15 along the row, four per word, lowest bits first.
    std::vector<uint16_t> four = {0x3210, 0x7654, 0xBA98, 0xFEDC};
    Load(640, 0, 4, 1, four);
    // 8-bit: indices 200, 201, ... two per word.
    std::vector<uint16_t> eight(8);
    // The left texel of each pair is the low byte. Word 7 holds 214 and 215, so the row runs
    // through 16 indices.
    for (int i = 0; i < 8; i++) eight[i] = static_cast<uint16_t>((200 + 2 * i) | (201 + 2 * i) << 8);
    Load(768, 0, 8, 1, eight);
    Dispatch(Concat(Concat({DrawMode(Page(640, 0, 0))}, Sprite(1, 0, 0, 100, 0, 0, ClutWord(0, 480), 16, 1)),
                    Concat({DrawMode(Page(768, 0, 1))}, Sprite(1, 0, 0, 101, 0, 0, ClutWord(0, 480), 16, 1))));
    std::vector<uint16_t> got = Read(0, 100, 16, 2);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(got[i], clut[i]) << "4-bit " << i;
        EXPECT_EQ(got[16 + i], clut[200 + i]) << "8-bit " << i;
    }
}

TEST_F(RenderTest, ColourTableReadsWrapToColumnZero)
{
    // The table starts at column 1008, so index 16 falls on column 1024 and must wrap to column 0
    // of the same row. Index 15 still reads column 1023.
    Load(0, 300, 1, 1, {0x801F});
    Load(1008, 300, 16, 1, std::vector<uint16_t>(16, 0x83E0));
    Load(0, 0, 1, 1, {0x0F10}); // 8-bit indices 16 and 15
    Dispatch(Concat({DrawMode(Page(0, 0, 1))}, Sprite(1, 0, 200, 200, 0, 0, ClutWord(1008, 300), 2, 1)));
    EXPECT_EQ(Read(200, 200, 2, 1), (std::vector<uint16_t>{0x801F, 0x83E0}));
}

TEST_F(RenderTest, TextureWindowRepeatsAndOffsetsTexels)
{
    std::vector<uint16_t> tex(32);
    for (int i = 0; i < 32; i++) tex[i] = static_cast<uint16_t>(0x8000 | (i + 1));
    Load(0, 0, 32, 1, tex);
    // Mask 3 clears u bits 3 and 4, offset 2 sets bit 4: every u lands in 16..23.
    Dispatch(Concat({DrawMode(Page(0, 0, 2)), 0xE2000000 | 3 | (2 << 10)}, Sprite(1, 0, 0, 50, 0, 0, 0, 32, 1)));
    std::vector<uint16_t> got = Read(0, 50, 32, 1);
    // For x = 10 the mask leaves 2 and the offset adds 16, so texel 18 is read, which is tex[16 +
    // (10 & 7)].
    for (int x = 0; x < 32; x++) EXPECT_EQ(got[x], tex[16 + (x & 7)]) << x;
}

TEST_F(RenderTest, ZeroTexelsAreTransparentAndMaskedBlackIsNot)
{
    Load(0, 0, 3, 1, {0x0000, 0x8000, 0x001F});
    // A non-zero background tells a skipped texel, which leaves 0x7C00, from one drawn as black.
    Load(10, 10, 3, 1, {0x7C00, 0x7C00, 0x7C00});
    Dispatch(Concat({DrawMode(Page(0, 0, 2))}, Sprite(1, 0, 10, 10, 0, 0, 0, 3, 1)));
    EXPECT_EQ(Read(10, 10, 3, 1), (std::vector<uint16_t>{0x7C00, 0x8000, 0x801F}));
}

TEST_F(RenderTest, ModulationAtEveryLevel)
{
    std::vector<uint16_t> tex(32);
    // Green runs against red and blue and is modulated by the neutral 0x80, so a mix-up between
    // channels can't pass.
    for (int n = 0; n < 32; n++) tex[n] = Pix(n, 31 - n, n, true);
    Load(0, 0, 32, 1, tex);
    struct {
        int level;
    } levels[] = {{0x80}, {0x40}, {0xFF}, {0x10}};
    for (auto l : levels) {
        Dispatch(Concat({DrawMode(Page(0, 0, 2))}, Sprite(0, Rgb(l.level, 0x80, l.level), 0, 100, 0, 0, 0, 32, 1)));
        std::vector<uint16_t> got = Read(0, 100, 32, 1);
        for (int n = 0; n < 32; n++) {
            // 0x80 is neutral and the product is rounded down, then clamped. At level 0xFF texel
            // 31 gives 31 * 255 >> 7 = 61, held at 31; at level 0x10 it gives 3.
            int m = std::min(31, n * l.level >> 7);
            EXPECT_EQ(got[n], Pix(m, 31 - n, m, true)) << "level " << l.level << " texel " << n;
        }
    }
}

// Source texels s on row s, destination d in column d: every pair of 5-bit values once.
struct BlendCase {
    int mode;
    int (*expected)(int s, int d);
    // Largest difference allowed per channel, in 5-bit levels. Only the averaging mode gets any
    // slack.
    int tolerance;
};

static int Half(int s, int d)
{
    return (s + d) >> 1;
}
static int Add(int s, int d)
{
    return std::min(31, s + d);
}
static int Sub(int s, int d)
{
    return std::max(0, d - s);
}
static int Quarter(int s, int d)
{
    // The quarter is truncated before the addition, so s = 7 adds 1 and s = 3 adds nothing.
    return std::min(31, d + (s >> 2));
}

static const BlendCase k_blends[] = {{0, Half, 1}, {1, Add, 0}, {2, Sub, 0}, {3, Quarter, 0}};

static void LoadBlendSquare(std::vector<uint16_t> &dst)
{
    // Only fills the vector; the caller still has to load it. Blue runs opposite to red and green,
    // so one square tests each s against both d and 31 - d.
    dst.resize(32 * 32);
    for (int s = 0; s < 32; s++)
        for (int d = 0; d < 32; d++) dst[s * 32 + d] = Pix(d, d, 31 - d);
}

TEST_F(RenderTest, SemiTransparentTexelsBlendInEachMode)
{
    std::vector<uint16_t> tex(32 * 32), dst;
    for (int s = 0; s < 32; s++)
        for (int d = 0; d < 32; d++) tex[s * 32 + d] = Pix(s, s, s, true);
    LoadBlendSquare(dst);
    Load(0, 256, 32, 32, tex);
    for (const BlendCase &c : k_blends) {
        // Blending overwrites the destination, so each mode needs a fresh copy. The source page
        // lies from row 256 down and is left alone.
        Load(100, 100, 32, 32, dst);
        Dispatch(Concat({DrawMode(Page(0, 256, 2, c.mode))}, Sprite(3, 0, 100, 100, 0, 0, 0, 32, 32)));
        std::vector<uint16_t> got = Read(100, 100, 32, 32);
        for (int s = 0; s < 32; s++)
            for (int d = 0; d < 32; d++) {
                uint16_t p = got[s * 32 + d];
                ASSERT_NEAR(p & 31, c.expected(s, d), c.tolerance) << "mode " << c.mode << " s " << s << " d " << d;
                ASSERT_NEAR((p >> 10) & 31, c.expected(s, 31 - d), c.tolerance) << "mode " << c.mode;
                if (c.mode != 0) {
                    // The destination was loaded with bit 15 clear, and it must stay clear
                    // although every texel has the bit set.
                    ASSERT_EQ(p & 0x8000, 0) << "mode " << c.mode << " keeps the destination's mask";
                }
            }
    }
}

TEST_F(RenderTest, SemiTransparentFlatRectanglesBlendInEachMode)
{
    std::vector<uint16_t> dst(32);
    for (int d = 0; d < 32; d++) dst[d] = Pix(d, d, d);
    for (const BlendCase &c : k_blends) {
        for (int s : {0, 7, 16, 31}) {
            Load(0, 0, 32, 1, dst);
            // Shifting by 3 turns a 5-bit level into the command's 8-bit one, so 31 becomes 248.
            // The depth passed to Page has no effect on a flat rectangle.
            Dispatch({DrawMode(Page(0, 0, 0, c.mode)), 0x62000000 | Rgb(s << 3, s << 3, s << 3), Pos(0, 0),
                      (1u << 16) | 32});
            std::vector<uint16_t> got = Read(0, 0, 32, 1);
            for (int d = 0; d < 32; d++)
                ASSERT_NEAR(got[d] & 31, c.expected(s, d), c.tolerance)
                    << "mode " << c.mode << " s " << s << " d " << d;
        }
    }
}

TEST_F(RenderTest, ModeTwoSubtractsSemiTexelsAndDrawsOpaqueOnes)
{
    Load(0, 0, 2, 2, {Pix(4, 4, 4, true), Pix(3, 5, 7), Pix(4, 4, 4, true), Pix(3, 5, 7)});
    Load(50, 50, 2, 2, std::vector<uint16_t>(4, Pix(20, 20, 20)));
    // Two overlapping sprites: the second subtracts from what the first left.
    Dispatch(Concat(Concat({DrawMode(Page(0, 0, 2, 2))}, Sprite(3, 0, 50, 50, 0, 0, 0, 2, 2)),
                    Sprite(3, 0, 50, 51, 0, 0, 0, 2, 1)));
    // The lower left pixel is hit twice, 20 - 4 - 4 = 12, and the upper left once. The opaque
    // texels replace what is there and set bit 15.
    EXPECT_EQ(Read(50, 50, 2, 2),
              (std::vector<uint16_t>{Pix(16, 16, 16), Pix(3, 5, 7, true), Pix(12, 12, 12), Pix(3, 5, 7, true)}));
}

TEST_F(RenderTest, TextureSeesWhatTheSameBatchDrew)
{
    // The sprite's page is the very place the red rectangle is drawn, so the rectangle must reach
    // video memory before the sprite samples it.
    std::vector<uint32_t> words = {0xE1000000 | Page(512, 0, 2), 0x600000FF, Pos(512, 0), (4u << 16) | 4};
    words = Concat(words, Sprite(1, 0, 0, 100, 0, 0, 0, 4, 4));
    Dispatch(words);
    for (uint16_t p : Read(0, 100, 4, 4)) EXPECT_EQ(p, 0x801F);
}

TEST_F(RenderTest, FeedbackFlushesOnlyWhenSomethingIsStaged)
{
    std::vector<uint64_t> sprite = {0x65000000, Pos(0, 300), 0, (1u << 16) | 1};
    Draw_SetDrawMode(Page(0, 0, 2));
    // With nothing staged there is nothing the sprite could miss, so its four vertices just go in.
    Draw_PushPrim(sprite.data(), 4);
    EXPECT_EQ(Staging.vertexCount, 4);
    Draw_PushPrim(sprite.data(), 4);
    EXPECT_EQ(Staging.vertexCount, 4); // the page lies in the drawing area: flushed first
    // Elements 0 and 2 are the area's left edge and width. The 15-bit page covers columns 0 to
    // 255, so it no longer meets the area and the next sprite joins the batch.
    Draw.drawingArea[0] = 512;
    Draw.drawingArea[2] = 512;
    Draw_PushPrim(sprite.data(), 4);
    EXPECT_EQ(Staging.vertexCount, 8);
    // A 4-bit page outside the area whose colour table is inside it.
    std::vector<uint64_t> quad = {0x2D000000, Pos(0, 0), (uint64_t)ClutWord(512, 0) << 16, Pos(1, 0), 0, Pos(0, 1), 0,
                                  Pos(1, 1),  0};
    Draw_PushPrim(quad.data(), 9);
    EXPECT_EQ(Staging.vertexCount, 4);
    Draw_FlushBuffer();
}

TEST_F(RenderTest, FullStagingFlushesBeforeTheNextPrimitive)
{
    std::vector<uint64_t> tile = {0x68000000, Pos(0, 0)};
    std::vector<uint64_t> line = {0x4C000000, Pos(0, 0), Pos(1, 0), Pos(2, 0), Pos(3, 0), 0};
    while (Staging.vertexCount < 4092) Draw_PushPrim(tile.data(), 2);
    // At 4092 vertices the next tile triggers a flush first, so only its own four remain.
    Draw_PushPrim(tile.data(), 2);
    EXPECT_EQ(Staging.vertexCount, 4);
    while (Staging.vertexCount < 4088) Draw_PushPrim(tile.data(), 2);
    // Four points make three segments of four vertices each. Those 12 don't fit behind 4088, and
    // the polyline must not be split or cut short.
    Draw_PushPrim(line.data(), 6);
    EXPECT_EQ(Staging.vertexCount, 12);
    Draw_FlushBuffer();
    // Black drawn by the line carries bit 15, so 0x8000 proves that the last point was covered.
    EXPECT_EQ(Pixel(3, 0), 0x8000);
}
