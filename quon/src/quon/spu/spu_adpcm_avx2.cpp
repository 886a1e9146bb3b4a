// Built with AVX2 enabled; only called where the processor has it.
#include "quon/spu/spu_core.h"

#include <immintrin.h>

// The eight lanes as the four-lane form lays them out, lanes 0-3 in the low
// half of each vector and 4-7 in the high one.

static __m256i Load(const int32_t *p)
{
    return _mm256_load_si256((const __m256i *)p);
}

// The blocks' bytes regrouped: q[m]'s 32-bit lane i of each half holds byte
// 4m + i of the half's four blocks, one block to a byte.
static void Regroup(const SpuDecodeLanes &l, __m256i q[4])
{
    auto rows = [&](int j) {
        __m128i low = _mm_load_si128((const __m128i *)l.block[j]);
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), _mm_load_si128((const __m128i *)l.block[j + 4]), 1);
    };
    __m256i r0 = rows(0), r1 = rows(1), r2 = rows(2), r3 = rows(3);
    __m256i a_lo = _mm256_unpacklo_epi8(r0, r1), a_hi = _mm256_unpackhi_epi8(r0, r1);
    __m256i b_lo = _mm256_unpacklo_epi8(r2, r3), b_hi = _mm256_unpackhi_epi8(r2, r3);
    q[0] = _mm256_unpacklo_epi16(a_lo, b_lo);
    q[1] = _mm256_unpackhi_epi16(a_lo, b_lo);
    q[2] = _mm256_unpacklo_epi16(a_hi, b_hi);
    q[3] = _mm256_unpackhi_epi16(a_hi, b_hi);
}

// Byte k of every lane's block in the top byte of the lane.
static __m256i Byte(const __m256i q[4], int k)
{
    __m256i pick = _mm256_add_epi32(_mm256_set1_epi32((int)(0x00808080u | (uint32_t)(4 * (k & 3)) << 24)),
                                    _mm256_setr_epi32(0, 1 << 24, 2 << 24, 3 << 24, 0, 1 << 24, 2 << 24, 3 << 24));
    return _mm256_shuffle_epi8(q[k >> 2], pick);
}

// Samples 4c..4c+3 as four vectors, each term times 64: the low nibble of a
// data byte, then its high one.
static void TermVectors(const __m256i q[4], __m256i shift, __m256i mask, int c, __m256i t[4])
{
    for (int h = 0; h < 2; h++) {
        __m256i b = Byte(q, 2 + 2 * c + h);
        __m256i low = _mm256_slli_epi32(b, 4), high = _mm256_and_si256(b, _mm256_set1_epi32((int)0xF0000000u));
        t[2 * h] = _mm256_and_si256(_mm256_srav_epi32(low, shift), mask);
        t[2 * h + 1] = _mm256_and_si256(_mm256_srav_epi32(high, shift), mask);
    }
}

// Four samples of every lane, one lane to a row, into each lane's arrays.
static void StoreSamples(const SpuDecodeLanes &l, int c, const __m256i p[4])
{
    __m256i r01 = _mm256_unpacklo_epi16(p[0], p[1]), r23 = _mm256_unpacklo_epi16(p[2], p[3]);
    __m256i pairs[2] = {_mm256_unpacklo_epi32(r01, r23), _mm256_unpackhi_epi32(r01, r23)};
    for (int j = 0; j < 8; j++) {
        __m128i two =
            (j & 4) ? _mm256_extracti128_si256(pairs[(j >> 1) & 1], 1) : _mm256_castsi256_si128(pairs[(j >> 1) & 1]);
        __m128 rows = _mm_castsi128_ps(two);
        for (int16_t *to : {l.dest[j] + 4 * c, l.copy[j] + 4 * c})
            if (j & 1)
                _mm_storeh_pi((__m64 *)to, rows);
            else
                _mm_storel_pi((__m64 *)to, rows);
    }
}

// As the four-lane form: each sample waits on the one before only for a
// multiply-add, an add, a shift and the clamp.
void SpuDecode8Avx2(const SpuDecodeLanes &l)
{
    __m256i f0 = Load(l.f0), f1 = Load(l.f1), s1 = Load(l.s1), s2 = Load(l.s2);
    __m256i shift = Load(l.term_shift), mask = Load(l.term_mask), q[4];
    Regroup(l, q);
#pragma GCC unroll 7
    for (int c = 0; c < SPU_BLOCK_SAMPLES / 4; c++) {
        __m256i t[4], p[4];
        TermVectors(q, shift, mask, c, t);
        for (int i = 0; i < 4; i++) {
            __m256i s2f1 = _mm256_and_si256(_mm256_madd_epi16(s2, f1), _mm256_set1_epi32(-32));
            __m256i older = _mm256_add_epi32(s2f1, t[i]);
            __m256i x = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(s1, f0), older), 6);
            p[i] = _mm256_packs_epi32(x, x);
            s2 = s1;
            s1 = _mm256_unpacklo_epi16(p[i], p[i]);
        }
        StoreSamples(l, c, p);
    }
}
