// Staging, conversions, drawing registers and draw plans, all on the CPU: no device is
// created, so a flush finds no resources and leaves the staging area as it is.
#include "platform/sdl3_gpu_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Feeds command packets and register calls to the renderer and compares the vertices, indices and
// state they leave behind. Push passes a packet to Draw_PushPrim, which appends to the global
// Staging, and V, Indices and Corners read the outcome back from there. Draw, Staging and Renderer
// are globals shared between tests, so SetUp resets what these tests depend on, and a test that
// wants its next primitive at vertex 0 calls ResetStaging itself. The tests without this fixture
// build their own input for the pixel conversions, for PlanDraws and for TrianglePlaneOf.
class Staged : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Draw = DrawState{};
        ResetStaging();
        // A rectangle of no size means nothing is dirty, so the first one marked is taken as it is
        // and not merged with the origin.
        Renderer.dirty[0] = Renderer.dirty[1] = Renderer.dirty[2] = Renderer.dirty[3] = 0;
    }
    int Push(std::vector<uint32_t> words)
    {
        // Draw_PushPrim takes one command word per 64-bit slot, so the words are widened first.
        // Its result is the number of slots used up.
        std::vector<uint64_t> slots(words.begin(), words.end());
        return Draw_PushPrim(slots.data(), static_cast<int>(slots.size()));
    }
    static const RendererVertex &V(int i)
    {
        // Refers to the staging array itself, so after a reset and a new push the same index shows
        // the new vertex.
        return Staging.vertices[i];
    }
    static std::vector<int> Indices()
    {
        return std::vector<int>(Staging.indices, Staging.indices + Staging.indexCount);
    }
    static std::vector<std::pair<int, int>> Corners()
    {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < Staging.vertexCount; i++) out.push_back({V(i).x, V(i).y});
        return out;
    }
};

static uint32_t Pos(int x, int y)
{
    // The mask stops the sign bits of a negative x from spilling into y's half of the word.
    return static_cast<uint32_t>((x & 0xFFFF) | (y << 16));
}

TEST(VramConversion, EveryPixelSurvivesUploadAndReadBack)
{
    // The counter is an int because a 16-bit one would wrap at 65535 and the loop would never end.
    for (int p = 0; p < 65536; p++) {
        uint8_t t[4];
        PixelToTexel(static_cast<uint16_t>(p), t);
        ASSERT_EQ(TexelToPixel(t), p);
    }
}

TEST(VramConversion, KnownTexels)
{
    uint8_t t[4];
    PixelToTexel(0x8000, t);
    EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{0, 0, 0, 255}));
    PixelToTexel(0x7FFF, t);
    EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{255, 255, 255, 0}));
    // 16 expands to 132, which is 16 << 3 | 16 >> 2. In the same way 31 reaches the full 255.
    EXPECT_EQ(Expand5(16), 132);
    // Bytes that no 5-bit level expands to are still accepted: 132 gives 16 and 8 gives 1, hence
    // 16 | 1 << 5 = 0x0030. A last byte of 127 is too low to set bit 15.
    const uint8_t odd[4] = {132, 8, 0, 127};
    EXPECT_EQ(TexelToPixel(odd), 0x0030);
    FillColourToTexel(0xFF, 0x80, 0x07, t);
    EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{255, 132, 0, 0}));
}

TEST_F(Staged, TextureWindowBytes)
{
    Draw_SetTextureWindow(31, 0, 31, 5);
    EXPECT_EQ(Draw.textureWindow, 0x00F8FF07u); // and-x 0x07, and-y 0xFF, or-x 0xF8, or-y 0
    // Mask and offset count in steps of 8 texels, and offset bits outside the mask are dropped. In
    // x, mask 2 clears bit 4, giving 0xEF, and offset 3 & 2 sets it, giving 0x10. In y, mask 4
    // gives 0xDF and offset 7 & 4 gives 0x20.
    Draw_SetTextureWindow(2, 4, 3, 7);
    EXPECT_EQ(Draw.textureWindow, (0xEFu) | (0xDFu << 8) | (0x10u << 16) | (0x20u << 24));
}

TEST_F(Staged, DrawModeKeepsNineBitsAndDither)
{
    // Every bit is set except bit 9, the dither bit, so bits above the ninth must vanish from the
    // mode without switching dither on.
    Draw_SetDrawMode(0xFFFFFDFF);
    EXPECT_EQ(Draw.drawMode, 0x1FF);
    EXPECT_EQ(Draw.dither, 0);
    Draw_SetDrawMode(0x200);
    EXPECT_EQ(Draw.drawMode, 0);
    EXPECT_EQ(Draw.dither, 1);
}

TEST_F(Staged, OffsetTakesTheRemainderWithTheDividendsSign)
{
    struct {
        int x, y, ox, oy;
    } cases[] = {{-1024, 600, 0, 88}, {-1, -600, -1, -88}, {1023, 511, 1023, 511}, {-1023, -512, -1023, 0}};
    for (auto c : cases) {
        Draw_SetOffset(c.x, c.y);
        EXPECT_EQ(Draw.offset[0], c.ox) << c.x;
        EXPECT_EQ(Draw.offset[1], c.oy) << c.y;
    }
}

TEST_F(Staged, AreaEndIsStoredButWithoutAPlatformLeavesTheArea)
{
    Draw_SetAreaStart(10, 20);
    Draw_SetAreaEnd(100, 200);
    EXPECT_EQ(Draw.areaEnd[0], 100);
    EXPECT_EQ(Draw.areaEnd[1], 200);
    // The width is still the starting 1024, not one worked out from columns 10 and 100.
    EXPECT_EQ(Draw.drawingArea[2], 1024);
}

TEST_F(Staged, DitherAndScaleSetters)
{
    EXPECT_EQ(Draw_SetDitherDisabled(2), -1);
    EXPECT_EQ(Draw_SetDitherDisabled(1), 0);
    EXPECT_EQ(Draw_GetDitherDisabled(), 1);
    // A zero factor is refused with -1; the valid pair after it is stored as given.
    EXPECT_EQ(Draw_SetHorizontalScale(0, 1), -1);
    EXPECT_EQ(Draw_SetHorizontalScale(2, 3), 0);
    EXPECT_EQ(Draw.horizontalFactor[0], 2);
    EXPECT_EQ(Draw.horizontalFactor[1], 3);
}

TEST_F(Staged, DirtyRectangleIsClippedAndMerged)
{
    MarkVramDirty(1000, 500, 100, 100);
    // Only 24 columns and 12 rows are left between (1000, 500) and the far corner of video memory.
    EXPECT_EQ(std::vector<int>(Renderer.dirty, Renderer.dirty + 4), (std::vector<int>{1000, 500, 24, 12}));
    MarkVramDirty(10, 20, 0, 5);
    // This rectangle ends at -10 in both directions, so nothing of it is left after clipping. Like
    // the empty one before it, it must not stretch the dirty area.
    MarkVramDirty(-50, -50, 40, 40);
    EXPECT_EQ(std::vector<int>(Renderer.dirty, Renderer.dirty + 4), (std::vector<int>{1000, 500, 24, 12}));
    MarkVramDirty(0, 0, 10, 10);
    // One rectangle has to cover both marks, and since they lie in opposite corners it grows to
    // all of video memory.
    EXPECT_EQ(std::vector<int>(Renderer.dirty, Renderer.dirty + 4), (std::vector<int>{0, 0, 1024, 512}));
}

TEST_F(Staged, SlotCountsByCommand)
{
    // Counts include the command word, which also carries the first colour. 0x3C needs 1 + 4
    // positions + 4 texel words + 3 more colours = 12. Polylines are counted for the fixed number
    // of points plus an end word, so 0x58 needs 1 + 3 + 2 + 1 = 7.
    struct {
        int command, slots;
    } cases[] = {{0x20, 4}, {0x24, 7}, {0x30, 6}, {0x34, 9}, {0x28, 5}, {0x2C, 9}, {0x38, 8}, {0x3C, 12},
                 {0x60, 3}, {0x64, 4}, {0x68, 2}, {0x70, 2}, {0x78, 2}, {0x6C, 3}, {0x74, 3}, {0x7C, 3},
                 {0x40, 3}, {0x50, 4}, {0x48, 5}, {0x58, 7}, {0x4C, 6}, {0x5C, 9}};
    for (auto c : cases) EXPECT_EQ(PrimitiveSlots(static_cast<uint8_t>(c.command)), c.slots) << std::hex << c.command;
}

TEST_F(Staged, FlatTriangle)
{
    Draw_SetDrawMode(0x25);
    EXPECT_EQ(Push({0x20102030, Pos(0, 0), Pos(10, 0), Pos(0, 10)}), 4);
    ASSERT_EQ(Staging.vertexCount, 3);
    EXPECT_EQ(Indices(), (std::vector<int>{0, 1, 2}));
    for (int i = 0; i < 3; i++) {
        // The low bits come from the draw mode. 0x8000 marks an untextured vertex, and 0x2000
        // appears on polygons but not on rectangles or lines.
        EXPECT_EQ(V(i).flags, 0x25 | 0x8000 | 0x2000);
        EXPECT_EQ(V(i).clut, 0xFFFF);
        EXPECT_EQ(V(i).a, 0xFF);
        // Red is the lowest byte of the colour word and blue the third, so 0x102030 gives red
        // 0x30.
        EXPECT_EQ(V(i).r, 0x30);
        EXPECT_EQ(V(i).b, 0x10);
    }
    EXPECT_EQ(Corners(), (std::vector<std::pair<int, int>>{{0, 0}, {10, 0}, {0, 10}}));
    EXPECT_EQ(Staging.textured, 0);
}

TEST_F(Staged, PositionsAreElevenBitSigned)
{
    // Only the low 11 bits of each half count. 0xFC00 keeps 0x400, which is -1024, 0xF800 keeps 0,
    // and 0x07FF is -1.
    Push({0x20000000, 0xF800FC00u | 1024, 0x07FF07FFu, 0xF8000000u | (2047u << 16)});
    EXPECT_EQ(Corners(), (std::vector<std::pair<int, int>>{{-1024, 0}, {-1, -1}, {0, -1}}));
}

TEST_F(Staged, RawTexturedQuadIsUnmodulatedAndUndithered)
{
    // Dither is switched on so that its absence from the flags below shows that raw texels
    // suppress it.
    Draw_SetDrawMode(0x200);
    uint16_t page = 0x0085; // 8-bit, x 320
    // The colour table comes from the first corner's texel word and the page from the second
    // corner's. The page word overrides the draw mode set above.
    EXPECT_EQ(Push({0x2D123456, Pos(0, 0), 0x12340000u | 0x0201, Pos(8, 0), (uint32_t)page << 16, Pos(0, 8), 0,
                    Pos(8, 8), 0}),
              9);
    ASSERT_EQ(Staging.vertexCount, 4);
    EXPECT_EQ(Indices(), (std::vector<int>{0, 1, 2, 1, 3, 2}));
    for (int i = 0; i < 4; i++) {
        // The packet's colour 0x123456 is ignored, and 0x80 in each channel stands in because it
        // leaves texels unchanged when modulated.
        EXPECT_EQ(std::vector<int>({V(i).r, V(i).g, V(i).b, V(i).a}), (std::vector<int>{0x80, 0x80, 0x80, 0xFF}));
        EXPECT_EQ(V(i).flags, page | 0x2000);
        EXPECT_EQ(V(i).clut, 0x1234);
    }
    EXPECT_EQ(V(0).u, 1);
    EXPECT_EQ(V(0).v, 2);
    EXPECT_EQ(Staging.textured, 1);
}

TEST_F(Staged, PageWordBitsAboveTwelveNeverBecomeVertexFlags)
{
    // The page word 0xE005 has the bits that mean untextured, dithered and polygon in a vertex.
    // Copied as it is, it would turn this textured triangle into an untextured one; the 0x2000
    // expected below is set because it is a polygon.
    Push({0x24000000, Pos(0, 0), 0, Pos(8, 0), 0xE0050000u, Pos(0, 8), 0});
    EXPECT_EQ(V(0).flags, 0x0005 | 0x2000);
}

TEST_F(Staged, GouraudPolygonsTakeEachCornersColourAndDither)
{
    Draw_SetDrawMode(0x200);
    Push({0x32000010, Pos(0, 0), 0x00000020, Pos(10, 0), 0x00300000, Pos(0, 10)});
    EXPECT_EQ(V(0).r, 0x10);
    EXPECT_EQ(V(1).r, 0x20);
    EXPECT_EQ(V(2).b, 0x30);
    // Command 0x32 has the semi-transparency bit set, which gives an alpha of 0x80 in place of the
    // 0xFF of opaque primitives.
    EXPECT_EQ(V(2).a, 0x80);
    EXPECT_EQ(V(0).flags & 0x4000, 0x4000);
    ResetStaging();
    Push({0x20000010, Pos(0, 0), Pos(10, 0), Pos(0, 10)}); // flat and untextured: no dither
    EXPECT_EQ(V(0).flags & 0x4000, 0);
}

TEST_F(Staged, SpriteTexelCoordinatesRunPastTheByte)
{
    Draw_SetDrawMode(0x0A);
    EXPECT_EQ(Push({0x64808080, Pos(100, 50), 0x7FC000C8u, (10u << 16) | 100}), 4);
    EXPECT_EQ(Corners(), (std::vector<std::pair<int, int>>{{100, 50}, {200, 50}, {100, 60}, {200, 60}}));
    EXPECT_EQ(V(0).u, 200);
    // 200 + 100 passes 255 and must be kept as 300. Cut to a byte, it would be 44 and the texels
    // would run backwards across the sprite.
    EXPECT_EQ(V(1).u, 300);
    EXPECT_EQ(V(3).v, 10);
    // A sprite has no page word of its own, so its page is the one from the draw mode.
    EXPECT_EQ(V(0).flags, 0x0A);
    EXPECT_EQ(V(0).clut, 0x7FC0);
}

TEST_F(Staged, FixedRectangleSizes)
{
    struct {
        uint32_t command;
        int size;
    } cases[] = {{0x68, 1}, {0x70, 8}, {0x78, 16}};
    for (auto c : cases) {
        ResetStaging();
        Push({c.command << 24, Pos(5, 6)});
        // Vertex 3 is the corner opposite the position, so it alone shows both width and height.
        EXPECT_EQ(V(3).x, 5 + c.size);
        EXPECT_EQ(V(3).y, 6 + c.size);
        EXPECT_EQ(V(3).flags, 0x8000);
    }
}

TEST_F(Staged, LinesCoverBothEndPointsEitherWay)
{
    using C = std::vector<std::pair<int, int>>;
    // A line becomes a quad one pixel thick, with its larger end moved out by one so that both end
    // points are drawn. (0,0) to (3,0) spans x 0 to 4, four pixels, and the reversed line covers
    // the same four. A line from a point to itself gives a single pixel.
    struct {
        int x0, y0, x1, y1;
        C corners;
    } cases[] = {
        {0, 0, 3, 0, {{0, 0}, {4, 0}, {4, 1}, {0, 1}}}, {0, 0, 0, 3, {{0, 0}, {0, 4}, {1, 4}, {1, 0}}},
        {3, 0, 0, 0, {{4, 0}, {0, 0}, {0, 1}, {4, 1}}}, {0, 3, 0, 0, {{0, 4}, {0, 0}, {1, 0}, {1, 4}}},
        {5, 5, 5, 5, {{5, 5}, {6, 5}, {6, 6}, {5, 6}}},
    };
    for (auto &c : cases) {
        ResetStaging();
        EXPECT_EQ(Push({0x40FFFFFF, Pos(c.x0, c.y0), Pos(c.x1, c.y1)}), 3);
        EXPECT_EQ(Corners(), c.corners) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        // Line corners go round the quad, so the split differs from the 0, 1, 2, 1, 3, 2 of a
        // four-corner polygon.
        EXPECT_EQ(Indices(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    }
}

TEST_F(Staged, GouraudPolylineColoursAndSkippedEndWord)
{
    Draw_SetDrawMode(0x200);
    EXPECT_EQ(Push({0x5C000001, Pos(0, 0), 0x02, Pos(4, 0), 0x03, Pos(4, 4), 0x04, Pos(0, 4), 0x55555555}), 9);
    ASSERT_EQ(Staging.vertexCount, 12);
    // Corners 0 and 3 belong to a segment's start and 1 and 2 to its end, so the colour changes
    // along the line and not across it.
    EXPECT_EQ(std::vector<int>({V(0).r, V(1).r, V(2).r, V(3).r}), (std::vector<int>{1, 2, 2, 1}));
    EXPECT_EQ(std::vector<int>({V(8).r, V(9).r}), (std::vector<int>{3, 4}));
    EXPECT_EQ(V(0).flags, 0x8000 | 0x4000);
    // The last word is skipped whatever it holds: this value and the 0x55555555 above are both
    // counted and neither is checked.
    EXPECT_EQ(Push({0x48000000, Pos(0, 0), Pos(1, 0), Pos(2, 0), 0x12345678}), 5);
}

TEST_F(Staged, UnknownCodesAndShortPackets)
{
    testing::internal::CaptureStderr();
    uint64_t word = 0x1F000000;
    // An unknown code uses up one slot whatever length is given, so a caller can go on with the
    // next word. Nothing beyond that slot is read, which is why a single word is enough here.
    EXPECT_EQ(Draw_PushPrim(&word, 5), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("code 1F not supported"), std::string::npos);
    // A flat triangle needs four slots. With only two, both are used up and nothing is staged, so
    // no vertex is built from words that aren't there.
    uint64_t cut[2] = {0x20000000, 0};
    EXPECT_EQ(Draw_PushPrim(cut, 2), 2);
    EXPECT_EQ(Staging.vertexCount, 0);
}

TEST_F(Staged, FullStagingDropsRatherThanOverruns)
{
    while (Staging.vertexCount + 4 <= STAGING_VERTICES) Push({0x68000000, Pos(0, 0)});
    // With no device the flush can't empty the array, so it fills to the very last vertex.
    ASSERT_EQ(Staging.vertexCount, STAGING_VERTICES);
    // A dropped primitive still reports its full length, which keeps the caller in step with the
    // packet. It must not touch the counts or the textured mark either.
    EXPECT_EQ(Push({0x2C000000, Pos(0, 0), 0, Pos(1, 0), 0, Pos(0, 1), 0, Pos(1, 1), 0}), 9);
    EXPECT_EQ(Push({0x4C000000, Pos(0, 0), Pos(1, 0), Pos(2, 0), Pos(3, 0), 0}), 6);
    EXPECT_EQ(Staging.vertexCount, STAGING_VERTICES);
    EXPECT_EQ(Staging.indexCount, STAGING_VERTICES / 4 * 6);
    EXPECT_EQ(Staging.textured, 0);
}

// A plan for a list of triangles given as (alpha, flags) per triangle; each gets its own
// vertices unless `shared` joins it to the one before (as the halves of a quad are).
struct Tri {
    uint8_t a;
    // Uses the bits of a vertex's flags, with the semi-transparency mode in bits 5-6 and 0x8000
    // for untextured.
    uint16_t flags;
    bool shared;
};

// Returns one pair per draw call, the pipeline and the number of triangles, in the order in which
// they would be drawn.
static std::vector<std::pair<int, int>> Plan(std::vector<Tri> tris)
{
    std::vector<RendererVertex> v;
    std::vector<uint16_t> idx;
    for (const Tri &t : tris) {
        int base = static_cast<int>(v.size());
        RendererVertex corner = {};
        corner.a = t.a;
        corner.flags = t.flags;
        if (t.shared) {
            // Joins the last two vertices to one new one. The first triangle of a list can't be
            // shared, as there would be no vertices to go back to.
            idx.insert(idx.end(), {uint16_t(base - 2), uint16_t(base - 1), uint16_t(base)});
            v.push_back(corner);
        } else {
            idx.insert(idx.end(), {uint16_t(base), uint16_t(base + 1), uint16_t(base + 2)});
            v.insert(v.end(), {corner, corner, corner});
        }
    }
    DrawCall calls[32];
    int n = PlanDraws(v.data(), idx.data(), static_cast<int>(idx.size()), calls, 32);
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < n; k++) out.push_back({calls[k].pipeline, calls[k].indexCount / 3});
    return out;
}

TEST(DrawPlan, RunsSplitOnSubtractiveSemiTransparency)
{
    // The modes sit in bits 5-6, as in the draw mode word: 2 << 5 is 0x40.
    const uint16_t untextured = 0x8000, mode2 = 0x40, mode1 = 0x20, mode3 = 0x60;
    using P = std::vector<std::pair<int, int>>;
    // Neighbours that need the same pipeline share a call, but a run is never moved past another,
    // since blending depends on what is already there.
    EXPECT_EQ(Plan({{0xFF, untextured, false},
                    {0x80, untextured | mode2, false},
                    {0x80, untextured | mode2, false},
                    {0xFF, untextured, false}}),
              (P{{PIPE_STANDARD, 1}, {PIPE_SUBTRACT, 2}, {PIPE_STANDARD, 1}}));
    // Two textured mode-2 sprites: each quad subtracts, then draws its opaque texels.
    EXPECT_EQ(Plan({{0x80, mode2, false}, {0x80, mode2, true}, {0x80, mode2, false}, {0x80, mode2, true}}),
              (P{{PIPE_SUBTRACT, 2}, {PIPE_OPAQUE_TEXEL, 2}, {PIPE_SUBTRACT, 2}, {PIPE_OPAQUE_TEXEL, 2}}));
    // Only mode 2 needs a pipeline of its own. Modes 1 and 3 stay in the standard one, and an
    // alpha of 0xFF makes a triangle opaque, so its mode 2 bits don't count.
    EXPECT_EQ(Plan({{0x80, mode1, false}, {0x80, mode3, true}, {0x80, 0x00, false}, {0xFF, mode2, false}}),
              (P{{PIPE_STANDARD, 4}}));
    // The textured triangle can't join the untextured one before it, although both subtract,
    // because its opaque texels need a second pass before the next triangle.
    EXPECT_EQ(Plan({{0x80, mode2 | untextured, false}, {0x80, mode2, false}, {0x80, mode2 | untextured, false}}),
              (P{{PIPE_SUBTRACT, 1}, {PIPE_SUBTRACT, 1}, {PIPE_OPAQUE_TEXEL, 1}, {PIPE_SUBTRACT, 1}}));
    EXPECT_EQ(Plan({}), P{});
}

namespace {

RendererVertex Corner(int x, int y, int u, int v, int r = 0, int g = 0, int b = 0)
{
    RendererVertex c = {};
    c.x = static_cast<int16_t>(x);
    c.y = static_cast<int16_t>(y);
    // The cast keeps the low 16 bits, so a coordinate that has run below zero is written as 65533
    // for -3.
    c.u = static_cast<uint16_t>(u);
    c.v = static_cast<uint16_t>(v);
    c.r = static_cast<uint8_t>(r);
    c.g = static_cast<uint8_t>(g);
    c.b = static_cast<uint8_t>(b);
    return c;
}

std::vector<int> Terms(const TrianglePlane &p)
{
    // The order is the change of u per step in x and in y, then the same for v, all over the
    // denominator.
    return {p.du[0], p.du[1], p.dv[0], p.dv[1], p.denominator};
}

std::vector<int> ColourTerms(const TrianglePlane &p)
{
    return {p.dr[0], p.dr[1], p.dg[0], p.dg[1], p.db[0], p.db[1], p.denominator};
}

} // namespace

TEST(TexelPlane, ReducedWithAPositiveDenominator)
{
    // In the slanted case the denominator is 7 * 9 - 1 * 2 = 61 and u changes by (5 * 9 - 0 * 2) /
    // 61 = 45/61 per column. In the mirrored one u goes from 2 to 65533, which has to count as -5
    // to match the 5 columns leftwards and give a slope of 1.
    struct {
        const char *what;
        RendererVertex a, b, c;
        std::vector<int> terms;
    } cases[] = {
        {"sprite half", Corner(10, 20, 0, 0), Corner(42, 20, 32, 0), Corner(10, 36, 0, 16), {1, 0, 0, 1, 1}},
        {"its other half", Corner(42, 20, 32, 0), Corner(42, 36, 32, 16), Corner(10, 36, 0, 16), {1, 0, 0, 1, 1}},
        {"widest sprite", Corner(0, 0, 5, 0), Corner(32767, 0, 32772, 0), Corner(0, 511, 5, 511), {1, 0, 0, 1, 1}},
        {"mirrored sprite, u past 16 bits",
         Corner(20, 0, 2, 0),
         Corner(15, 0, 65533, 0),
         Corner(20, 3, 2, 3),
         {1, 0, 0, 1, 1}},
        {"other winding", Corner(0, 0, 0, 0), Corner(0, 8, 0, 8), Corner(8, 0, 8, 0), {1, 0, 0, 1, 1}},
        {"u = x + y", Corner(0, 0, 3, 0), Corner(9, 0, 12, 0), Corner(0, 9, 12, 9), {1, 1, 0, 1, 1}},
        {"halves", Corner(0, 0, 0, 0), Corner(64, 0, 32, 0), Corner(0, 64, 0, 32), {1, 0, 0, 1, 2}},
        {"slanted", Corner(0, 0, 0, 0), Corner(7, 2, 5, 1), Corner(1, 9, 0, 6), {45, -5, -3, 41, 61}},
        {"no area", Corner(0, 0, 0, 0), Corner(4, 4, 9, 9), Corner(8, 8, 3, 3), {0, 0, 0, 0, 0}},
        {"corners 2047 apart",
         Corner(-1024, -1024, 0, 0),
         Corner(1023, -1024, 255, 0),
         Corner(-1024, 1023, 0, 255),
         {255, 0, 0, 255, 2047}},
        {"terms past 32 bits",
         Corner(-32768, -32768, 0, 0),
         Corner(32767, -32768, 1, 0),
         Corner(-32768, 32766, 0, 1),
         {0, 0, 0, 0, 1}},
    };
    // A denominator of 0 marks a triangle without area. In the last case the terms need 65535 *
    // 65534 as denominator, which no signed 32-bit int holds and which can't be reduced, so the
    // slopes fall back to 0 over 1.
    for (const auto &c : cases) EXPECT_EQ(Terms(TrianglePlaneOf(c.a, c.b, c.c)), c.terms) << c.what;
}

TEST(TrianglePlane, ColourTermsShareTheTexelDenominator)
{
    // All terms are reduced together, never texel and colour apart. In the texel-halving case u
    // alone would reduce to 1/2, but red rises by one level in 64 columns, so the denominator
    // stays 64 and u becomes 32/64.
    struct {
        const char *what;
        RendererVertex a, b, c;
        std::vector<int> texel, colour;
    } cases[] = {
        {"flat colour",
         Corner(0, 0, 0, 0, 9, 9, 9),
         Corner(8, 0, 8, 0, 9, 9, 9),
         Corner(0, 8, 0, 8, 9, 9, 9),
         {1, 0, 0, 1, 1},
         {0, 0, 0, 0, 0, 0, 1}},
        {"red across, blue down",
         Corner(0, 0, 0, 0, 0, 50, 0),
         Corner(8, 0, 0, 0, 16, 50, 0),
         Corner(0, 8, 0, 0, 0, 50, 24),
         {0, 0, 0, 0, 1},
         {2, 0, 0, 0, 0, 3, 1}},
        {"one level over a texel-halving triangle",
         Corner(0, 0, 0, 0, 7, 0, 0),
         Corner(64, 0, 32, 0, 8, 0, 0),
         Corner(0, 64, 0, 32, 7, 0, 0),
         {32, 0, 0, 32, 64},
         {1, 0, 0, 0, 0, 0, 64}},
        {"other winding",
         Corner(0, 0, 0, 0, 0, 0, 0),
         Corner(0, 8, 0, 0, 0, 16, 0),
         Corner(8, 0, 0, 0, 16, 0, 0),
         {0, 0, 0, 0, 1},
         {2, 0, 0, 2, 0, 0, 1}},
        {"sliver one pixel high, white above black",
         Corner(-1000, 0, 0, 0, 255, 255, 255),
         Corner(1000, 0, 0, 0, 255, 255, 255),
         Corner(0, 1, 0, 0, 0, 0, 0),
         {0, 0, 0, 0, 1},
         {0, -255, 0, -255, 0, -255, 1}},
        {"corners 2047 apart, levels 255 apart",
         Corner(-1024, -1024, 0, 0, 0, 255, 0),
         Corner(1023, -1024, 0, 0, 255, 0, 0),
         Corner(-1024, 1023, 0, 0, 0, 0, 255),
         {0, 0, 0, 0, 2047},
         {255, 0, -255, -255, 0, 255, 2047}},
    };
    for (const auto &c : cases) {
        TrianglePlane p = TrianglePlaneOf(c.a, c.b, c.c);
        EXPECT_EQ(Terms(p), c.texel) << c.what;
        // In the sliver case every channel drops from 255 to 0 within one row, so the slope is
        // -255 per row and 0 per column, however wide the triangle is.
        EXPECT_EQ(ColourTerms(p), c.colour) << c.what;
    }
}
