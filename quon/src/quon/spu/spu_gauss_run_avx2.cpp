// Built with AVX2 enabled; only called where the processor has it.
#include "quon/spu/spu_core.h"

#include <immintrin.h>

// Frames a and b in the low half, c and d in the high one, four 16-bit values each.
static __m256i Load4x2(const int16_t *a, const int16_t *b, const int16_t *c, const int16_t *d)
{
    auto pair = [](const int16_t *x, const int16_t *y) {
        return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64((const __m128i *)x)), (const double *)y));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(pair(a, b)), pair(c, d), 1);
}

// As the four-frame form: exact products, less what the shifts drop.
static __m256 ShiftedSums(__m256i x, __m256i w)
{
    __m256i low = _mm256_and_si256(_mm256_mullo_epi16(x, w), _mm256_set1_epi16(0x3FFF));
    return _mm256_castsi256_ps(_mm256_sub_epi32(_mm256_madd_epi16(x, w), _mm256_madd_epi16(low, _mm256_set1_epi16(1))));
}

// Eight frames at a time: frames 0, 1, 4, 5 in one vector and 2, 3, 6, 7 in
// the other, so that each half sums like the four-frame form.
void SpuGaussRunAvx2(const int16_t *samples, uint32_t phase, uint32_t step, int frames, int16_t *out)
{
    const int16_t(*rows)[4] = SpuGaussTable.rows;
    __m256i frame = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i p =
        _mm256_add_epi32(_mm256_set1_epi32((int)phase), _mm256_mullo_epi32(_mm256_set1_epi32((int)step), frame));
    int k = 0;
    for (; k + 8 <= frames; k += 8, p = _mm256_add_epi32(p, _mm256_set1_epi32((int)(8 * step)))) {
        // Per half as the four-frame form lays them out: samples, then rows.
        alignas(32) uint16_t at[16];
        __m256i row = _mm256_and_si256(_mm256_srli_epi32(p, 8), _mm256_set1_epi32(0xFF));
        _mm256_store_si256((__m256i *)at, _mm256_packs_epi32(_mm256_srli_epi32(p, 16), row));
        __m256 a = ShiftedSums(Load4x2(samples + at[0], samples + at[1], samples + at[8], samples + at[9]),
                               Load4x2(rows[at[4]], rows[at[5]], rows[at[12]], rows[at[13]]));
        __m256 b = ShiftedSums(Load4x2(samples + at[2], samples + at[3], samples + at[10], samples + at[11]),
                               Load4x2(rows[at[6]], rows[at[7]], rows[at[14]], rows[at[15]]));
        __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        __m256i sum = _mm256_srai_epi32(_mm256_add_epi32(even, odd), 15);
        __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(sum, sum), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128((__m128i *)(out + k), _mm256_castsi256_si128(packed));
    }
    SpuGaussRunSse2(samples, phase + (uint32_t)k * step, step, frames - k, out + k);
}
