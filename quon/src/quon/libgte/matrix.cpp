// Matrix-vector products on the registers, matrix products and compositions.

#include "quon/libgte/gte_internal.h"

#include <cstring>

// Multiplies matrices by vectors through the MAC and IR registers, and builds matrix products by
// running one column at a time. MatrixVectorCore adds bits to FLAG but neither clears nor
// summarises it, so its callers must do both around it. Results are fixed point with 12 fraction
// bits, where 4096 is 1.0. Callers take IR1-3 where 16-bit saturation is wanted and MAC1-3 where
// the wider value matters. The functions at the end work directly on memory and leave the
// registers unchanged.
void MatrixVectorCore(int sf, int lm, const int16_t m[3][3], int32_t vx, int32_t vy, int32_t vz, int32_t tx, int32_t ty,
                      int32_t tz)
{
    const int32_t t[3] = {tx, ty, tz};
    for (int i = 0; i < 3; i++) {
        // The translation is in whole units, so it is scaled to match the products. With m = 4096,
        // vx = 100 and tx = 5 the sum is 20480 + 409600, and >> 12 gives 105.
        int64_t sum = (int64_t)t[i] * 4096 + (int64_t)m[i][0] * vx + (int64_t)m[i][1] * vy + (int64_t)m[i][2] * vz;
        // The range test sees the full sum, before the shift and the cut to 32 bits.
        GteTestMac(i, sum);
        g_gte.mac[i + 1] = GteShiftSum(sum, sf);
    }
    // The vector arrives by value, so callers may pass IR1-3 themselves even though they are
    // overwritten here.
    GteIRFromMac(lm);
}

// a . b on the 3 x 3 parts through the saturating IR registers; FLAG keeps the last
// column's bits and V0 is left holding b's last column.
static void MultiplyInto(const TransformMatrix *a, const TransformMatrix *b, int16_t out[3][3])
{
    // The product is collected locally because out may be a's own matrix, whose rows are still
    // needed for the later columns.
    int16_t result[3][3];
    for (int j = 0; j < 3; j++) {
        g_gte.flag = 0;
        MatrixVectorCore(1, 0, a->m, b->m[0][j], b->m[1][j], b->m[2][j], 0, 0, 0);
        // Taking IR clamps an element that leaves the 16-bit range instead of wrapping it. 2048
        // times 2048 gives 1024, that is 0.5 * 0.5 = 0.25.
        for (int i = 0; i < 3; i++) result[i][j] = g_gte.ir[i + 1];
    }
    // b is read before the copy to out, so a and b may be the same matrix.
    g_gte.v[0].x = b->m[0][2];
    g_gte.v[0].y = b->m[1][2];
    g_gte.v[0].z = b->m[2][2];
    GteFinishFlag();
    std::memcpy(out, result, sizeof result);
}

// The translation of a is not changed.
TransformMatrix *MultiplyMatrix(TransformMatrix *a, const TransformMatrix *b)
{
    MultiplyInto(a, b, a->m);
    return a;
}

// The product goes to the rotation registers, whose translation stays; the returned a is not the
// product.
TransformMatrix *MultiplyMatrixToRotation(TransformMatrix *a, const TransformMatrix *b)
{
    MultiplyInto(a, b, g_gte.rotation.m);
    return a;
}

// Keeps the low 16 bits of each component: 40000 becomes -25536.
static void LoadVertex0Translation(const TransformMatrix *m)
{
    g_gte.v[0].x = (int16_t)m->t[0];
    g_gte.v[0].y = (int16_t)m->t[1];
    g_gte.v[0].z = (int16_t)m->t[2];
}

static int32_t WrappingAdd(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

// Builds the transform that applies b first and then a: the rotation is a times b, and the
// translation is a's plus a's rotation applied to b's. out is written last, so it may be a or b.
TransformMatrix *ComposeTransform(const TransformMatrix *a, const TransformMatrix *b, TransformMatrix *out)
{
    int16_t rotation[3][3];
    for (int j = 0; j < 3; j++) {
        g_gte.flag = 0;
        MatrixVectorCore(1, 0, a->m, b->m[0][j], b->m[1][j], b->m[2][j], 0, 0, 0);
        for (int i = 0; i < 3; i++) rotation[i][j] = g_gte.ir[i + 1];
    }
    LoadVertex0Translation(b);
    const ShortVector &v = g_gte.v[0];
    // Drops the flags of the rotation columns; FLAG ends up describing the translation step alone.
    g_gte.flag = 0;
    MatrixVectorCore(1, 0, a->m, v.x, v.y, v.z, 0, 0, 0);
    GteFinishFlag();
    int32_t t[3];
    // a's translation is added outside the core, so it takes no part in the 44-bit test and the
    // sum wraps at 32 bits.
    for (int i = 0; i < 3; i++) t[i] = WrappingAdd(a->t[i], g_gte.mac[i + 1]);
    std::memcpy(out->m, rotation, sizeof rotation);
    std::memcpy(out->t, t, sizeof t);
    return out;
}

// Computes the same composition, but through the rotation registers and with m0's translation
// inside the tested sum. Returns MAC3, the value also stored in dst->t[2].
int32_t ComposeTransformRegisters(const TransformMatrix *m0, const TransformMatrix *src, TransformMatrix *dst)
{
    TransformMatrix &r = g_gte.rotation;
    SetRotationMatrix(m0);
    int16_t rotation[3][3];
    for (int j = 0; j < 3; j++) {
        MatrixVectorCore(1, 0, r.m, src->m[0][j], src->m[1][j], src->m[2][j], 0, 0, 0);
        for (int i = 0; i < 3; i++) rotation[i][j] = g_gte.ir[i + 1];
    }
    SetTranslationVector(m0);
    LoadVertex0Translation(src);
    const ShortVector &v = g_gte.v[0];
    g_gte.flag = 0;
    MatrixVectorCore(1, 0, r.m, v.x, v.y, v.z, r.t[0], r.t[1], r.t[2]);
    GteFinishFlag();
    // dst is written after the last read of src and m0, so it may be either of them.
    std::memcpy(dst->m, rotation, sizeof rotation);
    for (int i = 0; i < 3; i++) dst->t[i] = g_gte.mac[i + 1];
    return g_gte.mac[3];
}

// A null t means no translation. Clearing FLAG here makes the returned word describe this product
// alone.
static uint32_t RegisterProduct(const TransformMatrix &m, int32_t x, int32_t y, int32_t z, const int32_t *t)
{
    g_gte.flag = 0;
    MatrixVectorCore(1, 0, m.m, x, y, z, t ? t[0] : 0, t ? t[1] : 0, t ? t[2] : 0);
    return GteFinishFlag();
}

static uint32_t RotateVertex(int index, const int32_t *t)
{
    const ShortVector &v = g_gte.v[index];
    return RegisterProduct(g_gte.rotation, v.x, v.y, v.z, t);
}

uint32_t RotateVertex0()
{
    return RotateVertex(0, nullptr);
}
uint32_t RotateVertex1()
{
    return RotateVertex(1, nullptr);
}
uint32_t RotateVertex2()
{
    return RotateVertex(2, nullptr);
}
uint32_t RotateTranslateVertex0()
{
    return RotateVertex(0, g_gte.rotation.t);
}
uint32_t RotateTranslateVertex1()
{
    return RotateVertex(1, g_gte.rotation.t);
}
uint32_t RotateTranslateVertex2()
{
    return RotateVertex(2, g_gte.rotation.t);
}
// Still uses the rotation matrix; the back colour merely takes the place of the translation.
uint32_t RotateVertex0PlusBack()
{
    return RotateVertex(0, g_gte.light.t);
}
uint32_t RotateVertex1PlusBack()
{
    return RotateVertex(1, g_gte.light.t);
}
uint32_t RotateVertex2PlusBack()
{
    return RotateVertex(2, g_gte.light.t);
}

// The result replaces IR1-3, so a second call rotates the already rotated vector.
uint32_t RotateIR()
{
    return RegisterProduct(g_gte.rotation, g_gte.ir[1], g_gte.ir[2], g_gte.ir[3], nullptr);
}

uint32_t LightColourTimesIR()
{
    return RegisterProduct(g_gte.light_colour, g_gte.ir[1], g_gte.ir[2], g_gte.ir[3], nullptr);
}

uint32_t RotateTranslateVector(const ShortVector *v, LongVector *out, uint32_t *out_flag)
{
    // The whole struct is copied, pad included, unlike LoadVertex0.
    g_gte.v[0] = *v;
    RotateTranslateVertex0();
    ReadMacVector(out);
    *out_flag = g_gte.flag;
    return g_gte.flag;
}

// Splits a component into a high part (|c| >> 15) and the low 15 bits, each signed.
static void SplitComponent(int32_t c, int32_t *hi, int32_t *lo)
{
    // Negating as unsigned also works for INT32_MIN, which has no positive 32-bit counterpart.
    uint32_t magnitude = c < 0 ? 0u - (uint32_t)c : (uint32_t)c;
    // 100000 splits into 3 and 1696, and -100000 into -3 and -1696.
    int32_t high = (int32_t)(magnitude >> 15), low = (int32_t)(magnitude & 0x7FFF);
    *hi = (int16_t)(c < 0 ? -high : high);
    *lo = c < 0 ? -low : low;
}

// m . v >> 12 for full 32-bit components: exact for |c| < 2^30.
LongVector *ApplyMatrixLong(const TransformMatrix *m, const LongVector *v, LongVector *out)
{
    const TransformMatrix &r = g_gte.rotation;
    SetRotationMatrix(m);
    int32_t hi[3], lo[3];
    SplitComponent(v->x, &hi[0], &lo[0]);
    SplitComponent(v->y, &hi[1], &lo[1]);
    SplitComponent(v->z, &hi[2], &lo[2]);
    // The high parts go through unshifted, so that no fraction bits are lost before they are
    // scaled.
    MatrixVectorCore(0, 0, r.m, hi[0], hi[1], hi[2], 0, 0, 0);
    // Saved because the second pass overwrites MAC1-3.
    const int32_t high[3] = {g_gte.mac[1], g_gte.mac[2], g_gte.mac[3]};
    // FLAG reports the low pass only.
    g_gte.flag = 0;
    MatrixVectorCore(1, 0, r.m, lo[0], lo[1], lo[2], 0, 0, 0);
    GteFinishFlag();
    // The high part weighs 2^15 and the result is shifted by 12, which leaves a factor of 8. With
    // an element of 4096 and x = 100000, 12288 * 8 + 1696 gives 100000 again.
    out->x = (int32_t)((uint32_t)high[0] * 8u + (uint32_t)g_gte.mac[1]);
    out->y = (int32_t)((uint32_t)high[1] * 8u + (uint32_t)g_gte.mac[2]);
    out->z = (int32_t)((uint32_t)high[2] * 8u + (uint32_t)g_gte.mac[3]);
    return out;
}

// The sum is 64 bits wide because three 16-bit products can reach 3 * 2^30. Nothing is saturated
// and FLAG stays as it was.
static void ShortProduct(const int16_t m[3][3], const ShortVector *v, LongVector *out)
{
    int32_t result[3];
    for (int i = 0; i < 3; i++)
        result[i] = (int32_t)(((int64_t)m[i][0] * v->x + (int64_t)m[i][1] * v->y + (int64_t)m[i][2] * v->z) >> 12);
    out->x = result[0];
    out->y = result[1];
    out->z = result[2];
}

LongVector *ApplyMatrixShort(const TransformMatrix *m, const ShortVector *v, LongVector *out)
{
    ShortProduct(m->m, v, out);
    return out;
}

LongVector *ApplyRotationShort(const ShortVector *v, LongVector *out)
{
    ShortProduct(g_gte.rotation.m, v, out);
    return out;
}

TransformMatrix *TransposeMatrix(const TransformMatrix *m, TransformMatrix *out)
{
    // The temporary lets out be m itself; the translation of out is not written.
    int16_t t[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) t[i][j] = m->m[j][i];
    std::memcpy(out->m, t, sizeof t);
    return out;
}

// Each element times its column's full 32-bit component, modulo 2^32, then >> 12.
TransformMatrix *ScaleMatrixColumns(TransformMatrix *m, const LongVector *v)
{
    // Column j is scaled by component j: 2048 times 8192, >> 12, gives 4096. The result is cut to
    // 16 bits, not clamped.
    const int32_t scale[3] = {v->x, v->y, v->z};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m->m[i][j] = (int16_t)((int32_t)((uint32_t)m->m[i][j] * (uint32_t)scale[j]) >> 12);
    return m;
}

TransformMatrix *SetMatrixTranslation(TransformMatrix *m, const LongVector *v)
{
    m->t[0] = v->x;
    m->t[1] = v->y;
    m->t[2] = v->z;
    return m;
}
