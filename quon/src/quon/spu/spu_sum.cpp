/*
 * Mixes voices with SSE2: one routine scales samples by a level per frame, the other sums voices
 * into stereo send and dry buses. Both build full 32-bit products from 16-bit halves and shift
 * each product before it is used, so rounding happens per voice and not on the sum.
 */
#include "quon/spu/spu_core.h"

#include <emmintrin.h>

// Products of 16-bit a and b, eight at once, shifted as a 32-bit product would be.
template <int SHIFT>
static void Products8(__m128i a, __m128i b, __m128i &lo, __m128i &hi)
{
    // Interleaving the low and high halves gives whole signed products; the arithmetic shift
    // rounds down, so -1 * 1 shifted by 15 is -1.
    __m128i l = _mm_mullo_epi16(a, b), h = _mm_mulhi_epi16(a, b);
    lo = _mm_srai_epi32(_mm_unpacklo_epi16(l, h), SHIFT);
    hi = _mm_srai_epi32(_mm_unpackhi_epi16(l, h), SHIFT);
}

void SpuLevelsSse2(const int16_t *source, const int16_t *level, int n, int16_t *out)
{
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        __m128i lo, hi;
        Products8<15>(_mm_loadu_si128((const __m128i *)(source + k)), _mm_loadu_si128((const __m128i *)(level + k)), lo,
                      hi);
        _mm_storeu_si128((__m128i *)(out + k), _mm_packs_epi32(lo, hi));
    }
    // The last n % 8 frames: 16384 * 16384 >> 15 = 8192.
    for (; k < n; k++) out[k] = (int16_t)((source[k] * level[k]) >> 15);
}

// A volume of 16384 is unity: sample 1000 at volume 8192 adds 500. sum[0] and sum[1] are side 0,
// sum[2] and sum[3] side 1.
static void AddProducts(__m128i x, const __m128i vol[2], __m128i sum[4])
{
    __m128i t[4];
    Products8<14>(x, vol[0], t[0], t[1]);
    Products8<14>(x, vol[1], t[2], t[3]);
    for (int i = 0; i < 4; i++) sum[i] = _mm_add_epi32(sum[i], t[i]);
}

static void Store8(int32_t *const side[2], int k, const __m128i sum[4])
{
    for (int i = 0; i < 4; i++) _mm_storeu_si128((__m128i *)(side[i >> 1] + k + 4 * (i & 1)), sum[i]);
}

// Eight frames at a time over all the voices, so that the sums stay in registers.
void SpuSumVoicesSse2(const int16_t *const out[], const int16_t (*vol)[2], int sends, int count, int n,
                      int32_t *const send[2], int32_t *const dry[2])
{
    __m128i factor[SPU_VOICES][2];
    for (int j = 0; j < count; j++)
        for (int s = 0; s < 2; s++) factor[j][s] = _mm_set1_epi16(vol[j][s]);
    // Works in whole eights, so the buffers need room for n rounded up: n = 20 reads and writes
    // frames 0 to 23.
    for (int k = 0; k < n; k += 8) {
        __m128i sum[4] = {};
        int j = 0;
        for (; j < sends; j++) AddProducts(_mm_loadu_si128((const __m128i *)(out[j] + k)), factor[j], sum);
        Store8(send, k, sum);
        // The sum is not cleared after the send store, so dry holds the sending voices as well as
        // the rest. This needs the sending voices first in the arrays.
        for (; j < count; j++) AddProducts(_mm_loadu_si128((const __m128i *)(out[j] + k)), factor[j], sum);
        Store8(dry, k, sum);
    }
}
