#include "quon/spu/spu_core.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

// The network of a left frame and of the right frame after it, which share a
// current address, side by side: the left in lane 0, the right in lane 1.
// Every value multiplied lies in the 16-bit range, so a multiply-add of a
// lane holding the value in its low half with (factor, 0) gives the exact
// product whatever the high half holds.

namespace {

struct PairFactors {
    __m128i input, wall, reflection, inverse, comb[4], apf1, apf2, two;
};

__m128i Factor(int32_t v)
{
    return _mm_set1_epi32(v & 0xFFFF);
}

PairFactors Factors(const SpuReverbParams &d)
{
    PairFactors f;
    f.input = _mm_set_epi32(0, 0, d.side[1].input_vol & 0xFFFF, d.side[0].input_vol & 0xFFFF);
    f.wall = Factor(d.wall_vol), f.reflection = Factor(d.reflection_vol), f.inverse = Factor(d.inverse);
    for (int i = 0; i < 4; i++) f.comb[i] = Factor(d.comb_vol[i]);
    f.apf1 = Factor(d.apf1_vol), f.apf2 = Factor(d.apf2_vol), f.two = Factor(2);
    return f;
}

__m128i Product(__m128i x, __m128i f)
{
    return _mm_madd_epi16(x, f);
}
__m128i Mul14(__m128i x, __m128i f)
{
    return _mm_srai_epi32(Product(x, f), 14);
}
__m128i NegMul14(__m128i x, __m128i f)
{
    return _mm_srai_epi32(_mm_sub_epi32(_mm_setzero_si128(), Product(x, f)), 14);
}

// SpuHalf of both lanes, sign-extended.
__m128i Half(__m128i x)
{
    __m128i p = _mm_packs_epi32(_mm_srai_epi32(x, 1), x);
    return _mm_srai_epi32(_mm_unpacklo_epi16(p, p), 16);
}

// The same in each lane's low half only: enough for a value that is only
// multiplied or stored.
__m128i HalfLow(__m128i x)
{
    __m128i p = _mm_packs_epi32(_mm_srai_epi32(x, 1), x);
    return _mm_unpacklo_epi16(p, p);
}

// The sample at the left side's tap into lane 0's low half and the right's
// into lane 1's, each read as four bytes: the straight path keeps every
// address three bytes clear of the end of RAM.
__m128i Read(uint8_t *at, const ptrdiff_t tap[2])
{
    int32_t l, r;
    std::memcpy(&l, at + tap[0], 4);
    std::memcpy(&r, at + tap[1], 4);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(l), _mm_cvtsi32_si128(r));
}

void Write(uint8_t *at, const ptrdiff_t tap[2], __m128i v)
{
    int16_t l = (int16_t)_mm_cvtsi128_si32(v), r = (int16_t)_mm_extract_epi16(v, 2);
    std::memcpy(at + tap[0], &l, 2);
    std::memcpy(at + tap[1], &r, 2);
}

inline __attribute__((always_inline)) __m128i Reflection(const PairFactors &f, uint8_t *at, const ptrdiff_t *src,
                                                         const ptrdiff_t *dst, const ptrdiff_t *before, __m128i in,
                                                         bool write)
{
    __m128i wet = HalfLow(_mm_add_epi32(Mul14(Read(at, src), f.wall), in));
    __m128i v = HalfLow(_mm_add_epi32(Mul14(wet, f.reflection), Mul14(Read(at, before), f.inverse)));
    if (write) Write(at, dst, v);
    return v;
}

// Each tap's distance from the current address, left then right: distances
// are kept modulo 2^32, and both ends lie in RAM.
struct PairOffsets {
    ptrdiff_t same_src[2], same_dst[2], same_before[2], cross_src[2], cross_dst[2], cross_before[2];
    ptrdiff_t comb[4][2], apf1[2], apf1_src[2], apf2[2], apf2_src[2];
};

ptrdiff_t Distance(uint32_t d)
{
    return (int32_t)d;
}

PairOffsets Offsets(const SpuReverbParams &d)
{
    PairOffsets o;
    for (int s = 0; s < 2; s++) {
        const SpuReverbSide &q = d.side[s];
        o.same_src[s] = Distance(q.same_src), o.same_dst[s] = Distance(q.same_dst);
        o.same_before[s] = Distance(q.same_before), o.cross_src[s] = Distance(q.cross_src);
        o.cross_dst[s] = Distance(q.cross_dst), o.cross_before[s] = Distance(q.cross_before);
        for (int i = 0; i < 4; i++) o.comb[i][s] = Distance(q.comb[i]);
        o.apf1[s] = Distance(q.apf1), o.apf1_src[s] = Distance(q.apf1_src);
        o.apf2[s] = Distance(q.apf2), o.apf2_src[s] = Distance(q.apf2_src);
    }
    return o;
}

__m128i RunPair(const PairFactors &f, const PairOffsets &o, uint8_t *at, __m128i input, bool write)
{
    __m128i in = Mul14(input, f.input);
    Reflection(f, at, o.same_src, o.same_dst, o.same_before, in, write);
    Reflection(f, at, o.cross_src, o.cross_dst, o.cross_before, in, write);
    __m128i comb = _mm_setzero_si128();
    for (int i = 0; i < 4; i++) comb = _mm_add_epi32(comb, Mul14(Read(at, o.comb[i]), f.comb[i]));
    __m128i x1 = Read(at, o.apf1_src);
    __m128i a1 = HalfLow(_mm_add_epi32(comb, NegMul14(x1, f.apf1)));
    if (write) Write(at, o.apf1, a1);
    __m128i x2 = Read(at, o.apf2_src);
    __m128i a2 = HalfLow(_mm_add_epi32(_mm_add_epi32(Mul14(a1, f.apf1), Product(x1, f.two)), NegMul14(x2, f.apf2)));
    if (write) Write(at, o.apf2, a2);
    return Half(_mm_add_epi32(Mul14(a2, f.apf2), Product(x2, f.two)));
}

// Without writes the network leaves only its taps' reads and what follows
// from them: four combs, then the two all-pass sources, each left then right.
constexpr int READ_TAPS = 12;

struct ReadTaps {
    __m128i offset[READ_TAPS / 4];
};

ReadTaps Reads(const SpuReverbParams &p)
{
    const SpuReverbSide *q = p.side;
    ReadTaps t;
    t.offset[0] = _mm_setr_epi32((int)q[0].comb[0], (int)q[1].comb[0], (int)q[0].comb[1], (int)q[1].comb[1]);
    t.offset[1] = _mm_setr_epi32((int)q[0].comb[2], (int)q[1].comb[2], (int)q[0].comb[3], (int)q[1].comb[3]);
    t.offset[2] = _mm_setr_epi32((int)q[0].apf1_src, (int)q[1].apf1_src, (int)q[0].apf2_src, (int)q[1].apf2_src);
    return t;
}

// The taps' samples at the current address, addresses worked out as the
// frame-by-frame network does; each (left, right) pair into lanes 0 and 1.
void ReadSamples(const ReadTaps &t, uint32_t cur, uint32_t base, __m128i x[READ_TAPS / 2])
{
    __m128i mask = _mm_set1_epi32(SPU_RAM_MASK), start = _mm_set1_epi32((int)base), at = _mm_set1_epi32((int)cur);
    alignas(16) uint32_t address[READ_TAPS];
    int last = 0;
    for (int g = 0; g < READ_TAPS / 4; g++) {
        __m128i a = _mm_and_si128(_mm_add_epi32(at, t.offset[g]), mask);
        __m128i below = _mm_cmplt_epi32(a, start); // both below 2^19: signed is fine
        a = _mm_or_si128(_mm_andnot_si128(below, a),
                         _mm_and_si128(below, _mm_and_si128(_mm_add_epi32(a, start), mask)));
        last |= _mm_movemask_epi8(_mm_cmpeq_epi32(a, mask));
        _mm_store_si128((__m128i *)(address + 4 * g), a);
    }
    uint16_t sample[READ_TAPS];
    if (last) // a sample's high byte wraps to the start of RAM
        for (int i = 0; i < READ_TAPS; i++) sample[i] = (uint16_t)SpuRamSample(address[i]);
    else
        for (int i = 0; i < READ_TAPS; i++) std::memcpy(&sample[i], g_spu.ram + address[i], 2);
    for (int i = 0; i < READ_TAPS / 2; i++)
        x[i] = _mm_unpacklo_epi16(_mm_cvtsi32_si128(sample[2 * i] | sample[2 * i + 1] << 16), _mm_setzero_si128());
}

__m128i RunReadingPair(const PairFactors &f, const ReadTaps &t, uint32_t cur, uint32_t base)
{
    __m128i x[READ_TAPS / 2];
    ReadSamples(t, cur, base, x);
    __m128i comb = _mm_setzero_si128();
    for (int i = 0; i < 4; i++) comb = _mm_add_epi32(comb, Mul14(x[i], f.comb[i]));
    __m128i a1 = Half(_mm_add_epi32(comb, NegMul14(x[4], f.apf1)));
    __m128i a2 = Half(_mm_add_epi32(_mm_add_epi32(Mul14(a1, f.apf1), Product(x[4], f.two)), NegMul14(x[5], f.apf2)));
    return Half(_mm_add_epi32(Mul14(a2, f.apf2), Product(x[5], f.two)));
}

} // namespace

void SpuReverbReadPairs(const SpuReverbParams &p, int pairs, int32_t *out_left, int32_t *out_right)
{
    PairFactors f = Factors(p);
    ReadTaps t = Reads(p);
    uint32_t cur = g_spu.reverb_address;
    for (int i = 0; i < pairs; i++) {
        __m128i out = RunReadingPair(f, t, cur, p.base);
        out_left[i] = _mm_cvtsi128_si32(out);
        out_right[i] = _mm_cvtsi128_si32(_mm_srli_si128(out, 4));
        uint32_t next = (cur + 2) & SPU_RAM_MASK;
        cur = next < p.base ? p.base : next;
    }
    g_spu.reverb_address = cur;
}

void SpuReverbRunPairs(const SpuReverbParams &d, const int32_t *in, int pairs, int32_t *out_left, int32_t *out_right)
{
    PairFactors f = Factors(d);
    PairOffsets o = Offsets(d);
    uint8_t *at = g_spu.ram + g_spu.reverb_address;
    for (int i = 0; i < pairs; i++, at += 2) {
        __m128i out = RunPair(f, o, at, _mm_loadl_epi64((const __m128i *)(in + 2 * i)), d.write);
        out_left[i] = _mm_cvtsi128_si32(out);
        out_right[i] = _mm_cvtsi128_si32(_mm_srli_si128(out, 4));
    }
}
