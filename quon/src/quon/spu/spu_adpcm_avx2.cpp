// Built with AVX2 enabled; only called where the processor has it.
#include "quon/spu/spu_core.h"

#include <immintrin.h>

// The eight lanes as the four-lane form lays them out, lanes 0-3 in the low
// half of each vector and 4-7 in the high one.

static __m256i Load(const int32_t *p)
{
    return _mm256_load_si256((const __m256i *)p);
}

// Samples 4c..4c+3 as four vectors, each term times 64.
static void TermVectors(const SpuDecodeLanes &l, int c, __m256i t[4])
{
    auto row = [&](int j) {
        __m128i low = _mm_loadl_epi64((const __m128i *)(l.term[j] + 4 * c));
        __m128i high = _mm_loadl_epi64((const __m128i *)(l.term[j + 4] + 4 * c));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    };
    __m256i ab = _mm256_unpacklo_epi16(row(0), row(1)), cd = _mm256_unpacklo_epi16(row(2), row(3));
    __m256i lo = _mm256_unpacklo_epi32(ab, cd), hi = _mm256_unpackhi_epi32(ab, cd), zero = _mm256_setzero_si256();
    // A term in the top half, shifted down ten, is the term times 64.
    t[0] = _mm256_srai_epi32(_mm256_unpacklo_epi16(zero, lo), 10);
    t[1] = _mm256_srai_epi32(_mm256_unpackhi_epi16(zero, lo), 10);
    t[2] = _mm256_srai_epi32(_mm256_unpacklo_epi16(zero, hi), 10);
    t[3] = _mm256_srai_epi32(_mm256_unpackhi_epi16(zero, hi), 10);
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
    for (int c = 0; c < SPU_BLOCK_SAMPLES / 4; c++) {
        __m256i t[4], p[4];
        TermVectors(l, c, t);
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
