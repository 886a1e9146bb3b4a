// The PCM voices eight at a time: each voice's record is one vector of its
// eight fields, turned into one vector per field for eight voices.
//
// A voice's position is address x 4096 + the top 12 bits of its phase. The
// step adds the rate, so the address moves by the carry out of the fraction;
// the position's clamp to -0x8000000..0x7FFFFFF is the address's to 16 bits,
// with the fraction full at the top and empty at the bottom.
#include "port/music/dsp_pcm.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

namespace {

// The record's fields in order, as vector lanes.
enum : int { BANK, ADDRESS, PHASE, RATE, LOOP, END, VOLUME, SEND, FIELDS };
static_assert(sizeof(DspPcmVoice) == 16 && offsetof(DspPcmVoice, address) == 2 && offsetof(DspPcmVoice, phase) == 4 &&
              offsetof(DspPcmVoice, rate) == 6 && offsetof(DspPcmVoice, loop_length) == 8 &&
              offsetof(DspPcmVoice, end_address) == 10 && offsetof(DspPcmVoice, volume) == 12 &&
              offsetof(DspPcmVoice, echo_send) == 14);

constexpr int GROUP = 8;

// Eight records in, one vector per field out (an 8 x 8 transpose of 16-bit values).
void DspFields(const DspPcmVoice *v, __m128i f[FIELDS])
{
    auto load = [v](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + i)); };
    __m128i r0 = load(0), r1 = load(1), r2 = load(2), r3 = load(3), r4 = load(4), r5 = load(5), r6 = load(6),
            r7 = load(7);
    // Fields 0-3 and 4-7 of voice pairs, then of voice quadruples.
    __m128i a01 = _mm_unpacklo_epi16(r0, r1), b01 = _mm_unpackhi_epi16(r0, r1);
    __m128i a23 = _mm_unpacklo_epi16(r2, r3), b23 = _mm_unpackhi_epi16(r2, r3);
    __m128i a45 = _mm_unpacklo_epi16(r4, r5), b45 = _mm_unpackhi_epi16(r4, r5);
    __m128i a67 = _mm_unpacklo_epi16(r6, r7), b67 = _mm_unpackhi_epi16(r6, r7);
    __m128i f01_lo = _mm_unpacklo_epi32(a01, a23), f23_lo = _mm_unpackhi_epi32(a01, a23);
    __m128i f45_lo = _mm_unpacklo_epi32(b01, b23), f67_lo = _mm_unpackhi_epi32(b01, b23);
    __m128i f01_hi = _mm_unpacklo_epi32(a45, a67), f23_hi = _mm_unpackhi_epi32(a45, a67);
    __m128i f45_hi = _mm_unpacklo_epi32(b45, b67), f67_hi = _mm_unpackhi_epi32(b45, b67);
    f[BANK] = _mm_unpacklo_epi64(f01_lo, f01_hi);
    f[ADDRESS] = _mm_unpackhi_epi64(f01_lo, f01_hi);
    f[PHASE] = _mm_unpacklo_epi64(f23_lo, f23_hi);
    f[RATE] = _mm_unpackhi_epi64(f23_lo, f23_hi);
    f[LOOP] = _mm_unpacklo_epi64(f45_lo, f45_hi);
    f[END] = _mm_unpackhi_epi64(f45_lo, f45_hi);
    f[VOLUME] = _mm_unpacklo_epi64(f67_lo, f67_hi);
    f[SEND] = _mm_unpackhi_epi64(f67_lo, f67_hi);
}

__m128i DspSignExtend(__m128i x, bool high)
{
    __m128i sign = _mm_srai_epi16(x, 15);
    return high ? _mm_unpackhi_epi16(x, sign) : _mm_unpacklo_epi16(x, sign);
}

// Four voices' new addresses before the clamp: address + carry, less the loop
// length once the end address is reached.
__m128i DspWhole(const __m128i f[FIELDS], __m128i carry, bool high)
{
    __m128i whole =
        _mm_add_epi32(DspSignExtend(f[ADDRESS], high), high ? _mm_unpackhi_epi16(carry, _mm_setzero_si128())
                                                            : _mm_unpacklo_epi16(carry, _mm_setzero_si128()));
    __m128i before_end = _mm_cmpgt_epi32(DspSignExtend(f[END], high), whole);
    return _mm_sub_epi32(whole, _mm_andnot_si128(before_end, DspSignExtend(f[LOOP], high)));
}

// The signed bytes at each voice's sample address (bank, address).
__m128i DspSamples(const DspState *dsp, const __m128i f[FIELDS])
{
    __m128i bank = _mm_and_si128(f[BANK], _mm_set1_epi16(0x7FFF)), mask = _mm_set1_epi32(dsp->sample_rom_mask);
    alignas(16) uint32_t at[GROUP];
    _mm_store_si128(reinterpret_cast<__m128i *>(at), _mm_and_si128(_mm_unpacklo_epi16(f[ADDRESS], bank), mask));
    _mm_store_si128(reinterpret_cast<__m128i *>(at + 4), _mm_and_si128(_mm_unpackhi_epi16(f[ADDRESS], bank), mask));
    const int8_t *rom = reinterpret_cast<const int8_t *>(dsp->sample_rom);
    return _mm_setr_epi16(rom[at[0]], rom[at[1]], rom[at[2]], rom[at[3]], rom[at[4]], rom[at[5]], rom[at[6]],
                          rom[at[7]]);
}

// Voices first..first+7; returns their echo products in four wrapping lanes.
__m128i DspPcmGroup(DspState *dsp, int first)
{
    DspPcmVoice *v = dsp->pcm + first;
    __m128i f[FIELDS];
    DspFields(v, f);
    __m128i fraction_mask = _mm_set1_epi16(0xFFF);
    __m128i low = _mm_add_epi16(_mm_and_si128(f[RATE], fraction_mask), _mm_srli_epi16(f[PHASE], 4));
    __m128i carry = _mm_add_epi16(_mm_srli_epi16(f[RATE], 12), _mm_srli_epi16(low, 12));
    __m128i fraction = _mm_and_si128(low, fraction_mask);
    __m128i whole[2] = {DspWhole(f, carry, false), DspWhole(f, carry, true)};
    __m128i over = _mm_packs_epi32(_mm_cmpgt_epi32(whole[0], _mm_set1_epi32(INT16_MAX)),
                                   _mm_cmpgt_epi32(whole[1], _mm_set1_epi32(INT16_MAX)));
    __m128i under = _mm_packs_epi32(_mm_cmplt_epi32(whole[0], _mm_set1_epi32(INT16_MIN)),
                                    _mm_cmplt_epi32(whole[1], _mm_set1_epi32(INT16_MIN)));
    fraction = _mm_andnot_si128(under, _mm_or_si128(fraction, _mm_and_si128(over, fraction_mask)));
    __m128i address = _mm_packs_epi32(whole[0], whole[1]); // saturates: the clamp
    __m128i phase = _mm_slli_epi16(fraction, 4);

    // (sample x 256 x volume) / 16384, low 16 bits: bits 6-21 of sample x volume.
    __m128i sample = DspSamples(dsp, f);
    __m128i product_low = _mm_mullo_epi16(sample, f[VOLUME]), product_high = _mm_mulhi_epi16(sample, f[VOLUME]);
    __m128i out = _mm_or_si128(_mm_slli_epi16(product_high, 10), _mm_srli_epi16(product_low, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dsp->voice_out + first), out);

    // Address and phase sit side by side in each record.
    alignas(16) uint32_t moved[GROUP];
    _mm_store_si128(reinterpret_cast<__m128i *>(moved), _mm_unpacklo_epi16(address, phase));
    _mm_store_si128(reinterpret_cast<__m128i *>(moved + 4), _mm_unpackhi_epi16(address, phase));
#pragma GCC unroll 8
    for (int i = 0; i < GROUP; ++i) std::memcpy(&v[i].address, &moved[i], sizeof moved[i]);
    return _mm_madd_epi16(out, f[SEND]);
}

} // namespace

uint32_t DspPcmVoices(DspState *dsp)
{
    static_assert(DSP_PCM_VOICES == 2 * GROUP);
    __m128i sum = _mm_add_epi32(DspPcmGroup(dsp, 0), DspPcmGroup(dsp, GROUP));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
}
