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

// Frame k's first sample and weight row, from its phase.
static const int16_t *At(const int16_t *samples, uint32_t phase)
{
    return samples + (phase >> 16);
}
static const int16_t *Row(uint32_t phase)
{
    return SpuGaussTable.rows[(phase >> 8) & 0xFF];
}

// Eight frames at a time: frames 0, 1, 4, 5 in one vector and 2, 3, 6, 7 in
// the other, so that each half sums like the four-frame form. The phases are
// worked out in plain registers, where the loads can use them at once.
void SpuGaussRunAvx2(const int16_t *samples, uint32_t phase, uint32_t step, int frames, int16_t *out)
{
    int k = 0;
    for (; k + 8 <= frames; k += 8, phase += 8 * step) {
        uint32_t p[8];
        for (int i = 0; i < 8; i++) p[i] = phase + (uint32_t)i * step;
        __m256 a = ShiftedSums(Load4x2(At(samples, p[0]), At(samples, p[1]), At(samples, p[4]), At(samples, p[5])),
                               Load4x2(Row(p[0]), Row(p[1]), Row(p[4]), Row(p[5])));
        __m256 b = ShiftedSums(Load4x2(At(samples, p[2]), At(samples, p[3]), At(samples, p[6]), At(samples, p[7])),
                               Load4x2(Row(p[2]), Row(p[3]), Row(p[6]), Row(p[7])));
        __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        __m256i sum = _mm256_srai_epi32(_mm256_add_epi32(even, odd), 15);
        __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(sum, sum), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128((__m128i *)(out + k), _mm256_castsi256_si128(packed));
    }
    SpuGaussRunSse2(samples, phase, step, frames - k, out + k);
}
