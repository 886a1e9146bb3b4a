// Sine, cosine and arctangent from their tables, and rotation matrices from angles.

#include "quon/libgte/gte_internal.h"

#include <array>
#include <cmath>
#include <numbers>

// Turns angles, 4096 to a turn, into sines and cosines where 4096 stands for one, and coordinates
// back into angles. The two tables are built in floating point on first use and then only read;
// everything after that is integer work. The matrix builders take all six values from TrigOf,
// multiply them with Fx and write through StoreRows, whereas the RotateMatrixAbout functions
// change an existing matrix in place through RotateRows.
struct SinCosRow {
    int16_t sine, cosine;
};

static const SinCosRow *SinCosTable()
{
    // A local static is built once, even if threads race to the first call. Row 1024, a quarter
    // turn, is {4096, 0}.
    static const std::array<SinCosRow, 4096> table = [] {
        std::array<SinCosRow, 4096> rows{};
        for (int i = 0; i < 4096; i++) {
            double a = 2.0 * std::numbers::pi * i / 4096.0;
            rows[i] = {(int16_t)std::lround(4096.0 * std::sin(a)), (int16_t)std::lround(4096.0 * std::cos(a))};
        }
        return rows;
    }();
    return table.data();
}

// The arctangent of i / 1024 in 4096-a-turn units, taken three eighths of a step on.
static const int16_t *AtanTable()
{
    // There are 1025 entries because equal magnitudes give index 1024, whose entry is 512, an
    // eighth of a turn.
    static const std::array<int16_t, 1025> table = [] {
        std::array<int16_t, 1025> entries{};
        for (int i = 0; i < 1025; i++)
            entries[i] = (int16_t)std::lround(std::atan((i + 0.375) / 1024.0) * 2048.0 / std::numbers::pi);
        return entries;
    }();
    return table.data();
}

static uint32_t Magnitude(int32_t value)
{
    // Subtracting as unsigned gives INT_MIN the magnitude 0x80000000, where a signed negation
    // would overflow.
    return value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
}

int32_t SinFixed(int32_t angle)
{
    if (angle >= 0) return SinCosTable()[angle & 0xFFF].sine;
    // Sine is odd, so the magnitude is looked up and the result negated: -1024 gives -4096. The
    // mask drops whole turns.
    return -SinCosTable()[Magnitude(angle) & 0xFFF].sine;
}

int32_t CosFixed(int32_t angle)
{
    return SinCosTable()[Magnitude(angle) & 0xFFF].cosine;
}

int32_t Atan2Fixed(int32_t y, int32_t x)
{
    // Without this test the second branch would divide by zero.
    if (x == 0 && y == 0) return 0;
    uint32_t ay = Magnitude(y), ax = Magnitude(x);
    int32_t g;
    // The smaller magnitude goes over the larger, which keeps the index within 0 to 1024. From
    // 0x200000 up the divisor is scaled down instead, as the shift by 10 could overflow. For y 2,
    // x 1 the index is 512, the entry 302 and g 1024 - 302 = 722.
    if (ay < ax)
        g = AtanTable()[ay < 0x200000 ? (ay << 10) / ax : ay / (ax >> 10)];
    else
        g = 1024 - AtanTable()[ax < 0x200000 ? (ax << 10) / ay : ax / (ay >> 10)];
    // Mirrors into the left half, then below the axis: y 2, x -1 gives 1326, and y -2, x -1 gives
    // -1326.
    if (x < 0) g = 2048 - g;
    return y < 0 ? -g : g;
}

// p (x) q: a 32-bit product shifted down by 12 (sines and cosines never overflow it).
static int32_t Fx(int32_t p, int32_t q)
{
    // The shift rounds down, so moving a minus sign across it can change an element by one: -1 >>
    // 12 is -1, but -(1 >> 12) is 0.
    return (p * q) >> 12;
}

struct AngleTrig {
    int32_t sx, cx, sy, cy, sz, cz;
};

static AngleTrig TrigOf(const ShortVector *angles)
{
    return {SinFixed(angles->x), CosFixed(angles->x), SinFixed(angles->y),
            CosFixed(angles->y), SinFixed(angles->z), CosFixed(angles->z)};
}

static void StoreRows(TransformMatrix *out, const int32_t e[9])
{
    for (int k = 0; k < 9; k++) GteElement(*out, k) = (int16_t)e[k];
}

// The product Rx Ry Rz, so a column vector is turned about Z first. A z angle of 1024 alone gives
// rows (0, -4096, 0), (4096, 0, 0), (0, 0, 4096).
TransformMatrix *MatrixFromAnglesXYZ(const ShortVector *angles, TransformMatrix *out)
{
    const auto [sx, cx, sy, cy, sz, cz] = TrigOf(angles);
    int32_t t = Fx(-sy, cz), u = Fx(-sy, sz);
    const int32_t e[9] = {Fx(cy, cz),
                          (-(cy * sz)) >> 12,
                          sy,
                          Fx(sz, cx) - Fx(t, sx),
                          Fx(cz, cx) + Fx(u, sx),
                          (-(sx * cy)) >> 12,
                          Fx(sz, sx) + Fx(t, cx),
                          Fx(sx, cz) - Fx(u, cx),
                          Fx(cy, cx)};
    StoreRows(out, e);
    return out;
}

// The product Ry Rx Rz: Z acts first, then X, then Y.
TransformMatrix *MatrixFromAnglesYXZ(const ShortVector *angles, TransformMatrix *out)
{
    const auto [sx, cx, sy, cy, sz, cz] = TrigOf(angles);
    int32_t t1 = Fx(sx, sy), t2 = Fx(sx, cy);
    const int32_t e[9] = {Fx(cz, cy) + Fx(sz, t1), Fx(t1, cz) - Fx(sz, cy), Fx(sy, cx), Fx(sz, cx), Fx(cz, cx), -sx,
                          Fx(sz, t2) - Fx(sy, cz), Fx(sz, sy) + Fx(t2, cz), Fx(cy, cx)};
    StoreRows(out, e);
    return out;
}

// The product Rz Ry Rx: X acts first, then Y, then Z.
TransformMatrix *MatrixFromAnglesZYX(const ShortVector *angles, TransformMatrix *out)
{
    const auto [sx, cx, sy, cy, sz, cz] = TrigOf(angles);
    int32_t t1 = Fx(sy, sx), t3 = Fx(sy, cx);
    const int32_t e[9] = {Fx(cz, cy),
                          Fx(t1, cz) - Fx(sz, cx),
                          Fx(t3, cz) + Fx(sz, sx),
                          Fx(sz, cy),
                          Fx(cz, cx) + Fx(t1, sz),
                          Fx(t3, sz) - Fx(sx, cz),
                          -sy,
                          Fx(sx, cy),
                          Fx(cy, cx)};
    StoreRows(out, e);
    return out;
}

// m = R . m for a rotation in the plane of rows a and b: they become (a c - b s, a s + b c) >> 12.
// About Y the plane runs from z to x, hence the negated sine there.
static void RotateRows(TransformMatrix *m, int a, int b, int32_t s, int32_t c)
{
    for (int j = 0; j < 3; j++) {
        // Both old values are read before either row is written, since each result needs both.
        int32_t ra = m->m[a][j], rb = m->m[b][j];
        m->m[a][j] = (int16_t)((ra * c - rb * s) >> 12);
        m->m[b][j] = (int16_t)((ra * s + rb * c) >> 12);
    }
}

TransformMatrix *RotateMatrixAboutX(int32_t angle, TransformMatrix *m)
{
    RotateRows(m, 1, 2, SinFixed((int16_t)angle), CosFixed((int16_t)angle));
    return m;
}

TransformMatrix *RotateMatrixAboutY(int32_t angle, TransformMatrix *m)
{
    RotateRows(m, 0, 2, -SinFixed((int16_t)angle), CosFixed((int16_t)angle));
    return m;
}

TransformMatrix *RotateMatrixAboutZ(int32_t angle, TransformMatrix *m)
{
    RotateRows(m, 0, 1, SinFixed((int16_t)angle), CosFixed((int16_t)angle));
    return m;
}
