// Outer products of two 16-bit vectors; FLAG holds only the IR clamps.

#include "quon/libgte/gte_internal.h"

// p q - r s of 16-bit factors: at most 2^31 - 2^15 in size, so 32 bits hold it.
static int32_t CrossTerm(int32_t p, int32_t q, int32_t r, int32_t s)
{
    return p * q - r * s;
}

// With shift 12, (4096, 0, 0) and (0, 4096, 0) give MAC3 = 4096. MAC1-3 keep the unclamped result
// and IR1-3 the saturated one.
static void OuterProduct(int16_t ax, int16_t ay, int16_t az, int16_t bx, int16_t by, int16_t bz, int shift, int lm)
{
    g_gte.mac[1] = CrossTerm(ay, bz, az, by) >> shift;
    g_gte.mac[2] = CrossTerm(az, bx, ax, bz) >> shift;
    g_gte.mac[3] = CrossTerm(ax, by, ay, bx) >> shift;
    // Cleared just before the saturation, which is the one step here that sets bits.
    g_gte.flag = 0;
    GteIRFromMac(lm);
    // A clamp of IR3 sets its own bit but not the summary.
    if (g_gte.flag & (FLAG_IR1_SATURATED | FLAG_IR2_SATURATED)) g_gte.flag |= FLAG_SUMMARY;
}

static void OuterProductLong(const LongVector *a, const LongVector *b, int shift, LongVector *out)
{
    // Each component is cut to its low 16 bits before the product.
    OuterProduct((int16_t)a->x, (int16_t)a->y, (int16_t)a->z, (int16_t)b->x, (int16_t)b->y, (int16_t)b->z, shift, 0);
    ReadMacVector(out);
}

LongVector *OuterProduct0(const LongVector *a, const LongVector *b, LongVector *out)
{
    OuterProductLong(a, b, 0, out);
    return out;
}

LongVector *OuterProduct12(const LongVector *a, const LongVector *b, LongVector *out)
{
    OuterProductLong(a, b, 12, out);
    return out;
}

// The rotation diagonal is the first vector and IR1-3 the second. The result replaces IR1-3, so a
// repeated call works on new input.
void OuterProductRegisters()
{
    const TransformMatrix &r = g_gte.rotation;
    OuterProduct(r.m[0][0], r.m[1][1], r.m[2][2], g_gte.ir[1], g_gte.ir[2], g_gte.ir[3], 12, 0);
}

void OuterProductCommand(uint32_t command)
{
    const TransformMatrix &r = g_gte.rotation;
    OuterProduct(r.m[0][0], r.m[1][1], r.m[2][2], g_gte.ir[1], g_gte.ir[2], g_gte.ir[3], GteSf(command) ? 12 : 0,
                 GteLm(command));
}

int32_t OuterProductLong12(const LongVector *a, const LongVector *b, LongVector *out)
{
    // The product itself does not read the diagonal; this leaves a in the registers, where
    // OuterProductRegisters would take it as its first vector. R12 and R23 change as well.
    LoadRotationDiagonal(a);
    OuterProductLong(a, b, 12, out);
    // Returns the y component, also found in out->y.
    return g_gte.mac[2];
}

// R11/R12 and R22/R23 take x and y widened to 32 bits: the high halves are their signs.
static void OuterProductShort(const ShortVector *a, const ShortVector *b, int shift)
{
    const LongVector wide{a->x, a->y, a->z};
    LoadRotationDiagonal(&wide);
    OuterProduct(a->x, a->y, a->z, b->x, b->y, b->z, shift, 0);
}

int32_t OuterProductShort12(const ShortVector *a, const ShortVector *b, LongVector *out)
{
    OuterProductShort(a, b, 12);
    ReadMacVector(out);
    return g_gte.mac[2];
}

int32_t OuterProductShort0(const ShortVector *a, const ShortVector *b, LongVector *out)
{
    OuterProductShort(a, b, 0);
    ReadMacVector(out);
    return g_gte.mac[2];
}

// Stores the result clamped to 16 bits and returns its z component, where the LongVector forms
// return y.
int32_t OuterProductShortIR12(const ShortVector *a, const ShortVector *b, ShortVector *out)
{
    OuterProductShort(a, b, 12);
    ReadIRShort(out);
    return g_gte.ir[3];
}

int32_t OuterProductShortIR0(const ShortVector *a, const ShortVector *b, ShortVector *out)
{
    OuterProductShort(a, b, 0);
    ReadIRShort(out);
    return g_gte.ir[3];
}
