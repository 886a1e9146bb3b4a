/*
 * Checks the perspective transform and the commands around it: division, depth cue, average depth,
 * winding and outer products. Most tests load registers, run a command, then read the results and
 * the FLAG word, often by way of ProjectPoint. The division is measured through the depth cue and
 * compared with a formula for each non-zero 16-bit divisor. State carries over between calls
 * within a test, so the order of loads and commands matters.
 */
#include "tests/gte/gte_fixture.h"

#include <cmath>

class Projection : public testing::Test {
  protected:
    void SetUp() override
    {
        ResetEngine();
    }
};

// With the identity rotation that the reset leaves, the depth is z + tz. Depths beyond 32767 have
// to come through tz, since the vertex is cut to 16 bits.
static uint32_t ProjectPoint(int x, int y, int z, int tz)
{
    SetTranslation(0, 0, tz);
    ShortVector v{(int16_t)x, (int16_t)y, (int16_t)z, 0};
    LoadVertex0(&v);
    return PerspectiveTransformCore();
}

struct ProjectionCase {
    int vx, tz, ofx;
    int sz3, sx2, ir3;
    uint32_t flag;
};

TEST_F(Projection, SingleVertexResultsAndFlags)
{
    // H is 1000, so x = 100 at depth 600 gives 1000 x 100 / 600 = 166. Screen x clamps to
    // -1024..1023. Bit 0x1000 is set in each row because the default depth cue comes out negative
    // and IR0 clamps to 0.
    const ProjectionCase cases[] = {
        {0, 1000, 0, 1000, 0, 1000, 0x00001000},
        {100, 600, 0, 600, 166, 600, 0x00001000},
        {0, 500, 0, 500, 0, 500, 0x80021000}, // H not below 2 x depth
        {0, 0, 0, 0, 0, 0, 0x80021000},       // depth 0 divides by nothing
        {0, -10, 0, 0, 0, -10, 0x80061000},   // behind the eye
        {5000, 1000, 0, 1000, 1023, 1000, 0x80005000},
        {-5000, 1000, 0, 1000, -1024, 1000, 0x80005000},
        {32767, 501, 10000, 501, 1023, 501, 0x80015000}, // beyond 16 bits, positive
        {0, 40000, 0, 40000, 0, 32767, 0x00401000},      // IR3 alone is not summarised
        {0, 70000, 0, 0xFFFF, 0, 32767, 0x80441000},
    };
    for (const ProjectionCase &c : cases) {
        SetGeometryOffset(c.ofx, 0);
        uint32_t flag = ProjectPoint(c.vx, 0, 0, c.tz);
        SCOPED_TRACE(testing::Message() << "x " << c.vx << " tz " << c.tz);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(ReadGeometryFlags(), c.flag);
        int32_t depth;
        ReadDepth(&depth);
        EXPECT_EQ(depth, c.sz3);
        uint32_t xy;
        ReadScreenXY(&xy);
        EXPECT_EQ(Low(xy), c.sx2);
        EXPECT_EQ(High(xy), 0);
        EXPECT_EQ((int32_t)Data(11), c.ir3);
    }
}

TEST_F(Projection, NegativeScreenOverflowSetsBit15)
{
    SetGeometryOffset(-30000, 0);
    EXPECT_EQ(ProjectPoint(-32768, 0, 0, 501) & 0xC000u, 0xC000u);
    uint32_t xy;
    ReadScreenXY2(&xy);
    EXPECT_EQ(Low(xy), -1024);
}

TEST_F(Projection, DepthCueAtUnitQuotient)
{
    ProjectPoint(0, 0, 0, 1000);
    // Equal H and depth make the quotient 65536, that is 1.0, and MAC0 is DQB + DQA x quotient.
    // The negative result leaves IR0 at 0.
    EXPECT_EQ((int32_t)Data(24), 320 - 4194 * 65536);
    EXPECT_EQ(Data(8), 0u);
}

TEST_F(Projection, DepthCueFactorWithFog)
{
    // This sets DQA = -320 and DQB = 320 x 65536. At depth 2000 the quotient is 32768, so MAC0 is
    // 20971520 - 10485760 = 10485760 and IR0 is that >> 12 = 2560. At 50000 it would be 5017 and
    // clamps to 4096.
    SetFogNear(1000, 1000);
    const struct {
        int tz;
        int32_t ir0, mac0;
        uint32_t flag;
    } cases[] = {
        {1000, 0, 0, 0}, {2000, 2560, 10485760, 0}, {4000, 3840, 15728640, 0}, {50000, 4096, 20552000, 0x00401000}};
    for (const auto &c : cases) {
        EXPECT_EQ(ProjectPoint(0, 0, 0, c.tz), c.flag) << c.tz;
        EXPECT_EQ((int32_t)Data(8), c.ir0) << c.tz;
        EXPECT_EQ((int32_t)Data(24), c.mac0) << c.tz;
    }
}

TEST_F(Projection, DepthCueBeyond32BitsFlagsMac0)
{
    WriteGeometryControlRegister(27, 0x7FFF);
    WriteGeometryControlRegister(28, 0x7FFFFFFF);
    EXPECT_EQ(ProjectPoint(0, 0, 0, 1000) & FLAG_MAC0_POSITIVE, FLAG_MAC0_POSITIVE);
    // The clamp works on the full sum: cut to 32 bits it would be -65537 and give 0.
    EXPECT_EQ(Data(8), 4096u);
    WriteGeometryControlRegister(27, 0x8000);
    WriteGeometryControlRegister(28, 0x80000000);
    EXPECT_EQ(ProjectPoint(0, 0, 0, 1000) & (FLAG_MAC0_NEGATIVE | FLAG_IR0), FLAG_MAC0_NEGATIVE | FLAG_IR0);
    EXPECT_EQ(Data(8), 0u);
}

TEST_F(Projection, SuccessiveTransformsMoveTheFifos)
{
    ProjectPoint(100, 0, 0, 1000);
    ProjectPoint(0, 200, 0, 2000);
    uint32_t xy0, xy1, xy2;
    ReadScreenXYTriple(&xy0, &xy1, &xy2);
    EXPECT_EQ(xy1, Point(100, 0));
    EXPECT_EQ(xy2, Point(0, 100));
    int32_t sz[4];
    ReadDepthFifo4Array(sz);
    EXPECT_EQ(sz[2], 1000);
    EXPECT_EQ(sz[3], 2000);
}

TEST_F(Projection, TripleTransformKeepsThePreviousNewestDepth)
{
    LoadDepthFifo4(1, 2, 3, 777);
    SetTranslation(0, 0, 1000);
    ShortVector a{0, 0, 0, 0}, b{100, 0, 0, 0}, c{0, 100, 0, 0};
    LoadVertices(&a, &b, &c);
    EXPECT_EQ(PerspectiveTransformTripleCore(), 0x1000u);
    int32_t sz[4];
    ReadDepthFifo4(&sz[0], &sz[1], &sz[2], &sz[3]);
    // Three new depths push the old newest one, 777, down to the first place. The average then
    // covers 3 x 1000: 3000 x 341 >> 12 = 249.
    EXPECT_EQ(sz[0], 777);
    EXPECT_EQ(sz[1], 1000);
    EXPECT_EQ(sz[3], 1000);
    uint32_t xy[3], p;
    ReadScreenXYArray(xy);
    ReadScreenXY(&p);
    EXPECT_EQ(xy[0], Point(0, 0));
    EXPECT_EQ(xy[1], Point(100, 0));
    EXPECT_EQ(xy[2], Point(0, 100));
    EXPECT_EQ(p, Point(0, 100));
    LongVector mac;
    ReadMacVector(&mac);
    EXPECT_EQ(mac.y, 100) << "MAC keeps the third vertex";
    EXPECT_EQ(ScreenWinding(), 10000);
    EXPECT_EQ(AverageDepth3(), 249);
}

TEST_F(Projection, TripleFlagsAccumulateOverTheVertices)
{
    SetTranslation(0, 0, 1000);
    ShortVector a{5000, 0, 0, 0}, b{0, 0, 0, 0}, c{0, 0, 0, 0};
    LoadVertices(&a, &b, &c);
    EXPECT_EQ(PerspectiveTransformTripleCore(), 0x80005000u) << "the first vertex's clamp stays";
}

// The divide as built from its formula, for comparison over every divisor.
static uint32_t ReferenceQuotient(uint32_t h, uint32_t s)
{
    // Shifts s until bit 15 is set. s must lie in 1..0xFFFF: a zero never gets that bit.
    int z = 0;
    while (((s << z) & 0x8000) == 0) z++;
    uint64_t n = (uint64_t)h << z, d = (uint64_t)s << z;
    uint64_t i = (d - 0x7FC0) >> 7;
    // Computes the table entry in place of a lookup. The last index, 256, gives 256 - 0x101 = -1,
    // hence the clamp to 0 below. With h = s = 1, u is 512, the next two steps turn d into 0x10000
    // and then 0x20000, and q is 65536.
    int64_t entry = (0x40000 / (int64_t)(i + 0x100) + 1) / 2 - 0x101;
    uint64_t u = (uint64_t)(entry < 0 ? 0 : entry) + 0x101;
    d = ((0x2000080 - d * u) & 0xFFFFFFFF) >> 8;
    d = ((0x80 + d * u) & 0xFFFFFFFF) >> 8;
    uint64_t q = (n * d + 0x8000) >> 16;
    return q > 0x1FFFF ? 0x1FFFF : (uint32_t)q;
}

// With DQA = 1 and DQB = 0 the depth cue's MAC0 is the quotient itself.
static uint32_t MeasuredQuotient(uint32_t h, uint32_t s)
{
    // Registers 27 and 28 must already be set by the caller. H above 32767 survives the narrowing
    // because the divide takes it as unsigned.
    SetScreenDistance((int32_t)h);
    ProjectPoint(0, 0, 0, (int)s);
    return Data(24);
}

TEST_F(Projection, DivisionMatchesTheFormulaForEveryDivisor)
{
    WriteGeometryControlRegister(27, 1);
    WriteGeometryControlRegister(28, 0);
    for (uint32_t h : {1u, 16u, 330u, 800u, 1000u, 0x7FFFu, 0xFFFFu}) {
        int wrong = 0;
        for (uint32_t s = 1; s <= 0xFFFF; s++) {
            uint32_t q = MeasuredQuotient(h, s);
            if (h >= 2 * s) {
                if (q != 0x1FFFF || !(Flag() & FLAG_DIVIDE)) wrong++;
                continue;
            }
            double exact = h * 65536.0 / s;
            // The engine must match the table formula bit for bit, while the true ratio need only
            // be met within 3 units.
            if (q != ReferenceQuotient(h, s) || std::fabs(q - std::min(exact, 131071.0)) > 3.0 ||
                (Flag() & FLAG_DIVIDE))
                if (wrong++ < 5) ADD_FAILURE() << "H " << h << " s " << s << " q " << q;
        }
        EXPECT_EQ(wrong, 0) << "H " << h;
    }
}

TEST_F(Projection, DivisionGoldenValues)
{
    WriteGeometryControlRegister(27, 1);
    WriteGeometryControlRegister(28, 0);
    // Pins the engine's approximation, not the exact ratio: 65535 / 65535 gives 65535, one short
    // of 1.0, and 1000 / 501 gives 130811 where the exact value is 130810.4.
    const struct {
        uint32_t h, s, q;
    } cases[] = {
        {1000, 1000, 65536}, {1000, 600, 109227},    {1000, 40000, 1638},   {1000, 501, 130811},
        {1, 1, 65536},       {65535, 32768, 131070}, {65535, 65535, 65535}, {1000, 65535, 1000},
        {100, 51, 128502},   {16, 127, 8257}, // the table's entries 252 and 253 are 1, as their formula gives
    };
    for (const auto &c : cases) EXPECT_EQ(MeasuredQuotient(c.h, c.s), c.q) << c.h << " / " << c.s;
}

TEST_F(Projection, AverageDepths)
{
    // AverageDepth3 skips the oldest entry, 4000, and gives 341 x 3000 >> 12 = 249; AverageDepth4
    // takes all four, 256 x 7000 >> 12 = 437.
    LoadDepthFifo4(4000, 1000, 1000, 1000);
    EXPECT_EQ(AverageDepth3(), 249);
    EXPECT_EQ(Flag(), 0u);
    EXPECT_EQ(AverageDepth4(), 437);
    int32_t otz;
    ReadOrderingDepth(&otz);
    EXPECT_EQ(otz, 437);

    WriteGeometryControlRegister(29, 0x7FFF);
    // The return value and register 7 differ: the product wraps to 2147188739, which returns
    // 524216, while the stored depth clamps to 0xFFFF.
    EXPECT_EQ(AverageDepth3Of(0xFFFF, 0xFFFF, 0xFFFF), (int32_t)(uint32_t)(0x7FFFull * 3 * 0xFFFF) >> 12)
        << "the product is kept in 32 bits";
    EXPECT_EQ(Data(7), 0xFFFFu);
    EXPECT_EQ(Flag(), 0x80040000u);
    WriteGeometryControlRegister(30, 0xFFFF); // ZSF4 = -1
    EXPECT_EQ(AverageDepth4Of(1, 1, 1, 1), -1);
    EXPECT_EQ(Data(7), 0u);
    EXPECT_EQ(Flag(), 0x80040000u);
}

TEST_F(Projection, WindingSignAndOverflow)
{
    // The result is twice the signed area, 10 x 10 here, and swapping two points turns its sign.
    EXPECT_EQ(ScreenWindingOfPoints(Point(0, 0), Point(10, 0), Point(0, 10)), 100);
    EXPECT_EQ((int32_t)Data(24), 100);
    EXPECT_EQ(Flag(), 0u);
    EXPECT_EQ(ScreenWindingOfPoints(Point(0, 0), Point(0, 10), Point(10, 0)), -100);
    // The 64-bit return holds 65535 x 65535 in full, while MAC0 keeps the low 32 bits, 4294836225
    // - 2^32 = -131071.
    EXPECT_EQ(ScreenWindingOfPoints(0x7FFF7FFF, 0x7FFF8000, 0x80000000), 4294836225ll);
    EXPECT_EQ((int32_t)Data(24), -131071);
    EXPECT_EQ(Flag(), 0x80010000u);
    EXPECT_EQ(ScreenWindingOfPoints(Point(-32768, -32768), Point(-32768, 32767), Point(32767, 32767)), -4294836225ll);
    EXPECT_EQ(Flag(), 0x80008000u);
}

TEST_F(Projection, WindingOfPointsLeavesSxypAlone)
{
    LoadScreenXY2(Point(5, 6));
    ScreenWindingOfPoints(Point(0, 0), Point(1, 0), Point(0, 1));
    EXPECT_EQ(Data(15), Point(5, 6));
}

TEST_F(Projection, DepthQuarterOfTheDeepestDepth)
{
    ProjectPoint(0, 0, 0, 0xFFFF);
    int32_t q;
    ReadDepthQuarter(&q);
    EXPECT_EQ(q, 16383);
}

TEST_F(Projection, ScreenPointsIntoPackets)
{
    LoadScreenXYTriple(Point(1, 2), Point(3, 4), Point(-5, -6));
    uint8_t packet[48] = {};
    StoreScreenXYTriangle(packet);
    int16_t v[2];
    std::memcpy(v, packet + 36, 4);
    EXPECT_EQ(v[0], -5);
    EXPECT_EQ(v[1], -6);
    // Cleared so that points from the last layout cannot satisfy the next check.
    std::memset(packet, 0, sizeof packet);
    StoreScreenXYFlat(packet);
    std::memcpy(v, packet + 24, 4);
    EXPECT_EQ(v[0], 3);
    std::memset(packet, 0, sizeof packet);
    StoreScreenXYShadedTextured(packet);
    std::memcpy(v, packet + 44, 4);
    EXPECT_EQ(v[1], -6);
    EXPECT_EQ(packet[19], 0) << "the command byte is left alone";
}

TEST_F(Projection, LoadsNarrowAndKeepPads)
{
    GeometryState s = SaveState();
    s[AT_V0 + 6] = 0x99;
    LoadState(s);
    ShortVector v{1, 2, 3, 0x1234};
    LoadVertex0(&v);
    EXPECT_EQ(SaveState()[AT_V0 + 6], 0x99);
    LongVector wide{0x12345, -1, 0x10000};
    LoadVertex0Long(&wide);
    EXPECT_EQ(Data(0), 0xFFFF2345u);
    EXPECT_EQ(Data(1), 0u);
    // Unlike the vertex load, this writes whole words: the upper half of 0x12345 lands in R12,
    // next to R11. Register 4 keeps 16 bits only, so 0x10000 reads 0.
    LoadRotationDiagonal(&wide);
    EXPECT_EQ(ReadGeometryControlRegister(0), 0x00012345u);
    EXPECT_EQ(ReadGeometryControlRegister(2), 0xFFFFFFFFu);
    EXPECT_EQ(ReadGeometryControlRegister(4), 0u);
    LoadIRBytes(200, 100, 50);
    LongVector ir;
    ReadIRLong(&ir);
    EXPECT_EQ(ir.x, 200);
    EXPECT_EQ(ir.z, 50);
    ShortVector row{7, 8, 9, -1};
    LoadLightColourRow0(&row);
    // The row's pad, -1, goes into the upper half, the first element of the next row.
    EXPECT_EQ(ReadGeometryControlRegister(17), 0xFFFF0009u);
}

TEST_F(Projection, OuterProductsOfLongVectors)
{
    LongVector a{4096, 0, 0}, b{0, 4096, 0}, out;
    OuterProduct12(&a, &b, &out);
    EXPECT_EQ(out.z, 4096);
    EXPECT_EQ(Flag(), 0u);
    OuterProduct0(&a, &b, &out);
    EXPECT_EQ(out.z, 4096 * 4096);
    EXPECT_EQ(Flag(), 0x00400000u) << "IR3 alone is not summarised";
    LongVector c{0x10000, -32768, -32768}, d{0, 32767, 0x18000}; // only the low halves count
    OuterProduct0(&c, &d, &out);
    EXPECT_EQ(out.x, 2147450880);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(Flag(), 0x81000000u);
}

TEST_F(Projection, OuterProductsOnTheRegisters)
{
    ShortVector a{-3, 4, 5, 0}, b{1, 2, 3, 0};
    LongVector mac;
    // The first vector is placed on the rotation diagonal, so the rotation is lost. This form
    // returns the y term, the next one the z term.
    EXPECT_EQ(OuterProductShort0(&a, &b, &mac), 5 * 1 - (-3) * 3);
    EXPECT_EQ(mac.x, 4 * 3 - 5 * 2);
    EXPECT_EQ(ReadGeometryControlRegister(0), 0xFFFFFFFDu) << "R12 holds the sign of x";
    EXPECT_EQ(ReadGeometryControlRegister(2), 4u);
    EXPECT_EQ(ReadGeometryControlRegister(4), 5u);
    ShortVector ir;
    EXPECT_EQ(OuterProductShortIR0(&a, &b, &ir), -3 * 2 - 4 * 1);
    EXPECT_EQ(ir.y, 14);
    OuterProductRegisters(); // (R11, R22, R33) x IR, shifted: small negatives round down
    EXPECT_EQ(Data(25), 0xFFFFFFFFu);
    WriteGeometryDataRegister(9, 2);
    WriteGeometryDataRegister(10, 14);
    WriteGeometryDataRegister(11, (uint32_t)-10);
    // The terms are -110, -20 and -50, so IR1 to IR3 clamp to 0 and raise three bits plus the
    // summary.
    OuterProductCommand(0x400); // unshifted, lm: negative results clamp to 0
    EXPECT_EQ((int32_t)Data(25), 4 * -10 - 5 * 14);
    EXPECT_EQ(Data(9), 0u);
    EXPECT_EQ(Flag(), 0x81C00000u);
}
