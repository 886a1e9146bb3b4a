/*
 * Checks the fixed-point matrix routines, in which 4096 stands for 1.0 and 4096 angle units make a
 * full turn. Expected values are exact integers, a second route to the same result, or double
 * arithmetic with a small tolerance. Several routines work through the engine's registers, so
 * tests also read Flag and Data to see what a call left there. Those registers are shared state,
 * reset before each test.
 */
#include "tests/gte/gte_fixture.h"

#include <cmath>
#include <cstdlib>

class MatrixMaths : public testing::Test {
  protected:
    void SetUp() override
    {
        ResetEngine();
    }
};

TEST_F(MatrixMaths, SineAndCosineByTable)
{
    // Angles wrap modulo 4096. INT32_MIN is a multiple of 4096 and acts as 0; INT32_MAX is one
    // short of a multiple and acts as -1.
    const struct {
        int32_t angle, sine, cosine;
    } cases[] = {
        {0, 0, 4096},        {1, 6, 4096},         {100, 626, 4048},      {256, 1567, 3784}, {341, 2046, 3548},
        {512, 2896, 2896},   {1024, 4096, 0},      {-1024, -4096, 0},     {2048, 0, -4096},  {4096 + 512, 2896, 2896},
        {-512, -2896, 2896}, {INT32_MIN, 0, 4096}, {INT32_MAX, -6, 4096},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SinFixed(c.angle), c.sine) << c.angle;
        EXPECT_EQ(CosFixed(c.angle), c.cosine) << c.angle;
    }
}

static void ExpectMatrix(const TransformMatrix &m, const int16_t want[3][3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(m.m[i][j], want[i][j]) << "element " << i << j;
}

TEST_F(MatrixMaths, MatricesFromAngles)
{
    ShortVector angles{100, 200, 300, 0};
    TransformMatrix m{};
    m.t[1] = 55;
    // The lone sine in each table tells the order: XYZ has sin y = 1237 at [0][2], YXZ has -sin x
    // = -626 at [1][2], and ZYX has -sin y = -1237 at [2][0].
    const int16_t xyz[3][3] = {{3498, -1735, 1237}, {1967, 3541, -597}, {-819, 1104, 3859}};
    const int16_t yxz[3][3] = {{3581, -1565, 1222}, {1797, 3626, -626}, {-844, 1083, 3859}};
    const int16_t zyx[3][3] = {{3498, -1628, 1372}, {1734, 3709, -18}, {-1237, 596, 3859}};
    ExpectMatrix(*MatrixFromAnglesXYZ(&angles, &m), xyz);
    ExpectMatrix(*MatrixFromAnglesYXZ(&angles, &m), yxz);
    ExpectMatrix(*MatrixFromAnglesZYX(&angles, &m), zyx);
    EXPECT_EQ(m.t[1], 55) << "translation untouched";

    ShortVector zero{0, 0, 0, 0}, quarter{0, 0, 1024, 0};
    const int16_t identity[3][3] = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};
    ExpectMatrix(*MatrixFromAnglesXYZ(&zero, &m), identity);
    MatrixFromAnglesXYZ(&quarter, &m);
    EXPECT_EQ(m.m[0][1], -4096);
    EXPECT_EQ(m.m[1][0], 4096);
}

// Each angle matrix is the product of single-axis rotations in its named order.
TEST_F(MatrixMaths, AngleMatricesComposeTheAxisRotations)
{
    std::mt19937 rng(11);
    for (int n = 0; n < 200; n++) {
        ShortVector a{(int16_t)(rng() % 4096), (int16_t)(rng() % 4096), (int16_t)(rng() % 4096), 0};
        TransformMatrix xyz = IdentityMatrix(), yxz = IdentityMatrix(), zyx = IdentityMatrix(), got;
        // Calls run from the inside out, and each helper multiplies its rotation in from the left
        // and returns the matrix it changed. Z therefore goes first and X last, which gives X x Y
        // x Z.
        RotateMatrixAboutX(a.x, RotateMatrixAboutY(a.y, RotateMatrixAboutZ(a.z, &xyz)));
        RotateMatrixAboutY(a.y, RotateMatrixAboutX(a.x, RotateMatrixAboutZ(a.z, &yxz)));
        RotateMatrixAboutZ(a.z, RotateMatrixAboutY(a.y, RotateMatrixAboutX(a.x, &zyx)));
        const TransformMatrix *want[3] = {&xyz, &yxz, &zyx};
        TransformMatrix *(*build[3])(const ShortVector *, TransformMatrix *) = {
            MatrixFromAnglesXYZ, MatrixFromAnglesYXZ, MatrixFromAnglesZYX};
        for (int f = 0; f < 3; f++) {
            build[f](&a, &got);
            // The two routes round at different steps; 4 units allow an error of about 0.001.
            for (int k = 0; k < 9; k++)
                ASSERT_LE(std::abs(got.m[k / 3][k % 3] - want[f]->m[k / 3][k % 3]), 4)
                    << "form " << f << " element " << k << " angles " << a.x << "," << a.y << "," << a.z;
        }
    }
}

// A positive quarter turn, 1024 units, puts its positive sine above the diagonal for Y and below
// it for X and Z.
TEST_F(MatrixMaths, RotationAboutOneAxis)
{
    TransformMatrix m = IdentityMatrix();
    RotateMatrixAboutY(1024, &m);
    EXPECT_EQ(m.m[0][2], 4096);
    EXPECT_EQ(m.m[2][0], -4096);
    EXPECT_EQ(m.m[1][1], 4096);
    m = IdentityMatrix();
    RotateMatrixAboutX(1024, &m);
    EXPECT_EQ(m.m[1][2], -4096);
    EXPECT_EQ(m.m[2][1], 4096);
    m = IdentityMatrix();
    RotateMatrixAboutZ(-1024, &m);
    EXPECT_EQ(m.m[0][1], 4096);
    EXPECT_EQ(m.m[1][0], -4096);
    EXPECT_EQ(Flag(), 0u) << "no register is touched";
}

TEST_F(MatrixMaths, ScaleColumnsWrapsTheProduct)
{
    TransformMatrix m = IdentityMatrix();
    m.m[0][1] = -3;
    // v.y scales column 1, so the -3 gives -3 x 2^20 / 4096 = -768; scaling by rows would use v.x
    // and give -6.
    LongVector v{8192, 0x100000, -4096};
    ScaleMatrixColumns(&m, &v);
    EXPECT_EQ(m.m[0][0], 8192);
    EXPECT_EQ(m.m[0][1], (int16_t)(-3 * 256));
    EXPECT_EQ(m.m[1][1], 0) << "4096 x 2^20 wraps to 0 in 32 bits";
    EXPECT_EQ(m.m[2][2], -4096);
}

TEST_F(MatrixMaths, MultiplyIdentities)
{
    TransformMatrix a = IdentityMatrix(), b = IdentityMatrix();
    a.t[0] = 9;
    MultiplyMatrix(&a, &b);
    const int16_t identity[3][3] = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};
    ExpectMatrix(a, identity);
    EXPECT_EQ(a.t[0], 9);
    EXPECT_EQ(Flag(), 0u);
    EXPECT_EQ(Data(0), 0u);
    EXPECT_EQ(Data(1), 4096u) << "V0 holds b's last column";
}

// 16384 x 16384 / 4096 = 65536 exceeds 32767, so the element clamps. The columns are separate
// engine commands and each starts FLAG afresh, so an overflow in column 0 shows in the result but
// not in Flag.
TEST_F(MatrixMaths, MultiplySaturatesAndFlagsOnlyTheLastColumn)
{
    TransformMatrix a = IdentityMatrix(), b = IdentityMatrix();
    a.m[0][0] = 16384;
    b.m[0][0] = 16384; // column 0 saturates: 4.0 x 4.0 = 16.0
    MultiplyMatrix(&a, &b);
    EXPECT_EQ(a.m[0][0], 0x7FFF);
    EXPECT_EQ(Flag(), 0u) << "only the last column's bits remain";
    a = IdentityMatrix();
    b = IdentityMatrix();
    a.m[2][2] = 16384;
    b.m[2][2] = 16384;
    MultiplyMatrix(&a, &b);
    EXPECT_EQ(a.m[2][2], 0x7FFF);
    EXPECT_EQ(Flag(), 0x00400000u) << "IR3 alone does not set the summary";
}

TEST_F(MatrixMaths, MultiplyBySelf)
{
    ShortVector angles{300, 200, 100, 0};
    TransformMatrix a, copy, expected;
    MatrixFromAnglesXYZ(&angles, &a);
    copy = expected = a;
    MultiplyMatrix(&expected, &copy);
    MultiplyMatrix(&a, &a);
    EXPECT_EQ(std::memcmp(&a, &expected, sizeof a), 0) << "b may be a";
}

TEST_F(MatrixMaths, MultiplyIntoRotationLeavesA)
{
    ShortVector angles{10, 20, 30, 0};
    TransformMatrix a, b, out;
    MatrixFromAnglesZYX(&angles, &a);
    MatrixFromAnglesXYZ(&angles, &b);
    TransformMatrix before = a;
    MultiplyMatrixToRotation(&a, &b);
    EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
    // This turns before into the reference product, so the check that a is unchanged must come
    // first. The registers are read after it and must still hold a x b.
    MultiplyMatrix(&before, &b);
    ReadRotationMatrix(&out);
    for (int k = 0; k < 9; k++) EXPECT_EQ(out.m[k / 3][k % 3], before.m[k / 3][k % 3]);
}

TEST_F(MatrixMaths, ComposeUsesLowHalfOfTranslation)
{
    TransformMatrix a = IdentityMatrix(), b = IdentityMatrix(), out;
    a.t[0] = 1, a.t[1] = 2, a.t[2] = 3;
    // b.t is cut to signed 16 bits before it is rotated and added to a.t: 40000 becomes 40000 -
    // 65536 = -25536, and 0x10005 becomes 5, giving 5 + 3 = 8.
    b.t[0] = 40000, b.t[1] = -7, b.t[2] = 0x10005;
    ComposeTransform(&a, &b, &out);
    EXPECT_EQ(out.t[0], 1 - 25536);
    EXPECT_EQ(out.t[1], -5);
    EXPECT_EQ(out.t[2], 8);
    EXPECT_EQ(Flag(), 0u);
    ComposeTransform(&a, &b, &b);
    EXPECT_EQ(std::memcmp(&b.t, &out.t, sizeof out.t), 0) << "out may be b";
}

TEST_F(MatrixMaths, ComposeThroughRegistersSaturatesTheTranslation)
{
    TransformMatrix m0 = IdentityMatrix(), src = IdentityMatrix(), dst{};
    m0.t[0] = 100000;
    src.t[0] = 5;
    EXPECT_EQ(ComposeTransformRegisters(&m0, &src, &dst), 0);
    EXPECT_EQ(dst.t[0], 100005);
    EXPECT_EQ(Data(9), 0x7FFFu);
    EXPECT_EQ(Flag(), 0x81000000u);
    EXPECT_EQ(ReadGeometryControlRegister(5), 100000u);
    EXPECT_EQ(dst.m[1][1], 4096);
}

TEST_F(MatrixMaths, ApplyMatrixLongKeepsPrecision)
{
    TransformMatrix m = IdentityMatrix();
    LongVector v{100000, -100000, 7}, out;
    ApplyMatrixLong(&m, &v, &out);
    EXPECT_EQ(out.x, 100000);
    EXPECT_EQ(out.y, -100000);
    EXPECT_EQ(out.z, 7);

    ShortVector angles{123, 456, 789, 0};
    MatrixFromAnglesZYX(&angles, &m);
    std::mt19937 rng(3);
    for (int n = 0; n < 1000; n++) {
        // The cast comes before the subtraction so that x and y can go negative, in [-2^29, 2^29).
        // Rotated, they stay under about 1.42 x 2^29, which fits 32 bits.
        LongVector w{(int32_t)(rng() % (1u << 30)) - (1 << 29), (int32_t)(rng() % (1u << 30)) - (1 << 29),
                     (int32_t)(rng() % 2000) - 1000};
        ApplyMatrixLong(&m, &w, &out);
        const int32_t c[3] = {w.x, w.y, w.z};
        const int32_t got[3] = {out.x, out.y, out.z};
        for (int i = 0; i < 3; i++) {
            double exact = (m.m[i][0] * (double)c[0] + m.m[i][1] * (double)c[1] + m.m[i][2] * (double)c[2]) / 4096;
            ASSERT_LT(std::fabs(got[i] - exact), 1.0) << n;
        }
    }
    TransformMatrix r;
    ReadRotationMatrix(&r);
    EXPECT_EQ(r.m[0][1], m.m[0][1]) << "m stays loaded as the rotation";
}

TEST_F(MatrixMaths, ShortProductsAndTranspose)
{
    TransformMatrix m{};
    m.m[0][0] = 4096, m.m[0][1] = 8192, m.m[1][2] = -4096, m.m[2][0] = 1;
    ShortVector v{1, 2, 3, 0};
    LongVector out;
    ApplyMatrixShort(&m, &v, &out);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, -3);
    EXPECT_EQ(out.z, 0);
    SetRotationMatrix(&m);
    ApplyRotationShort(&v, &out);
    EXPECT_EQ(out.x, 5);
    // Done in place, so elements across the diagonal must be swapped, not copied over one another.
    TransposeMatrix(&m, &m);
    EXPECT_EQ(m.m[1][0], 8192);
    EXPECT_EQ(m.m[2][1], -4096);
    EXPECT_EQ(m.m[0][2], 1);
}

TEST_F(MatrixMaths, RegisterProducts)
{
    ShortVector v{4096, -4096, 1000, 0x55};
    LongVector out;
    uint32_t flag = 1;
    SetTranslation(10, 20, 30);
    EXPECT_EQ(RotateTranslateVector(&v, &out, &flag), 0u);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(out.x, 4106);
    EXPECT_EQ(out.z, 1030);
    EXPECT_EQ(Data(0), Point(4096, -4096));
    EXPECT_EQ(SaveState()[AT_V0 + 6], 0x55) << "the whole vector, pad included";

    EXPECT_EQ(RotateVertex0(), 0u);
    EXPECT_EQ((int32_t)Data(25), 4096);
    SetAmbientColour(1, 2, 3);
    RotateVertex0PlusBack();
    EXPECT_EQ((int32_t)Data(27), 1000 + 48);
    WriteGeometryDataRegister(9, 0x8000);
    RotateIR();
    EXPECT_EQ(Data(9), 0xFFFF8000u);
    TransformMatrix lc = IdentityMatrix();
    lc.m[0][0] = 0x7FFF;
    SetLightColourMatrix(&lc);
    WriteGeometryDataRegister(9, 0x7FFF);
    EXPECT_EQ(LightColourTimesIR(), 0x81000000u);
    // V0 still holds v. (2^31 - 1) x 4096 = 2^43 - 4096 is just within the limit; x adds 4096 x
    // 4096 = 2^24 and takes the sum past it.
    SetTranslationX(INT32_MAX);
    EXPECT_EQ(RotateTranslateVertex0() & 0xFF000000u, 0xC1000000u) << "a sum of 2^43 fails the 44-bit test";
}

// The rows are tied by symmetry: 100 over 300 gives 210, swapped sides give 1024 - 210 = 814, and
// both signs turned give 210 - 2048 = -1838. The large rows guard against overflow: 3000000 x 1024
// passes 32 bits, and INT32_MIN has no positive counterpart.
TEST_F(MatrixMaths, Arctangent)
{
    const struct {
        int32_t y, x, angle;
    } cases[] = {
        {0, 0, 0},
        {0, 5, 0},
        {5, 0, 1024},
        {0, -5, 2048},
        {-5, 0, -1024},
        {1, 1, 512},
        {-1, -1, -1536},
        {100, 300, 210},
        {300, 100, 814},
        {-100, -300, -1838},
        {1, 1000, 1},
        {3000000, 4000000, 420},
        {INT32_MIN, 1, -1024},
        {5, -3, 1376},
        {INT32_MIN, INT32_MIN, -1536},
        {INT32_MAX, INT32_MIN, 1536},
    };
    for (const auto &c : cases) EXPECT_EQ(Atan2Fixed(c.y, c.x), c.angle) << c.y << ", " << c.x;
}

TEST_F(MatrixMaths, ArctangentTableEnds)
{
    // Pinned as they stand, since plain rounding does not give them: 2/1024 is 1.27 units but
    // yields 2, while 5/1024 is 3.18 and yields 3.
    const int first[12] = {0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    for (int i = 0; i < 12; i++) EXPECT_EQ(Atan2Fixed(i, 1024), first[i]) << i;
    EXPECT_EQ(Atan2Fixed(1020, 1024), 511);
    EXPECT_EQ(Atan2Fixed(1023, 1024), 512);
    EXPECT_EQ(Atan2Fixed(1024, 1024), 512) << "equal sides take 1024 - entry 1024";
}
