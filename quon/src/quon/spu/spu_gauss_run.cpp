#include "quon/spu/spu_core.h"

#include <emmintrin.h>

static __m128i Load8(const int16_t *p)
{
    return _mm_loadl_epi64((const __m128i *)p);
}

// Twice the sum of frame a's four products shifted as SpuMul14 does, and the
// same for frame b, each times 2^14: a multiply-add sums the exact products
// and the low 14 bits of each, taken off, leave what the shifts keep. The
// rows' weights sum to under 65534 in magnitude, so the sums fit 32 bits.
static __m128i ShiftedSums(const int16_t *xa, const int16_t *wa, const int16_t *xb, const int16_t *wb)
{
    __m128i x = _mm_unpacklo_epi64(Load8(xa), Load8(xb)), w = _mm_unpacklo_epi64(Load8(wa), Load8(wb));
    __m128i low = _mm_and_si128(_mm_mullo_epi16(x, w), _mm_set1_epi16(0x3FFF));
    return _mm_sub_epi32(_mm_madd_epi16(x, w), _mm_madd_epi16(low, _mm_set1_epi16(1)));
}

// Four frames at once, with the halving and the saturation of SpuHalf. The
// phases are worked out in plain registers, where the loads can use them at
// once.
void SpuGaussRunSse2(const int16_t *samples, uint32_t phase, uint32_t step, int frames, int16_t *out)
{
    const int16_t(*rows)[4] = SpuGaussTable.rows;
    for (int k = 0; k < frames; k += 4, phase += 4 * step) {
        uint32_t p[4];
        for (int i = 0; i < 4; i++) p[i] = phase + (uint32_t)i * step;
        auto at = [samples](uint32_t q) { return samples + (q >> 16); };
        auto row = [rows](uint32_t q) { return rows[(q >> 8) & 0xFF]; };
        __m128 ab = _mm_castsi128_ps(ShiftedSums(at(p[0]), row(p[0]), at(p[1]), row(p[1])));
        __m128 cd = _mm_castsi128_ps(ShiftedSums(at(p[2]), row(p[2]), at(p[3]), row(p[3])));
        __m128i even = _mm_castps_si128(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128i odd = _mm_castps_si128(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1)));
        __m128i sum = _mm_srai_epi32(_mm_add_epi32(even, odd), 15);
        _mm_storel_epi64((__m128i *)(out + k), _mm_packs_epi32(sum, sum));
    }
}
