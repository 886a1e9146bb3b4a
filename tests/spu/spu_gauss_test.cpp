/*
 * Checks the table of interpolation weights in three ways: exact values for a few rows, symmetry
 * and total weight for all rows, and smoothness of the curve the rows are cut from.
 */
#include "quon/spu/spu.h"

#include <gtest/gtest.h>

#include <vector>

static std::vector<int> Row(int r)
{
    return {SpuGaussTable.rows[r][0], SpuGaussTable.rows[r][1], SpuGaussTable.rows[r][2], SpuGaussTable.rows[r][3]};
}

TEST(GaussTable, FixedRows)
{
    EXPECT_EQ(Row(0), (std::vector<int>{4807, 22963, 4871, -1}));
    EXPECT_EQ(Row(1), (std::vector<int>{4744, 22962, 4935, -1}));
    EXPECT_EQ(Row(64), (std::vector<int>{1756, 20944, 9901, 39}));
    EXPECT_EQ(Row(127), (std::vector<int>{424, 15948, 15855, 412}));
    EXPECT_EQ(Row(128), (std::vector<int>{412, 15855, 15948, 424}));
    EXPECT_EQ(Row(255), (std::vector<int>{-1, 4871, 22963, 4807}));
}

TEST(GaussTable, MirrorRowsAreReversedAndEveryRowSumsToUnity)
{
    // Reading time backwards must give the same weights reversed. Row 0 sums to 4807 + 22963 +
    // 4871 - 1 = 32640, a little under 32768, and rounding may move a row by 1.
    for (int r = 0; r < 256; r++) {
        std::vector<int> row = Row(r), mirror = Row(255 - r);
        EXPECT_EQ(row, std::vector<int>(mirror.rbegin(), mirror.rend())) << r;
        int sum = row[0] + row[1] + row[2] + row[3];
        EXPECT_GE(sum, 32639) << r;
        EXPECT_LE(sum, 32641) << r;
    }
}

TEST(GaussTable, HalfKernelRisesSmoothly)
{
    // Rows r take entries 255-r, 511-r, 256+r and r of one 512-entry rising edge.
    std::vector<int> h(512);
    for (int r = 0; r < 256; r++) {
        h[r] = SpuGaussTable.rows[r][3];
        h[256 + r] = SpuGaussTable.rows[r][2];
        EXPECT_EQ(SpuGaussTable.rows[r][0], SpuGaussTable.rows[255 - r][3]);
        EXPECT_EQ(SpuGaussTable.rows[r][1], SpuGaussTable.rows[255 - r][2]);
    }
    // The two halves meet at index 256, where 4807 is followed by 4871. The second check limits
    // how far neighbouring steps differ, so one wrong entry shows up even if the curve still
    // rises.
    for (int i = 1; i < 512; i++) EXPECT_GE(h[i], h[i - 1]) << i;
    for (int i = 1; i < 511; i++) EXPECT_LE(std::abs(h[i + 1] - 2 * h[i] + h[i - 1]), 4) << i;
}
