// Built with AVX2 enabled; only called where the processor has it.
#include "quon/spu/spu_core.h"

#include <immintrin.h>

// Sixteen products, shifted as 32-bit products would be: lo holds frames 0-3
// and 8-11, hi frames 4-7 and 12-15, as the 16-bit unpacks leave them.
template <int SHIFT>
static void Products16(__m256i a, __m256i b, __m256i &lo, __m256i &hi)
{
    __m256i l = _mm256_mullo_epi16(a, b), h = _mm256_mulhi_epi16(a, b);
    lo = _mm256_srai_epi32(_mm256_unpacklo_epi16(l, h), SHIFT);
    hi = _mm256_srai_epi32(_mm256_unpackhi_epi16(l, h), SHIFT);
}

// The pointer needs no 32-byte alignment.
static __m256i Load16(const int16_t *p)
{
    return _mm256_loadu_si256((const __m256i *)p);
}

void SpuLevelsAvx2(const int16_t *source, const int16_t *level, int n, int16_t *out)
{
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        __m256i lo, hi;
        Products16<15>(Load16(source + k), Load16(level + k), lo, hi);
        _mm256_storeu_si256((__m256i *)(out + k), _mm256_packs_epi32(lo, hi)); // the unpacks undone
    }
    // The SSE2 form takes what is left: for n = 30, sixteen frames are done here, then eight there
    // and six one by one.
    SpuLevelsSse2(source + k, level + k, n - k, out + k);
}

// The sums stay in the order the unpacks leave, which does no harm as every voice has the same
// order; Store16 sorts them out once at the end.
static void AddProducts(__m256i x, const __m256i vol[2], __m256i sum[4])
{
    __m256i t[4];
    Products16<14>(x, vol[0], t[0], t[1]);
    Products16<14>(x, vol[1], t[2], t[3]);
    for (int i = 0; i < 4; i++) sum[i] = _mm256_add_epi32(sum[i], t[i]);
}

static void Store16(int32_t *const side[2], int k, const __m256i sum[4])
{
    for (int s = 0; s < 2; s++) {
        __m256i lo = sum[2 * s], hi = sum[2 * s + 1];
        // 0x20 joins the low halves of lo and hi, frames 0-3 and 4-7; 0x31 joins the high halves,
        // frames 8-11 and 12-15. Plain stores would swap the middle two groups of four.
        _mm256_storeu_si256((__m256i *)(side[s] + k), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256((__m256i *)(side[s] + k + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
}

// At most SPU_VOICES voices, with the sending ones first. Results overwrite both buses; nothing is
// added to what they held.
void SpuSumVoicesAvx2(const int16_t *const out[], const int16_t (*vol)[2], int sends, int count, int n,
                      int32_t *const send[2], int32_t *const dry[2])
{
    __m256i factor[SPU_VOICES][2];
    for (int j = 0; j < count; j++)
        for (int s = 0; s < 2; s++) factor[j][s] = _mm256_set1_epi16(vol[j][s]);
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        __m256i sum[4] = {};
        int j = 0;
        for (; j < sends; j++) AddProducts(Load16(out[j] + k), factor[j], sum);
        Store16(send, k, sum);
        for (; j < count; j++) AddProducts(Load16(out[j] + k), factor[j], sum);
        Store16(dry, k, sum);
    }
    // Fewer than sixteen frames remain. The pointers move on by k and the SSE2 form finishes in
    // whole eights, so n = 20 still touches frames 16 to 23.
    if (k < n) {
        const int16_t *rest[SPU_VOICES];
        for (int j = 0; j < count; j++) rest[j] = out[j] + k;
        int32_t *const send_rest[2] = {send[0] + k, send[1] + k}, *const dry_rest[2] = {dry[0] + k, dry[1] + k};
        SpuSumVoicesSse2(rest, vol, sends, count, n - k, send_rest, dry_rest);
    }
}
