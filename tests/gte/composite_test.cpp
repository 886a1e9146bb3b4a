/*
 * Runs the library's combined projection, culling and lighting calls on up to four vertices and
 * three normals. A table pairs each call with a reference sequence, and one parameterised test
 * feeds both from a saved state, snapshots the registers after each and compares them along with
 * the outputs. The engine is global, so the state is reloaded between the two sides, and within a
 * reference the order of steps matters: lighting overwrites the vertex registers, and averaging
 * replaces MAC0 and FLAG. Tests with fixed triangles follow and pin down actual numbers for
 * rejected, accepted and overflowing input.
 */
#include "tests/gte/gte_fixture.h"

// Each composite is checked against the register-level operations it is made of,
// from the same random starting state: the final registers and every output must agree.

namespace {

// Marks an output nobody has written. An output that both sides leave alone compares equal, while
// one written by a single side shows up as a difference.
constexpr uint32_t kUnset = 0xDEADBEEF;

// Holds the union of the composites' outputs. A case fills just the ones its call produces and the
// rest keep the marker, so the defaulted comparison also catches unexpected writes.
struct Outputs {
    uint32_t sxy[4] = {kUnset, kUnset, kUnset, kUnset};
    uint32_t rgb[3] = {kUnset, kUnset, kUnset};
    uint32_t flag = kUnset;
    int32_t p = (int32_t)kUnset, otz = (int32_t)kUnset, nclip = (int32_t)kUnset, result = (int32_t)kUnset;
    bool operator==(const Outputs &) const = default;
};

struct Inputs {
    ShortVector vert[4], norm[3];
    ColourVector colour;
};

ShortVector RandomVector(std::mt19937 &rng, int range)
{
    // Draws from -range to range inclusive: range 300 gives 601 values, shifted down by 300. With
    // range 32767 the value -32768 does not occur.
    auto c = [&] { return (int16_t)((int)(rng() % (2 * range + 1)) - range); };
    // Brace initialisation evaluates left to right, so the draws come in a fixed order. The pad
    // gets random bits so that copying or skipping it shows in the snapshots.
    return ShortVector{c(), c(), c(), (int16_t)rng()};
}

// Half the runs start from believable scenes (points in front of the eye), half from
// random bytes in every register.
GeometryState StartState(std::mt19937 &rng, bool scene)
{
    if (!scene) return RandomState(rng);
    ResetEngine();
    ShortVector angles = RandomVector(rng, 2048);
    TransformMatrix m;
    // One set of angles feeds two rotation orders, which gives the light matrices different
    // contents from the rotation matrix in general.
    MatrixFromAnglesXYZ(&angles, &m);
    SetRotationMatrix(&m);
    SetTranslation((int)(rng() % 1000) - 500, (int)(rng() % 1000) - 500, 300 + (int)(rng() % 5000));
    SetScreenDistance(200 + (int)(rng() % 800));
    SetGeometryOffset(160, 120);
    MatrixFromAnglesYXZ(&angles, &m);
    SetLightMatrix(&m);
    SetLightColourMatrix(&m);
    SetFarColour(rng() % 256, rng() % 256, rng() % 256);
    SetAmbientColour(rng() % 64, rng() % 64, rng() % 64);
    SetFogNear(500 + (int)(rng() % 1000), 1000);
    // The scene is returned as a snapshot because it must be loaded twice, once for each side.
    return SaveState();
}

Inputs RandomInputs(std::mt19937 &rng, bool scene)
{
    Inputs in;
    // Scene vertices stay within 300 of the origin. The other runs use nearly the full 16-bit
    // range, which can drive sums into overflow and results into their clamps.
    for (ShortVector &v : in.vert) v = RandomVector(rng, scene ? 300 : 32767);
    for (ShortVector &n : in.norm) n = RandomVector(rng, 4096);
    in.colour = ColourVector{(uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng()};
    return in;
}

// The pad rides along only with a whole-vector copy, which no register-level load does.
void LoadWholeVertex(int index, const ShortVector &v)
{
    // Patches the eight bytes of one vertex slot in a snapshot and loads it back, leaving the
    // other registers as they were. The index must be 0 to 2, since the bytes after the third
    // vertex belong to other registers.
    GeometryState s = SaveState();
    std::memcpy(s.data() + AT_V0 + 8 * index, &v, 8);
    LoadState(s);
}

// Returns a quarter of the newest depth: after a projection that ends at depth 2000 it gives 500.
int32_t DepthQuarter()
{
    int32_t q;
    ReadDepthQuarter(&q);
    return q;
}

int32_t Mac0()
{
    int32_t m;
    ReadMac0(&m);
    return m;
}

// Projects the first three vertices in one command and hands back its FLAG value. Callers must
// keep that value, since later operations put their own flags in the register.
uint32_t ThreePass(const Inputs &in, Outputs &o)
{
    for (int i = 0; i < 3; i++) LoadWholeVertex(i, in.vert[i]);
    uint32_t flag = PerspectiveTransformTripleCore();
    ReadScreenXYTriple(&o.sxy[0], &o.sxy[1], &o.sxy[2]);
    ReadIR0(&o.p);
    return flag;
}

// Projects one vertex through V0 and pushes its point and depth on the FIFOs. After a three-vertex
// pass this overwrites V0 and moves the oldest point out, so the earlier points must have been
// read by then.
uint32_t OnePass(const ShortVector &v, uint32_t *sxy, int32_t *p)
{
    LoadWholeVertex(0, v);
    uint32_t flag = PerspectiveTransformCore();
    ReadScreenXY2(sxy);
    ReadIR0(p);
    return flag;
}

// Must follow the projection, because the normals replace the vertices in V0 to V2. The pads of
// the vertices stay, as this load does not carry them. The depth-cued form also takes its factor
// from IR0, where the projection left it. Both command words set sf and lm.
void LightThree(const Inputs &in, Outputs &o, bool colour_colour)
{
    LoadVertices(&in.norm[0], &in.norm[1], &in.norm[2]);
    LoadColourCode(&in.colour);
    if (colour_colour)
        NormalColourColourTripleCommand(0x118043F);
    else
        NormalColourDepthTripleCommand(0xF80416);
    ReadColourFifo(&o.rgb[0], &o.rgb[1], &o.rgb[2]);
}

// Plain function pointers, so the lambdas in the table cannot capture. The composite gets a
// mutable copy of the inputs, the reference a const view. The name becomes part of the test's name
// and must be unique and made of letters, digits and underscores.
struct CompositeCase {
    const char *name;
    void (*composite)(Inputs &, Outputs &);
    void (*reference)(const Inputs &, Outputs &);
};

const CompositeCase kCases[] = {
    {"PerspectiveTransform",
     [](Inputs &in, Outputs &o) { o.result = PerspectiveTransform(&in.vert[0], &o.sxy[0], &o.p, &o.flag); },
     [](const Inputs &in, Outputs &o) {
         o.flag = OnePass(in.vert[0], &o.sxy[0], &o.p);
         o.result = DepthQuarter();
     }},
    {"PerspectiveTransformTriple",
     [](Inputs &in, Outputs &o) {
         o.result = PerspectiveTransformTriple(&in.vert[0], &in.vert[1], &in.vert[2], &o.sxy[0], &o.sxy[1], &o.sxy[2],
                                               &o.p, &o.flag);
     },
     [](const Inputs &in, Outputs &o) {
         o.flag = ThreePass(in, o);
         o.result = DepthQuarter();
     }},
    {"PerspectiveTransformQuad",
     [](Inputs &in, Outputs &o) {
         o.result = PerspectiveTransformQuad(&in.vert[0], &in.vert[1], &in.vert[2], &in.vert[3], &o.sxy[0], &o.sxy[1],
                                             &o.sxy[2], &o.sxy[3], &o.p, &o.flag);
     },
     [](const Inputs &in, Outputs &o) {
         o.flag = ThreePass(in, o);
         // The second projection starts FLAG afresh, so the two values are combined with OR. The
         // factor from the first three vertices is overwritten by the fourth's.
         o.flag |= OnePass(in.vert[3], &o.sxy[3], &o.p);
         o.result = DepthQuarter();
     }},
    {"PerspectiveTransformAverage3",
     [](Inputs &in, Outputs &o) {
         o.result = PerspectiveTransformAverage3(&in.vert[0], &in.vert[1], &in.vert[2], &o.sxy[0], &o.sxy[1], &o.sxy[2],
                                                 &o.p, &o.flag);
     },
     [](const Inputs &in, Outputs &o) {
         o.flag = ThreePass(in, o);
         // The average comes after FLAG is captured, so its own flags appear in the final register
         // but not in the output.
         o.result = AverageDepth3();
     }},
    {"PerspectiveTransformAverage4",
     [](Inputs &in, Outputs &o) {
         o.result = PerspectiveTransformAverage4(&in.vert[0], &in.vert[1], &in.vert[2], &in.vert[3], &o.sxy[0],
                                                 &o.sxy[1], &o.sxy[2], &o.sxy[3], &o.p, &o.flag);
     },
     [](const Inputs &in, Outputs &o) {
         o.flag = ThreePass(in, o);
         o.flag |= OnePass(in.vert[3], &o.sxy[3], &o.p);
         o.result = AverageDepth4();
     }},
    {"PerspectiveTransformCullAverage3",
     [](Inputs &in, Outputs &o) {
         o.result = PerspectiveTransformCullAverage3(&in.vert[0], &in.vert[1], &in.vert[2], &o.sxy[0], &o.sxy[1],
                                                     &o.sxy[2], &o.p, &o.otz, &o.flag);
     },
     [](const Inputs &in, Outputs &o) {
         // Projects into a private set of outputs, because a rejected triangle must leave the
         // caller's points and factor unwritten. FLAG is stored either way.
         Outputs pass;
         o.flag = ThreePass(in, pass);
         // Zero counts as rejected, so flat and back-facing triangles both stop here with the
         // winding value as the result.
         if (ScreenWinding() <= 0) {
             o.result = Mac0();
             return;
         }
         std::memcpy(o.sxy, pass.sxy, sizeof o.sxy);
         o.p = pass.p;
         o.otz = AverageDepth3();
         // Read after the average on purpose: for an accepted triangle the result is the averaging
         // sum in MAC0, not the winding value.
         o.result = Mac0();
     }},
    {"PerspectiveTransformCullAverage4",
     [](Inputs &in, Outputs &o) {
         o.result = PerspectiveTransformCullAverage4(&in.vert[0], &in.vert[1], &in.vert[2], &in.vert[3], &o.sxy[0],
                                                     &o.sxy[1], &o.sxy[2], &o.sxy[3], &o.p, &o.otz, &o.flag);
     },
     [](const Inputs &in, Outputs &o) {
         Outputs pass;
         o.flag = ThreePass(in, pass);
         // The test has to run before the fourth vertex is projected. It works on the three points
         // in the FIFO, and a further push would make it judge vertices 1 to 3.
         if (ScreenWinding() <= 0) {
             o.result = Mac0();
             return;
         }
         // Copies three points only; the fourth point and the final factor come from the
         // projection on the next line.
         std::memcpy(o.sxy, pass.sxy, 3 * sizeof o.sxy[0]);
         o.flag |= OnePass(in.vert[3], &o.sxy[3], &o.p);
         o.otz = AverageDepth4();
         o.result = Mac0();
     }},
    {"PerspectiveTransformWinding3",
     [](Inputs &in, Outputs &o) {
         PerspectiveTransformWinding3(&in.vert[0], &in.vert[1], &in.vert[2], &o.sxy[0], &o.sxy[1], &o.sxy[2], &o.p,
                                      &o.otz, &o.flag, &o.nclip);
     },
     [](const Inputs &in, Outputs &o) {
         o.flag = ThreePass(in, o);
         ScreenWinding();
         // The winding value is picked up from MAC0, where the operation leaves it.
         o.nclip = Mac0();
         o.otz = DepthQuarter();
     }},
    {"PerspectiveTransformWindingAverage3",
     [](Inputs &in, Outputs &o) {
         PerspectiveTransformWindingAverage3(&in.vert[0], &in.vert[1], &in.vert[2], &o.sxy[0], &o.sxy[1], &o.sxy[2],
                                             &o.p, &o.otz, &o.flag, &o.nclip);
     },
     [](const Inputs &in, Outputs &o) {
         o.flag = ThreePass(in, o);
         ScreenWinding();
         // Must be read before the average, which replaces MAC0 with its own sum.
         o.nclip = Mac0();
         o.otz = AverageDepth3();
     }},
    {"PerspectiveTransformLit",
     [](Inputs &in, Outputs &o) {
         o.result = (int32_t)PerspectiveTransformLit(&in.vert[0], &in.norm[0], &in.colour, &o.sxy[0], &o.rgb[0],
                                                     &o.flag, &o.otz);
     },
     [](const Inputs &in, Outputs &o) {
         // The composite does not output the factor, so it goes to a local and the field in the
         // outputs keeps its marker.
         int32_t p;
         o.flag = OnePass(in.vert[0], &o.sxy[0], &p);
         // The normal takes V0's place once the vertex is projected. IR0 still holds the factor
         // that the depth cue below uses.
         LoadVertex0(&in.norm[0]);
         LoadColourCode(&in.colour);
         NormalColourDepthCommand(0xE80413);
         ReadColour2(&o.rgb[0]);
         o.otz = DepthQuarter();
         o.result = (int32_t)o.rgb[0];
     }},
    {"PerspectiveTransformLitTriple",
     [](Inputs &in, Outputs &o) {
         PerspectiveTransformLitTriple(&in.vert[0], &in.vert[1], &in.vert[2], &in.norm[0], &in.norm[1], &in.norm[2],
                                       &in.colour, &o.sxy[0], &o.sxy[1], &o.sxy[2], &o.rgb[0], &o.rgb[1], &o.rgb[2],
                                       &o.flag, &o.otz);
     },
     [](const Inputs &in, Outputs &o) {
         // A separate set of outputs absorbs the factor, which this call does not return; only the
         // points are copied on.
         Outputs pass;
         o.flag = ThreePass(in, pass);
         std::memcpy(o.sxy, pass.sxy, 3 * sizeof o.sxy[0]);
         LightThree(in, o, false);
         o.otz = DepthQuarter();
     }},
    {"PerspectiveTransformLitWindingAverage3",
     [](Inputs &in, Outputs &o) {
         PerspectiveTransformLitWindingAverage3(&in.vert[0], &in.vert[1], &in.vert[2], &in.norm[0], &in.norm[1],
                                                &in.norm[2], &in.colour, &o.sxy[0], &o.sxy[1], &o.sxy[2], &o.rgb[0],
                                                &o.rgb[1], &o.rgb[2], &o.otz, &o.flag, &o.nclip);
     },
     [](const Inputs &in, Outputs &o) {
         Outputs pass;
         o.flag = ThreePass(in, pass);
         std::memcpy(o.sxy, pass.sxy, 3 * sizeof o.sxy[0]);
         ScreenWinding();
         o.nclip = Mac0();
         // Lights with depth cueing. Averaging comes last, so the final MAC0 and FLAG are the
         // average's.
         LightThree(in, o, false);
         o.otz = AverageDepth3();
     }},
    {"PerspectiveTransformLitColourWindingAverage3",
     [](Inputs &in, Outputs &o) {
         PerspectiveTransformLitColourWindingAverage3(&in.vert[0], &in.vert[1], &in.vert[2], &in.norm[0], &in.norm[1],
                                                      &in.norm[2], &in.colour, &o.sxy[0], &o.sxy[1], &o.sxy[2],
                                                      &o.rgb[0], &o.rgb[1], &o.rgb[2], &o.otz, &o.flag, &o.nclip);
     },
     [](const Inputs &in, Outputs &o) {
         Outputs pass;
         o.flag = ThreePass(in, pass);
         std::memcpy(o.sxy, pass.sxy, 3 * sizeof o.sxy[0]);
         ScreenWinding();
         o.nclip = Mac0();
         // The flag selects colour modulation without depth cueing, the one step that differs from
         // the previous case.
         LightThree(in, o, true);
         o.otz = AverageDepth3();
     }},
};

class Composite : public testing::TestWithParam<CompositeCase> {};

TEST_P(Composite, EqualsItsRegisterLevelSequence)
{
    const CompositeCase &c = GetParam();
    // Seeded inside the test, so the table's cases all meet the same 400 start states and inputs.
    std::mt19937 rng(1234);
    int written = 0;
    for (int n = 0; n < 400; n++) {
        bool scene = n % 2 == 0;
        GeometryState start = StartState(rng, scene);
        Inputs in = RandomInputs(rng, scene);
        // The composite takes its inputs through mutable pointers, so it works on a copy and the
        // reference reads the originals.
        Inputs copy = in;
        Outputs got, want;
        LoadState(start);
        c.composite(copy, got);
        GeometryState after = SaveState();
        LoadState(start);
        c.reference(in, want);
        ASSERT_EQ(after, SaveState()) << "registers differ, run " << n;
        ASSERT_TRUE(got == want) << "outputs differ, run " << n;
        // Culling cases write a point only for an accepted triangle. The count proves that at
        // least one run got past the cull, since agreement on rejections alone would say nothing
        // about the accepted path.
        written += got.sxy[0] != kUnset;
    }
    EXPECT_GT(written, 0);
}

INSTANTIATE_TEST_SUITE_P(All, Composite, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CompositeCase> &info) { return info.param.name; });

// Depth 1000 with the default screen distance of 1000 gives a projection scale of 1, so a vertex
// at Z 0 lands on the screen at its own X and Y.
class CompositeCases : public testing::Test {
  protected:
    void SetUp() override
    {
        ResetEngine();
        SetTranslation(0, 0, 1000);
    }
};

// The points (0,0), (10,10) and (20,20) lie on one line, so the winding is 0. The returned flag is
// the projection's, with bit 12 for the clamped depth factor, while the register already holds the
// winding step's clear flags.
TEST_F(CompositeCases, CullRejectsAFlatTriangleAndWritesOnlyFlag)
{
    ShortVector a{0, 0, 0, 0}, b{10, 10, 0, 0}, c{20, 20, 0, 0};
    Outputs o;
    o.result = PerspectiveTransformCullAverage3(&a, &b, &c, &o.sxy[0], &o.sxy[1], &o.sxy[2], &o.p, &o.otz, &o.flag);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.flag, 0x1000u);
    EXPECT_EQ(o.sxy[0], kUnset);
    EXPECT_EQ(o.p, (int32_t)kUnset);
    EXPECT_EQ(o.otz, (int32_t)kUnset);
    EXPECT_EQ(Mac0(), 0);
    EXPECT_EQ(Flag(), 0u);
}

// The winding is 100 * 100 = 10000, so the triangle passes. The averaging sum 341 * (1000 + 1000 +
// 1000) = 1023000 is the result, and shifted right by 12 it gives 249.
TEST_F(CompositeCases, CullAcceptsAFrontFacingTriangleAndReturnsTheAverage)
{
    ShortVector a{0, 0, 0, 0}, b{100, 0, 0, 0}, c{0, 100, 0, 0};
    Outputs o;
    o.result = PerspectiveTransformCullAverage3(&a, &b, &c, &o.sxy[0], &o.sxy[1], &o.sxy[2], &o.p, &o.otz, &o.flag);
    EXPECT_EQ(o.result, 341 * 3000);
    EXPECT_EQ(o.otz, 249);
    EXPECT_EQ(o.sxy[2], Point(0, 100));
}

// The second and third points are swapped, which turns the winding to -10000. Three pushes onto
// the depths 1, 2, 3, 4 leave 4 as the oldest; a fourth push would have left 1000.
TEST_F(CompositeCases, CullFourSkipsTheFourthVertexWhenRejected)
{
    ShortVector a{0, 0, 0, 0}, b{0, 100, 0, 0}, c{100, 0, 0, 0}, d{50, 50, 0, 7};
    Outputs o;
    LoadDepthFifo4(1, 2, 3, 4);
    o.result = PerspectiveTransformCullAverage4(&a, &b, &c, &d, &o.sxy[0], &o.sxy[1], &o.sxy[2], &o.sxy[3], &o.p,
                                                &o.otz, &o.flag);
    EXPECT_EQ(o.result, -10000);
    EXPECT_EQ(o.sxy[3], kUnset);
    int32_t sz[4];
    ReadDepthFifo4Array(sz);
    EXPECT_EQ(sz[0], 4) << "only the three vertices were projected";
}

// The depths are 500, 1000, 1000 and 2000, and the result is the newest divided by 4. At depth 500
// the ratio 1000 / 500 reaches 2, the overflow limit, and that flag must survive the fourth
// vertex's clean pass. The first point has left the FIFO, so it can only be found in the output.
TEST_F(CompositeCases, QuadKeepsEveryDepthAndTheFourthVertexsFactor)
{
    ShortVector v[4] = {{0, 0, -500, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}, {0, 0, 1000, 0}};
    Outputs o;
    o.result =
        PerspectiveTransformQuad(&v[0], &v[1], &v[2], &v[3], &o.sxy[0], &o.sxy[1], &o.sxy[2], &o.sxy[3], &o.p, &o.flag);
    EXPECT_EQ(o.result, 500);
    EXPECT_EQ(o.flag & FLAG_DIVIDE, FLAG_DIVIDE) << "vertex 0 at depth 500 overflows the divide";
    int32_t sz[4];
    ReadDepthFifo4Array(sz);
    EXPECT_EQ(sz[0], 500);
    EXPECT_EQ(sz[3], 2000);
    EXPECT_EQ(Data(12), Point(10, 0)) << "SXY0 is vertex 1's point";
    EXPECT_EQ(o.sxy[0], Point(0, 0));
    EXPECT_EQ(o.p, (int32_t)Data(8));
}

// X 5000 clamps to 1023 and sets bit 14, which also sets the summary bit 31; bit 12 is the clamped
// factor. The average then clears the register, leaving the output as the one record of it.
TEST_F(CompositeCases, FlagOutKeepsTheProjectionAfterTheAverage)
{
    ShortVector a{5000, 0, 0, 0}, b{0, 0, 0, 0}, c{0, 10, 0, 0};
    Outputs o;
    PerspectiveTransformAverage3(&a, &b, &c, &o.sxy[0], &o.sxy[1], &o.sxy[2], &o.p, &o.flag);
    EXPECT_EQ(o.flag, 0x80005000u);
    EXPECT_EQ(Flag(), 0u);
}

TEST_F(CompositeCases, VertexPadsReachTheRegistersAndNormalsLeaveThem)
{
    ShortVector v{1, 2, 3, 0x1111}, n{4096, 0, 0, 0x2222};
    ColourVector colour{10, 20, 30, 0x30};
    uint32_t sxy, rgb, flag;
    int32_t otz;
    // The comparison takes its arguments by reference, so the colour is read after the call has
    // written it.
    EXPECT_EQ(PerspectiveTransformLit(&v, &n, &colour, &sxy, &rgb, &flag, &otz), rgb);
    EXPECT_EQ(StateField<uint16_t>(SaveState(), AT_V0 + 6), 0x1111);
    EXPECT_EQ((int32_t)Data(0), 4096) << "V0 holds the normal";
    EXPECT_EQ(rgb >> 24, 0x30u);
}
} // namespace
