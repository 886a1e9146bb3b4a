// A voice's gains are four DSP ROM words from its pan value on: dry left,
// wet left (+98), dry right (+196), wet right (+294).
//
// The sums can pass 32 bits, so they are taken in 64. In the vector form each
// output splits into a high byte and an unsigned low byte: both halves'
// products and their sums over the voices stay far inside 32 bits, and the
// sum is 256 x high sum + low sum.
#include "port/music/dsp_pan.h"

#include <emmintrin.h>

namespace {

enum : int { WET = 98, RIGHT = 196, LAST = RIGHT + WET };
// The byte mask of the voices' 16-bit lanes in a group of eight from voice 16 on.
constexpr int LAST_GROUP_LANES = (1 << (2 * (DSP_VOICES - 16))) - 1;

// Where some index runs past the end of the ROM and wraps.
DspPanSums DspPanWrapping(const DspState *dsp, int32_t n)
{
    const uint16_t *rom = dsp->dsp_rom;
    auto gain = [rom](int index) { return static_cast<int64_t>(static_cast<int16_t>(rom[index % DSP_ROM_WORDS])); };
    DspPanSums sums = {{static_cast<int64_t>(n) * 16384, 0}, {0, static_cast<int64_t>(n) * 16384}};
    for (int i = 0; i < DSP_VOICES; ++i) {
        int64_t v = dsp->voice_out[i];
        int k = dsp->pan[i];
        sums.dry[0] -= v * gain(k);
        sums.wet[0] -= v * gain(k + WET);
        sums.dry[1] -= v * gain(k + RIGHT);
        sums.wet[1] -= v * gain(k + LAST);
    }
    return sums;
}

// Voices i and i + 1's gains, paired for a multiply-add, path by path.
__m128i DspPairGains(const int16_t *rom, int ki, int kj)
{
    __m128i g = _mm_cvtsi32_si128(static_cast<uint16_t>(rom[ki]));
    g = _mm_insert_epi16(g, rom[kj], 1);
    g = _mm_insert_epi16(g, rom[ki + WET], 2);
    g = _mm_insert_epi16(g, rom[kj + WET], 3);
    g = _mm_insert_epi16(g, rom[ki + RIGHT], 4);
    g = _mm_insert_epi16(g, rom[kj + RIGHT], 5);
    g = _mm_insert_epi16(g, rom[ki + LAST], 6);
    return _mm_insert_epi16(g, rom[kj + LAST], 7);
}

// Whether some voice's gains run past the end of the ROM. The last group of
// eight pans reads on into the voice outputs; those lanes are left out.
bool DspPanWraps(const DspState *dsp)
{
    __m128i limit = _mm_set1_epi16(DSP_ROM_WORDS - 1 - LAST), index = _mm_set1_epi16(DSP_ROM_WORDS - 1);
    auto wraps = [&](int g) {
        __m128i pan = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dsp->pan + 8 * g));
        return _mm_movemask_epi8(_mm_cmpgt_epi16(_mm_and_si128(pan, index), limit));
    };
    return (wraps(0) | wraps(1) | (wraps(2) & LAST_GROUP_LANES)) != 0;
}

} // namespace

DspPanSums DspPan(const DspState *dsp, int32_t n)
{
    if (DspPanWraps(dsp)) return DspPanWrapping(dsp, n);
    auto k = [dsp](int i) { return i < DSP_VOICES ? dsp->pan[i] % DSP_ROM_WORDS : 0; };

    // The outputs in three groups of eight; the last group's lanes past the
    // voices are cleared.
    const int16_t *out = dsp->voice_out;
    static_assert(DSP_VOICES == 19);
    __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(out)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + 8)),
                    _mm_setr_epi16(out[16], out[17], out[18], 0, 0, 0, 0, 0)};
    const int16_t *rom = reinterpret_cast<const int16_t *>(dsp->dsp_rom);
    __m128i high = _mm_setzero_si128(), low = _mm_setzero_si128();
#pragma GCC unroll 10
    for (int pair = 0; 2 * pair < DSP_VOICES; ++pair) {
        __m128i g = DspPairGains(rom, k(2 * pair), k(2 * pair + 1));
        // Both outputs of the pair in every 32-bit lane.
        __m128i x;
        switch (pair & 3) {
        case 0: x = _mm_shuffle_epi32(v[pair / 4], _MM_SHUFFLE(0, 0, 0, 0)); break;
        case 1: x = _mm_shuffle_epi32(v[pair / 4], _MM_SHUFFLE(1, 1, 1, 1)); break;
        case 2: x = _mm_shuffle_epi32(v[pair / 4], _MM_SHUFFLE(2, 2, 2, 2)); break;
        default: x = _mm_shuffle_epi32(v[pair / 4], _MM_SHUFFLE(3, 3, 3, 3)); break;
        }
        high = _mm_add_epi32(high, _mm_madd_epi16(_mm_srai_epi16(x, 8), g));
        low = _mm_add_epi32(low, _mm_madd_epi16(_mm_and_si128(x, _mm_set1_epi16(0xFF)), g));
    }
    alignas(16) int32_t h[4], l[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(h), high);
    _mm_store_si128(reinterpret_cast<__m128i *>(l), low);
    auto sum = [&](int path) { return 256 * static_cast<int64_t>(h[path]) + l[path]; };
    int64_t echo = static_cast<int64_t>(n) * 16384;
    return {{echo - sum(0), -sum(2)}, {-sum(1), echo - sum(3)}};
}
