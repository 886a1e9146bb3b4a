/*
 * Checks the two square roots, which keep about eight bits of precision and so come out slightly
 * low, and the three vector normalisers. Fixed cases pin exact results, including the error the
 * low precision leaves, while a seeded random run bounds that error over the positive range. The
 * normaliser tests look at the return value as well as the vector written.
 */
#include "tests/gte/gte_fixture.h"

#include <cmath>

TEST(SquareRoot, IntegerRootsToTablePrecision)
{
    const struct {
        int32_t a, root;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 1},
        {3, 1},
        {4, 2},
        {15, 3},
        {16, 4},
        {17, 4},
        {63, 7},
        {64, 8},
        {100, 10},
        {255, 15},
        {256, 16},
        {65535, 255},
        {65536, 256},
        {10000, 99},
        {2147483647, 46152},
    };
    for (const auto &c : cases) EXPECT_EQ(SquareRoot0(c.a), c.root) << c.a;
}

TEST(SquareRoot, NeverAboveAndLessThanOnePercentBelow)
{
    std::mt19937 rng(17);
    for (int n = 0; n < 100000; n++) {
        // The first draw is shifted right by 1 to 31, so it is non-negative as an int32_t and
        // small magnitudes turn up as often as large ones.
        int32_t a = (int32_t)(rng() >> (rng() % 31 + 1));
        double exact = std::sqrt((double)a);
        int32_t root = SquareRoot0(a);
        ASSERT_LE(root, exact + 1e-9) << a;
        // The extra 1 allows for dropping the fraction: for 3 the true root is 1.73, the result 1
        // and the bound 0.72.
        ASSERT_GE(root, exact * 0.992 - 1) << a; // an 8-bit mantissa: under 0.8 % low
    }
}

TEST(SquareRoot, FixedPointRoots)
{
    // Argument and result carry 12 fraction bits, so 8192 is 2.0 and its root, 1.41421 * 4096 =
    // 5792.6, is cut to 5792; 1 is 1/4096, whose root 1/64 is 64.
    EXPECT_EQ(SquareRoot12(4096), 4096);
    EXPECT_EQ(SquareRoot12(8192), 5792);
    EXPECT_EQ(SquareRoot12(1), 64);
    EXPECT_EQ(SquareRoot12(4096 * 100), 40960);
}

TEST(SquareRoot, NegativeArgumentsWarnTwiceAndStayInTheTable)
{
    int32_t result = 0;
    testing::internal::CaptureStderr();
    result = SquareRoot0(-5);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[W]["), std::string::npos);
    size_t negative = out.find("][SquareRoot0_impl] SquareRoot0(-5) negative value");
    size_t bounds = out.find("][SquareRoot0_impl] SquareRoot0(-5) out of bounds");
    EXPECT_NE(negative, std::string::npos) << out;
    EXPECT_NE(bounds, std::string::npos) << out;
    EXPECT_LT(negative, bounds);
    // The value returned after the two warnings is pinned too, though it is no root.
    EXPECT_EQ(result, 2);

    const struct {
        int32_t a, root;
    } cases[] = {{-1, 56600}, {INT32_MIN, 32768}};
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(SquareRoot0(c.a), c.root);
        std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_NE(lines.find("out of bounds"), std::string::npos) << lines;
    }

    testing::internal::CaptureStderr();
    SquareRoot12(-7);
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("][SquareRoot12_impl] SquareRoot12(-7) negative value"), std::string::npos) << out;
    EXPECT_NE(out.find("][SquareRoot12_impl] SquareRoot12(-7) out of bounds"), std::string::npos) << out;
}

TEST(SquareRoot, PositiveArgumentsAreSilent)
{
    testing::internal::CaptureStderr();
    SquareRoot0(123456);
    SquareRoot12(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Normalise, UnitLengthVectors)
{
    const struct {
        int16_t x, y, z;
        int16_t ox, oy, oz;
        int32_t d;
    } cases[] = {
        {4096, 0, 0, 4096, 0, 0, 16777216}, {3, 4, 0, 2457, 3276, 0, 25},
        {100, 0, 0, 4098, 0, 0, 10000},     {0, 0, 0, 0, 0, 0, 0},
        {1, 1, 1, 2364, 2364, 2364, 3},     {15, 0, 0, 4095, 0, 0, 225},
        {16, 0, 0, 4096, 0, 0, 256},        {0, -7, 0, 0, -4095, 0, 49},
    };
    for (const auto &c : cases) {
        LongVector in{c.x, c.y, c.z};
        // The 1s show that a zero vector really has zeros written for it, and 0x77 that pad is
        // left alone.
        ShortVector out{1, 1, 1, 0x77};
        // The return value is x*x + y*y + z*z before scaling: 3, 4, 0 gives 25, and the scaled
        // parts 2457.6 and 3276.8 are cut toward zero.
        EXPECT_EQ(NormaliseVector(&in, &out), c.d) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(out.x, c.ox);
        EXPECT_EQ(out.y, c.oy);
        EXPECT_EQ(out.z, c.oz);
        EXPECT_EQ(out.pad, 0x77);
    }
}

TEST(Normalise, LongVectorsStillComeOutNearUnitLength)
{
    const ShortVector ins[] = {
        {32767, 32767, 32767, 0}, {-32768, -32768, -32768, 0}, {32767, 32767, 0, 0}, {-32768, 20000, 32767, 0}};
    for (const ShortVector &in : ins) {
        ShortVector out;
        int32_t d = NormaliseVectorShort(&in, &out);
        // Three squares of -32768 add up to 3221225472, past INT32_MAX, so the sum is formed and
        // compared as unsigned.
        EXPECT_EQ((uint32_t)d, (uint32_t)(in.x * in.x + (uint32_t)(in.y * in.y) + (uint32_t)(in.z * in.z)));
        double length = std::sqrt((double)out.x * out.x + (double)out.y * out.y + (double)out.z * out.z);
        EXPECT_NEAR(length, 4096.0, 16.0) << in.x << "," << in.y << "," << in.z;
        EXPECT_EQ(out.x < 0, in.x < 0);
    }
}

TEST(Normalise, LongFormReturnsX)
{
    LongVector in{0x10003, 4, 0}, out; // only the low 16 bits of each component count
    // Unlike the other two forms, this one returns the scaled x and not the squared length.
    EXPECT_EQ(NormaliseVectorLong(&in, &out), 2457);
    EXPECT_EQ(out.y, 3276);
    EXPECT_EQ(Flag(), 0u);
}
