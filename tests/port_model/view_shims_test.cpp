/*
 * Checks the port's matrix, view and angle helpers against results worked out by hand. Matrix
 * elements are fixed point with 4096 as one, and table angles count 4096 to a full turn. The
 * helpers share globals: PortGraphicsInit fills ScreenScaleMatrix and UnitMatrix and sets the
 * screen size, and the offset and reference-view calls build on what it left. Tests of those calls
 * therefore begin with PortGraphicsInit, while the plain arithmetic tests need no set-up.
 */
#include "port/view_shims.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/screen_layer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

static TransformMatrix identity(int16_t d = 4096)
{
    TransformMatrix m;
    // Clears padding and translation too, because the tests compare whole matrices with memcmp.
    memset(&m, 0, sizeof m);
    m.m[0][0] = m.m[1][1] = m.m[2][2] = d;
    return m;
}

TEST(ViewShims, GraphicsInitSetsTheAspectOfTheScreen)
{
    struct Case {
        int w, h;
        // The vertical scale that makes a 4:3 picture: 4096 * 4h / 3w. For 256x240 that is 4096 *
        // 960 / 768 = 5120.
        int16_t aspect;
    } cases[] = {{320, 240, 4096}, {256, 240, 5120}, {512, 240, 2560}, {320, 480, 8192}};
    for (const Case &c : cases) {
        // A junk pattern first, so that an element the call forgets to write fails the comparison.
        memset(&ScreenScaleMatrix, 0x11, sizeof ScreenScaleMatrix);
        PortGraphicsInit(c.w, c.h, 0, 0, 0);
        TransformMatrix want = identity();
        want.m[1][1] = c.aspect;
        EXPECT_EQ(memcmp(&ScreenScaleMatrix, &want, sizeof want), 0) << c.w << "x" << c.h;
        TransformMatrix unit = identity();
        EXPECT_EQ(memcmp(&UnitMatrix, &unit, sizeof unit), 0);
        EXPECT_EQ(PortScreenWidth(), static_cast<uint32_t>(c.w));
    }
}

TEST(ViewShims, ZeroWidthKeepsTheIdentityInsteadOfDividing)
{
    // The aspect formula has the width as its divisor, so a width of 0 has to leave the vertical
    // scale at 4096.
    PortGraphicsInit(0, 240, 0, 0, 0);
    TransformMatrix want = identity();
    EXPECT_EQ(memcmp(&ScreenScaleMatrix, &want, sizeof want), 0);
}

TEST(ViewShims, ScreenOffsetCentreMovesTheGeometryOffset)
{
    PortGraphicsInit(512, 240, 0, 0, 0);
    PortScreenOffsetCentre();
    EXPECT_EQ(ScreenOffset.x, 256);
    EXPECT_EQ(ScreenOffset.y, 120);
    int32_t x, y;
    ReadGeometryOffset(&x, &y);
    EXPECT_EQ(x, 256);
    EXPECT_EQ(y, 120);
}

TEST(ViewShims, MultiplyRotationClampsAndWritesOnlyTheNine)
{
    // The product is r times m. Its first element is 2 * 20000 + 1 * -3 = 39997, which does not
    // fit 16 bits and is held at 32767. Element [0][1] tells the order of the factors: m times r
    // would give 20000 there, not 4096.
    TransformMatrix r = identity(8192);
    r.m[0][1] = 4096;
    SetRotationMatrix(&r);
    TransformMatrix m = identity();
    m.m[0][0] = 20000;
    m.m[1][0] = -3;
    TransformMatrix out;
    memset(&out, 0x7F, sizeof out);
    EXPECT_EQ(PortMultiplyRotation(&m, &out), &out);
    EXPECT_EQ(out.m[0][0], 32767);
    EXPECT_EQ(out.m[0][1], 4096) << "r[0][1] x m[1][1]";
    EXPECT_EQ(out.m[1][0], -6);
    EXPECT_EQ(out.m[2][2], 8192);
    EXPECT_EQ(out.t[0], 0x7F7F7F7F);
}

TEST(ViewShims, UnitComponentAndCordicRoot)
{
    // The result is a * 4096 / sqrt(c), with b the square of a. 5000 * 4096 / 7000 is 2925.7, cut
    // towards zero, so the negative case is -2925. A c of 0 yields 0.
    struct Case {
        int32_t a, b;
        uint32_t c;
        int negate;
        int32_t want;
    } cases[] = {
        {100, 10000, 1000000, 0, (100 << 12) / SquareRoot0(1000000)},
        {5000, 25000000, 49000000, 0, 2925},
        {-5000, 25000000, 49000000, 0, -2925},
        {5000, 25000000, 49000000, 1, -2925},
        {0, 0, 1000000, 0, 0},
        {3, 9, 0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PortUnitComponent(c.a, c.b, c.c, c.negate), c.want) << c.a << " " << c.b << " " << c.c;
    EXPECT_NEAR(PortUnitComponent(1000, 1000000, 1000000, 0), 4096, 2) << "a whole unit by the root path";
    // The root comes back in 4096ths: sqrt(1 << 20) is 1024, and 1024 * 4096 = 4194304. The test
    // allows an error of one part in 500.
    int32_t r = PortCordicRoot(1 << 20);
    EXPECT_NEAR(r, 4194304, 4194304 / 500);
}

TEST(ViewShims, ApplyMatrixPassesIdentityRowsThrough)
{
    TransformMatrix m = identity();
    m.m[1][0] = 2048;
    int32_t x, y, z;
    // Times 4096 these values no longer fit 32 bits, so the products need a wider type to come
    // back unchanged.
    PortApplyMatrix(&m, 0x7FFFFFFF, 4096, -0x7FFFFFFF, &x, &y, &z);
    EXPECT_EQ(x, 0x7FFFFFFF);
    EXPECT_EQ(z, -0x7FFFFFFF);
    // Row 1 is (2048, 4096, 0), so y is 100 / 2 + 40 = 90.
    PortApplyMatrix(&m, 100, 40, 5, &x, &y, &z);
    EXPECT_EQ(y, 90);
}

TEST(ViewShims, ScaleAndRotateMatrix)
{
    TransformMatrix m = identity();
    const int32_t v[3] = {2048, 8192, 4096};
    PortScaleMatrix(&m, v);
    EXPECT_EQ(m.m[0][0], 2048);
    EXPECT_EQ(m.m[1][1], 8192);
    EXPECT_EQ(m.m[2][2], 4096);
    TransformMatrix z = identity();
    PortRotateMatrixZ(&z, 0);
    EXPECT_EQ(z.m[0][1], 0);
    PortRotateMatrixZ(&z, 90 * 4096); // a quarter turn in 1/4096 degrees
    EXPECT_EQ(z.m[0][0], CosFixed(1024));
    EXPECT_EQ(z.m[0][1], -SinFixed(1024));
    EXPECT_EQ(z.m[1][0], SinFixed(1024));
}

TEST(ViewShims, ArcSineAndCosineSearchTheTable)
{
    // Compares sines and not angles, so any angle with the same table sine passes.
    for (int32_t a : {100, 333, 700}) EXPECT_EQ(SinFixed(PortArcSine(SinFixed(a))), SinFixed(a)) << a;
    EXPECT_EQ(PortArcSine(0), 1) << "the search never reaches angle 0";
    int32_t between = (SinFixed(300) + SinFixed(301)) / 2;
    // Keeps the value off the table entry for 300 when the mean rounds down to it. A value between
    // entries gives an odd angle.
    if (between == SinFixed(300)) between++;
    int32_t a = PortArcSine(between);
    EXPECT_EQ(a & 1, 1);
    EXPECT_NEAR(a, 300, 2);
    EXPECT_EQ(PortArcSine(-4096), -PortArcSine(4096));
    EXPECT_EQ(PortArcSine(9999), PortArcSine(4096));
    EXPECT_EQ(PortArcCosine(CosFixed(200)), 200);
    EXPECT_EQ(PortArcCosine(-CosFixed(200)), 2048 - 200);
    // INT32_MIN has no positive counterpart in 32 bits; it must act as the lowest legal value,
    // -4096.
    EXPECT_EQ(PortArcCosine(INT32_MIN), 2048 - PortArcCosine(4096));
}

TEST(ViewShims, ReferenceViewLooksAlongTheDepthAxis)
{
    PortGraphicsInit(320, 240, 0, 0, 0);
    int dummy;
    // The eye is at z -1000 and looks at the origin, so the origin ends up 1000 in front of it.
    // The parent pointer is set to provoke the warning, which two calls print once.
    ViewRecord view = {0, 0, -1000, 0, 0, 0, 0, &dummy};
    testing::internal::CaptureStderr();
    GsSetRefView2L(&view);
    GsSetRefView2L(&view);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[libgs] GsSetRefView2L: parent coordinates ignored\n");
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(ViewMatrix.m[i][j], i == j ? 4096 : 0, 4) << i << j;
    EXPECT_NEAR(ViewMatrix.t[2], 1000, 2);
    EXPECT_EQ(ViewMatrix.t[0], 0);
}

TEST(ViewShims, ReferenceViewOnTheEyeRollsOnly)
{
    PortGraphicsInit(512, 240, 0, 0, 0);
    // Eye and reference point coincide, so there is no direction to derive. What remains is the
    // screen matrix turned by minus the roll, without translation. The 512 width makes the aspect
    // differ from 4096, so a roll that starts from the identity is caught.
    ViewRecord view = {5, 6, 7, 5, 6, 7, 45 * 4096, nullptr};
    GsSetRefView2L(&view);
    TransformMatrix want = ScreenScaleMatrix;
    PortRotateMatrixZ(&want, -45 * 4096);
    EXPECT_EQ(memcmp(&ViewMatrix, &want, sizeof want), 0);
    EXPECT_EQ(ViewMatrix.t[0] | ViewMatrix.t[1] | ViewMatrix.t[2], 0);
}
