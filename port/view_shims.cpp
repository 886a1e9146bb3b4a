/*
 * Sets up the screen and builds the camera matrix in fixed point, where 4096 stands for one and a
 * full turn. PortGraphicsInit must run first: it records the screen size and fills the unit and
 * aspect matrices that the view starts from. GsSetRefView2L then multiplies roll, pitch and
 * heading onto the aspect matrix and leaves the result in ViewMatrix. It takes sines and cosines
 * straight from the eye-to-reference vector, through square roots instead of angles. The remaining
 * functions are matrix helpers and inverse sine and cosine by table search.
 */
#include "port/view_shims.h"

#include "sdklib/screen_layer.h"

#include <cstdio>
#include <cstring>

// Zero until PortGraphicsInit fills it. multiply_by copies it as its starting point, so it has to
// stay the identity.
TransformMatrix UnitMatrix;
TransformMatrix ScreenScaleMatrix;
TransformMatrix ViewMatrix;

static uint32_t g_width, g_height;
static uint8_t g_parent_message_written;

static void set_identity(TransformMatrix *m)
{
    memset(m, 0, sizeof *m);
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 4096;
}

void PortGraphicsInit(int width, int height, int flags, int dither, int rgb24)
{
    InitScreenBuffers(width, height, flags, dither, rgb24);
    // The size is kept to 16 bits, which also keeps g_height << 14 below within 32 bits.
    g_width = static_cast<uint16_t>(width);
    g_height = static_cast<uint16_t>(height);
    set_identity(&UnitMatrix);
    set_identity(&ScreenScaleMatrix);
    // A zero width has no aspect; the identity stays rather than dividing by it.
    if (g_width == 0) return;
    // q is height / width scaled by 16384, and the multiplication by (2^32 + 2) / 3 with the shift
    // divides it by three. The result is 4096 x (4/3) x height / width: 320x240 gives 12288, then
    // 4096, while 256x240 gives 15360, then 5120.
    uint32_t q = (g_height << 14) / g_width;
    uint32_t third = static_cast<uint32_t>((static_cast<uint64_t>(q) * 0x55555556u) >> 32);
    ScreenScaleMatrix.m[1][1] = static_cast<int16_t>(third);
}

uint32_t PortScreenWidth(void)
{
    return g_width;
}

uint32_t PortScreenHeight(void)
{
    return g_height;
}

void PortScreenOffsetCentre(void)
{
    ScreenOffset.x = static_cast<int16_t>(g_width >> 1);
    ScreenOffset.y = static_cast<int16_t>(g_height >> 1);
    ApplyScreenOffset();
}

static int16_t clamp16(int64_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Multiplies the current rotation matrix, on the left, by m. The product is collected apart, so
// out may be m itself; the translation of out is left alone.
TransformMatrix *PortMultiplyRotation(const TransformMatrix *m, TransformMatrix *out)
{
    TransformMatrix r;
    ReadRotationMatrix(&r);
    int16_t result[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            // Three products of 16-bit values can pass 32 bits, hence the 64-bit sum.
            int64_t sum =
                int64_t(r.m[i][0]) * m->m[0][j] + int64_t(r.m[i][1]) * m->m[1][j] + int64_t(r.m[i][2]) * m->m[2][j];
            result[i][j] = clamp16(sum >> 12);
        }
    memcpy(out->m, result, sizeof result);
    return out;
}

static void rotate_z(TransformMatrix *m, int32_t a)
{
    TransformMatrix z;
    memset(&z, 0, sizeof z);
    int32_t c = CosFixed(a), s = SinFixed(a);
    z.m[0][0] = static_cast<int16_t>(c);
    z.m[0][1] = static_cast<int16_t>(-s);
    z.m[1][0] = static_cast<int16_t>(s);
    z.m[1][1] = static_cast<int16_t>(c);
    z.m[2][2] = 4096;
    MultiplyMatrix(m, &z);
}

void PortRotateMatrixZ(TransformMatrix *m, int32_t angle)
{
    if (angle == 0) return;
    // The angle is in 1/4096 degree and the sine table takes 4096 to the turn: 90 degrees is
    // 368640, and 368640 / 360 = 1024.
    rotate_z(m, angle / 360);
}

// Scales row i by v[i], with 4096 as one: an entry of 4096 and a factor of 2048 give 2048.
// Products wrap at 32 bits and the result is cut to 16, without the clamping of
// PortMultiplyRotation.
TransformMatrix *PortScaleMatrix(TransformMatrix *m, const int32_t v[3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            int32_t p = static_cast<int32_t>(static_cast<uint32_t>(m->m[i][j]) * static_cast<uint32_t>(v[i]));
            m->m[i][j] = static_cast<int16_t>(p >> 12);
        }
    return m;
}

static int32_t apply_row(const int16_t row[3], int32_t x, int32_t y, int32_t z, int axis)
{
    const int32_t in[3] = {x, y, z};
    bool identity = true;
    for (int j = 0; j < 3; j++) identity = identity && row[j] == (j == axis ? 4096 : 0);
    // An identity row hands the coordinate back whole. Through the 32-bit sum below, 1000000 x
    // 4096 would wrap and return as -48576.
    if (identity) return in[axis];
    uint32_t sum = 0;
    for (int j = 0; j < 3; j++) sum += static_cast<uint32_t>(row[j]) * static_cast<uint32_t>(in[j]);
    return static_cast<int32_t>(sum) >> 12;
}

void PortApplyMatrix(const TransformMatrix *m, int32_t x, int32_t y, int32_t z, int32_t *ox, int32_t *oy, int32_t *oz)
{
    *ox = apply_row(m->m[0], x, y, z, 0);
    *oy = apply_row(m->m[1], x, y, z, 1);
    *oz = apply_row(m->m[2], x, y, z, 2);
}

// A hyperbolic CORDIC: each step shrinks y towards zero and scales x² - y², which starts as 4 x
// 6115501 x v, by a fixed factor. x therefore ends near 4096 x sqrt(v): 4194304 gives about
// 8388608. Shift 4 comes twice because the hyperbolic form needs that repeat to converge. Callers
// bring v into a suitable range first.
int32_t PortCordicRoot(int32_t v)
{
    static const int k_shifts[6] = {1, 2, 3, 4, 4, 5};
    int32_t x = static_cast<int32_t>(static_cast<uint32_t>(v) + 6115501u);
    int32_t y = static_cast<int32_t>(static_cast<uint32_t>(v) - 6115501u);
    for (int k : k_shifts) {
        // Both terms are taken before either variable changes, as each update needs the other's
        // old value.
        uint32_t dx = static_cast<uint32_t>(y >> k), dy = static_cast<uint32_t>(x >> k);
        if (y < 0) {
            x = static_cast<int32_t>(static_cast<uint32_t>(x) + dx);
            y = static_cast<int32_t>(static_cast<uint32_t>(y) + dy);
        } else {
            x = static_cast<int32_t>(static_cast<uint32_t>(x) - dx);
            y = static_cast<int32_t>(static_cast<uint32_t>(y) - dy);
        }
    }
    uint32_t d = static_cast<uint32_t>(y >> 6);
    return static_cast<int32_t>(y < 0 ? static_cast<uint32_t>(x) + d : static_cast<uint32_t>(x) - d);
}

// Counts the leading bits equal to the sign bit, from 1 to 32: 4096 gives 19. Zero and -1 are
// answered apart because __builtin_clz is undefined for 0.
static int leading_sign_bits(int32_t b)
{
    uint32_t u = static_cast<uint32_t>(b < 0 ? ~b : b);
    return u == 0 ? 32 : __builtin_clz(u);
}

// 64 x sqrt(q) through the CORDIC root with an even normalising shift.
static int32_t scaled_root(uint32_t q)
{
    // q must not be 0. Shifting by 2u multiplies the root by 2^u, which the final shift takes off:
    // 4096 has t = 12 and u = 5, becomes 4194304, and its root of about 8388608 >> 11 is about
    // 4096.
    int t = 31 - __builtin_clz(q);
    if (t <= 22) {
        int u = (22 - t) / 2;
        return PortCordicRoot(static_cast<int32_t>(q << (2 * u))) >> (6 + u);
    }
    int w = (t - 23) / 2;
    return PortCordicRoot(static_cast<int32_t>(q >> (2 * w))) >> (6 - w);
}

// The magnitude of sqrt(b / c) x 4096 by the shift-and-divide path (n <= 12).
static int32_t ratio_root(uint32_t b, uint32_t c, int n)
{
    // The two shifts add up to 12, so bs / cs is about 4096 x b / c without pushing bits off the
    // top of b. With b a quarter of c the quotient is 1024, and 64 x 32 = 2048.
    uint32_t cs = c >> (12 - n);
    uint32_t bs = b << n;
    // This prevents a division by zero and a quotient of 0, which scaled_root cannot take.
    if (cs == 0 || cs > bs) return 0;
    return scaled_root(bs / cs);
}

// Gives a / sqrt(c) scaled by 4096, where b is a squared. Small squares are divided exactly: 3, 9
// and 25 give 12288 / 5 = 2457. Larger ones go through ratio_root, and the sign is taken from a
// because squaring lost it.
int32_t PortUnitComponent(int32_t a, int32_t b, uint32_t c, int negate)
{
    int n = leading_sign_bits(b);
    int32_t result;
    if (n > 12) {
        int32_t r = SquareRoot0(static_cast<int32_t>(c));
        result = r == 0 ? 0 : static_cast<int32_t>((int64_t(a) << 12) / r);
    } else {
        int32_t magnitude = ratio_root(static_cast<uint32_t>(b), c, n);
        result = a < 0 ? -magnitude : magnitude;
    }
    return negate ? -result : result;
}

// The same two paths for a horizontal length known only by its square h2. The result has no sign,
// so the pitch stays within a quarter turn either way.
static int32_t cosine_component(uint32_t h2, uint32_t l2)
{
    int n = leading_sign_bits(static_cast<int32_t>(h2));
    if (n > 12) {
        int32_t r = SquareRoot0(static_cast<int32_t>(l2));
        return r == 0 ? 0 : static_cast<int32_t>((int64_t(SquareRoot0(static_cast<int32_t>(h2))) << 12) / r);
    }
    return ratio_root(h2, l2, n);
}

static void multiply_by(TransformMatrix *m, int16_t a, int16_t b, int16_t c, int16_t d, int i, int j)
{
    TransformMatrix x = UnitMatrix;
    x.m[i][i] = a;
    x.m[i][j] = b;
    x.m[j][i] = c;
    x.m[j][j] = d;
    MultiplyMatrix(m, &x);
}

void GsSetRefView2L(const ViewRecord *view)
{
    ViewMatrix = ScreenScaleMatrix;
    if (view->roll != 0) rotate_z(&ViewMatrix, static_cast<int32_t>(-static_cast<int64_t>(view->roll) / 360));
    uint32_t dx = static_cast<uint32_t>(view->refX) - static_cast<uint32_t>(view->eyeX);
    uint32_t dy = static_cast<uint32_t>(view->refY) - static_cast<uint32_t>(view->eyeY);
    uint32_t dz = static_cast<uint32_t>(view->refZ) - static_cast<uint32_t>(view->eyeZ);
    uint32_t h2 = dx * dx + dz * dz;
    uint32_t l2 = h2 + dy * dy;
    // With eye and reference at one point there is no direction to look in; ViewMatrix keeps only
    // the aspect and roll, and the eye position is not applied.
    if (l2 == 0) return;
    int32_t s = PortUnitComponent(static_cast<int32_t>(dy), static_cast<int32_t>(dy * dy), l2, 0);
    int32_t c = cosine_component(h2, l2);
    multiply_by(&ViewMatrix, static_cast<int16_t>(c), static_cast<int16_t>(-s), static_cast<int16_t>(s),
                static_cast<int16_t>(c), 1, 2);
    // Looking straight up or down leaves no heading, so that rotation is skipped. Looking along +z
    // gives sa = 0 and ca = 4096, which turns nothing.
    if (h2 != 0) {
        int32_t sa = PortUnitComponent(static_cast<int32_t>(dx), static_cast<int32_t>(dx * dx), h2, 1);
        int32_t ca = PortUnitComponent(static_cast<int32_t>(dz), static_cast<int32_t>(dz * dz), h2, 0);
        multiply_by(&ViewMatrix, static_cast<int16_t>(ca), static_cast<int16_t>(sa), static_cast<int16_t>(-sa),
                    static_cast<int16_t>(ca), 0, 2);
    }
    LongVector eye = {static_cast<int32_t>(0u - static_cast<uint32_t>(view->eyeX)),
                      static_cast<int32_t>(0u - static_cast<uint32_t>(view->eyeY)),
                      static_cast<int32_t>(0u - static_cast<uint32_t>(view->eyeZ))};
    LongVector t;
    // The translation is the negated eye position put through the finished rotation, so this has
    // to follow the multiplications above.
    ApplyMatrixLong(&ViewMatrix, &eye, &t);
    ViewMatrix.t[0] = t.x;
    ViewMatrix.t[1] = t.y;
    ViewMatrix.t[2] = t.z;
    if (view->parent && !g_parent_message_written) {
        fputs("[libgs] GsSetRefView2L: parent coordinates ignored\n", stderr);
        g_parent_message_written = 1;
    }
}

// A halving search that needs a table running one way over the quarter turn; rising tells which.
// Starting at 512 with steps adding up to 511, it answers from 1 to 1023, and returns early on an
// exact match.
static int32_t search_angle(int32_t value, int32_t (*table)(int32_t), int rising)
{
    int32_t a = 512;
    for (int step = 256; step >= 1; step >>= 1) {
        int32_t t = table(a);
        if (t == value) return a;
        bool up = rising ? value > t : value < t;
        a += up ? step : -step;
    }
    return a;
}

static int32_t clamp_unit(int32_t v)
{
    return v > 4096 ? 4096 : v;
}

int32_t PortArcSine(int32_t value)
{
    if (value >= 0) return search_angle(clamp_unit(value), SinFixed, 1);
    // INT32_MIN has no positive counterpart, so it is answered before the negation.
    int32_t magnitude = value == INT32_MIN ? 4096 : clamp_unit(-value);
    return -search_angle(magnitude, SinFixed, 1);
}

int32_t PortArcCosine(int32_t value)
{
    if (value >= 0) return search_angle(clamp_unit(value), CosFixed, 0);
    int32_t magnitude = value == INT32_MIN ? 4096 : clamp_unit(-value);
    // Uses cos(half turn - x) = -cos(x), so negative values land between 1025 and 2047.
    return 2048 - search_angle(magnitude, CosFixed, 0);
}
