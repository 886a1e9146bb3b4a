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

// Four frames' first samples, then their weight rows: the phase of frame k
// is phase + k step, far below 2^32.
static void Places(__m128i phases, uint16_t at[8])
{
    __m128i row = _mm_and_si128(_mm_srli_epi32(phases, 8), _mm_set1_epi32(0xFF));
    _mm_storeu_si128((__m128i *)at, _mm_packs_epi32(_mm_srli_epi32(phases, 16), row));
}

// Four frames at once, with the halving and the saturation of SpuHalf.
void SpuGaussRunSse2(const int16_t *samples, uint32_t phase, uint32_t step, int frames, int16_t *out)
{
    const int16_t(*rows)[4] = SpuGaussTable.rows;
    __m128i p = _mm_setr_epi32((int)phase, (int)(phase + step), (int)(phase + 2 * step), (int)(phase + 3 * step));
    for (int k = 0; k < frames; k += 4, p = _mm_add_epi32(p, _mm_set1_epi32((int)(4 * step)))) {
        alignas(16) uint16_t at[8];
        Places(p, at);
        __m128 ab = _mm_castsi128_ps(ShiftedSums(samples + at[0], rows[at[4]], samples + at[1], rows[at[5]]));
        __m128 cd = _mm_castsi128_ps(ShiftedSums(samples + at[2], rows[at[6]], samples + at[3], rows[at[7]]));
        __m128i even = _mm_castps_si128(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128i odd = _mm_castps_si128(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1)));
        __m128i sum = _mm_srai_epi32(_mm_add_epi32(even, odd), 15);
        _mm_storel_epi64((__m128i *)(out + k), _mm_packs_epi32(sum, sum));
    }
}
