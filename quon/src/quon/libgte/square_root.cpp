// Integer square roots and normalisation by table lookup on a normalised mantissa.
// None of these touches the registers.

#include "quon/libgte/gte_internal.h"
#include "quon/log/log.h"

struct RootTable {
    int16_t entry[192];
};

static constexpr uint32_t IntegerSqrt(uint64_t n)
{
    uint64_t r = 0;
    for (uint64_t bit = uint64_t(1) << 62; bit; bit >>= 2) {
        if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
    }
    return (uint32_t)r;
}

// floor(512 sqrt(64 + i)) and floor(32768 / sqrt(64 + i)), for mantissas 64..255.
static constexpr RootTable BuildSqrtTable()
{
    RootTable t{};
    for (int i = 0; i < 192; i++) t.entry[i] = (int16_t)IntegerSqrt(262144u * (64u + i));
    return t;
}

static constexpr RootTable BuildRsqrtTable()
{
    RootTable t{};
    for (int i = 0; i < 192; i++) t.entry[i] = (int16_t)IntegerSqrt((uint64_t(1) << 30) / (64u + i));
    return t;
}

static constexpr RootTable SqrtTable = BuildSqrtTable();
static constexpr RootTable RsqrtTable = BuildRsqrtTable();

// Leading zeros rounded down to an even count (0 for 0).
static int EvenLeadingZeros(uint32_t m)
{
    return m ? std::countl_zero(m) & ~1 : 0;
}

// Shared by both roots; only the final shift and the messages differ. A negative
// argument is reported, then looked up all the same, wrapped so that nothing is read
// outside the table.
static int32_t TableRoot(int32_t a, int final_shift, const char *function, const char *name)
{
    if (a == 0) return 0;
    if (a < 0) Quon_Log(LOG_WARN, __FILE__, __LINE__, function, "%s(%d) negative value", name, a);
    int c = EvenLeadingZeros(a < 0 ? ~(uint32_t)a : (uint32_t)a);
    int32_t t = c > 24 ? GteShl(a, c - 24) : a >> (24 - c);
    int32_t i = t - 64;
    if (i < 0 || i > 191) {
        Quon_Log(LOG_WARN, __FILE__, __LINE__, function, "%s(%d) out of bounds", name, a);
        i = (i % 192 + 192) % 192;
    }
    return (SqrtTable.entry[i] << ((30 - c) / 2)) >> final_shift;
}

int32_t SquareRoot0_impl(int32_t a)
{
    return TableRoot(a, 12, __func__, "SquareRoot0");
}
int32_t SquareRoot12_impl(int32_t a)
{
    return TableRoot(a, 6, __func__, "SquareRoot12");
}
int32_t SquareRoot0(int32_t a)
{
    return SquareRoot0_impl(a);
}
int32_t SquareRoot12(int32_t a)
{
    return SquareRoot12_impl(a);
}

// Scales (x, y, z) to a length close to 4096. The squared length is summed in 64 bits,
// so that long vectors (whose 32-bit sum would wrap) still normalise; it fits 32 bits
// unsigned. Returns the squared length's low 32 bits.
static int32_t Normalise(int16_t x, int16_t y, int16_t z, int32_t out[3])
{
    uint32_t d = (uint32_t)((int64_t)x * x + (int64_t)y * y + (int64_t)z * z);
    if (d == 0) {
        out[0] = out[1] = out[2] = 0;
        return 0;
    }
    int c = EvenLeadingZeros(d);
    uint32_t t = c > 24 ? d << (c - 24) : d >> (24 - c);
    int32_t k = RsqrtTable.entry[t - 64];
    int s = (30 - c) / 2;
    out[0] = (x * k) >> s;
    out[1] = (y * k) >> s;
    out[2] = (z * k) >> s;
    return (int32_t)d;
}

int32_t NormaliseVector(const LongVector *in, ShortVector *out)
{
    int32_t r[3];
    int32_t d = Normalise((int16_t)in->x, (int16_t)in->y, (int16_t)in->z, r);
    out->x = (int16_t)r[0];
    out->y = (int16_t)r[1];
    out->z = (int16_t)r[2];
    return d;
}

int32_t NormaliseVectorShort(const ShortVector *in, ShortVector *out)
{
    int32_t r[3];
    int32_t d = Normalise(in->x, in->y, in->z, r);
    out->x = (int16_t)r[0];
    out->y = (int16_t)r[1];
    out->z = (int16_t)r[2];
    return d;
}

int32_t NormaliseVectorLong(const LongVector *in, LongVector *out)
{
    int32_t r[3];
    Normalise((int16_t)in->x, (int16_t)in->y, (int16_t)in->z, r);
    out->x = r[0];
    out->y = r[1];
    out->z = r[2];
    return r[0];
}
