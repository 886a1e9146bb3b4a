// One sample of normal operation: PCM voices, one ADPCM nibble, the echo,
// then per channel the pan mix, filters, delay lines and output clamp.
//
// Arithmetic: every power-of-two division of the chip's fixed-point steps is
// an arithmetic shift right (it floors, as a DSP's shifter does), which also
// keeps a voice's address and phase one consistent split of its position.
// Sums that can pass 32 bits are taken in 64 bits, so the pan mix clamps
// its true value rather than a wrapped one. The echo write and the filters
// keep only bits 16-31 of their sums, which a 64-bit sum and a wrapping
// 32-bit one share; those sums wrap in 32 bits because that is cheaper.
#include "port/music/dsp_normal.h"

#include "port/music/dsp_pan.h"
#include "port/music/dsp_pcm.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

enum : int {
    ECHO_OFFSET_1 = 1364,
    ECHO_OFFSET_2 = 1340,
    ADPCM_STEP_TABLE = 2532, // indexed by the signed nibble -8..7
    ADPCM_STEP_START = 10,
    ADPCM_STEP_MAX = 2000,
    MIX_LIMIT = 0x1FFFFFFF,
    OUTPUT_LIMIT = 0x7FFF, // symmetric: -32768 never comes out
    CYCLE_SAMPLES = 6,
};

int DspSampleByte(const DspState *dsp, uint16_t bank, uint16_t address)
{
    uint32_t a = ((static_cast<uint32_t>(bank & 0x7FFF) << 16) | address) & dsp->sample_rom_mask;
    return static_cast<int8_t>(dsp->sample_rom[a]);
}

int32_t DspRomWord(const DspState *dsp, int index)
{
    return static_cast<int16_t>(dsp->dsp_rom[index & (DSP_ROM_WORDS - 1)]);
}

// Counter 0-2 updates voice counter from its byte's upper nibble, 3-5 voice
// counter - 3 from the lower one, so each voice reads one byte per cycle.
void DspAdpcmStep(DspState *dsp, int counter)
{
    int a = counter % DSP_ADPCM_VOICES;
    DspAdpcmVoice *v = &dsp->adpcm[a];
    int16_t *out = &dsp->voice_out[DSP_PCM_VOICES + a];
    int nibble;
    if (counter < DSP_ADPCM_VOICES) {
        if (v->current_address == v->end_address) v->current_volume = 0;
        if (v->start_flag != 0) {
            v->start_flag = 0;
            v->current_volume = v->volume;
            v->step_size = ADPCM_STEP_START;
            v->current_address = v->start_address;
            *out = 0;
        }
        nibble = (DspSampleByte(dsp, v->bank, v->current_address) >> 4) & 0xF;
    } else {
        nibble = DspSampleByte(dsp, v->bank, v->current_address) & 0xF;
        ++v->current_address;
    }
    int s = nibble >= 8 ? nibble - 16 : nibble;
    int32_t d = ((2 * std::abs(s) + 1) * v->step_size) >> 1;
    if (s <= 0) d = -d;
    int32_t value = std::clamp(*out + d, -32768, 32767);
    int32_t step = static_cast<int16_t>((DspRomWord(dsp, ADPCM_STEP_TABLE + s) * v->step_size) >> 6);
    v->step_size = static_cast<int16_t>(std::clamp(step, 1, static_cast<int32_t>(ADPCM_STEP_MAX)));
    *out = static_cast<int16_t>((value * v->current_volume) >> 16);
}

// Returns the echo sample n that enters the mix.
int32_t DspEcho(DspState *dsp, uint32_t input)
{
    unsigned pos = static_cast<uint16_t>(dsp->echo_position);
    if (pos >= DSP_ECHO_LINE) pos = 0;
    int32_t old = dsp->echo_line[pos];
    int32_t n = (dsp->echo_last + old) >> 1;
    dsp->echo_last = static_cast<int16_t>(old);
    dsp->echo_line[pos] = static_cast<int16_t>((input + static_cast<uint32_t>(n * dsp->echo_feedback) * 4u) >> 16);
    // On ">=", not equality: a length shrunk below the position, or 0, restarts the line.
    if (static_cast<int>(++pos) >= dsp->echo_length) pos = 0;
    dsp->echo_position = static_cast<int16_t>(pos);
    return n;
}

// Lane masks: kLanes + 8 - r keeps the first r of eight 16-bit lanes.
alignas(16) const int16_t kLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};

__m128i DspLoad8(const int16_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Adds the products a[i] b[i], i < n, to four 32-bit lanes that wrap (a pair's
// multiply-add wraps the same way). The last group of eight reads past both
// ranges and keeps only its first lanes.
inline __attribute__((always_inline)) __m128i DspDotAdd(__m128i sum, const int16_t *a, const int16_t *b, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) sum = _mm_add_epi32(sum, _mm_madd_epi16(DspLoad8(a + i), DspLoad8(b + i)));
    if (i < n) {
        __m128i keep = DspLoad8(kLanes + 8 - (n - i));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_and_si128(DspLoad8(a + i), keep), DspLoad8(b + i)));
    }
    return sum;
}

// A group read past a filter's history stays inside the record: each filter
// is followed by more of it, and its taps by its history.
static_assert(offsetof(DspFir, line) + sizeof(int16_t) * (DSP_FIR_TAPS + 7) <= sizeof(DspFir) + sizeof(DspDelay));
static_assert(offsetof(DspState, dry_fir[1]) + sizeof(DspFir) == offsetof(DspState, wet_delay));
static_assert(offsetof(DspState, wet_fir[1]) + sizeof(DspFir) == offsetof(DspState, dry_fir));

// The filter's result is a 32-bit value that wraps, and only its bits 16-31
// reach the delay line.
int32_t DspFirRun(DspFir *f, int16_t x)
{
    // With fewer than two taps the history is empty and taps[0] weighs the input.
    int m = std::clamp(f->tap_count - 1, 0, DSP_FIR_TAPS - 1);
    int pos = f->position;
    if (pos < 0 || pos >= m) pos = 0;
    // The circular history, oldest first, is line[pos..m-1] then line[0..pos-1].
    int first = m - pos;
    __m128i sum = DspDotAdd(_mm_setzero_si128(), f->taps, f->line + pos, first);
    sum = DspDotAdd(sum, f->taps + first, f->line, pos);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    uint32_t y = static_cast<uint32_t>(_mm_cvtsi128_si32(sum)) + static_cast<uint32_t>(f->taps[m] * x);
    f->line[pos] = x;
    f->position = pos + 1 >= m ? 0 : pos + 1;
    return static_cast<int32_t>(0u - 4u * y);
}

int32_t DspDelayRun(DspDelay *dl, int64_t x)
{
    int w = dl->write_position;
    if (w < 0 || w >= DSP_DELAY_LINE) w = 0;
    dl->line[w] = static_cast<int16_t>(x >> 16);
    dl->write_position = static_cast<int16_t>(w + 1 >= DSP_DELAY_LINE ? 0 : w + 1);
    int r = dl->read_position;
    if (r < 0 || r >= DSP_DELAY_LINE) r = 0;
    int32_t out = dl->line[r] * dl->volume;
    dl->read_position = static_cast<int16_t>(r + 1 >= DSP_DELAY_LINE ? 0 : r + 1);
    return out;
}

void DspDelayAim(DspDelay *dl)
{
    int r = (dl->write_position - dl->delay) % DSP_DELAY_LINE;
    dl->read_position = static_cast<int16_t>(r < 0 ? r + DSP_DELAY_LINE : r);
}

int16_t DspChannel(DspState *dsp, int ch, int mode, int64_t dry, int64_t wet)
{
    int32_t dry32 = static_cast<int32_t>(std::clamp<int64_t>(dry, -MIX_LIMIT, MIX_LIMIT));
    int32_t wet32 = static_cast<int32_t>(std::clamp<int64_t>(wet, -MIX_LIMIT, MIX_LIMIT));
    int64_t w = DspFirRun(&dsp->wet_fir[ch], static_cast<int16_t>(wet32 >> 14));
    int64_t d =
        mode == 2 ? DspFirRun(&dsp->dry_fir[ch], static_cast<int16_t>(dry32 >> 14)) : static_cast<int64_t>(dry32) * 4;
    int64_t r = static_cast<int64_t>(DspDelayRun(&dsp->wet_delay[ch], w)) + DspDelayRun(&dsp->dry_delay[ch], d);
    int64_t out = std::clamp<int64_t>((r + 0x2000) >> 14, -OUTPUT_LIMIT, OUTPUT_LIMIT);
    if (dsp->delay_update) {
        DspDelayAim(&dsp->wet_delay[ch]);
        DspDelayAim(&dsp->dry_delay[ch]);
    }
    return static_cast<int16_t>(out);
}

} // namespace

void DspNormalSample(DspState *dsp, int mode)
{
    dsp->ready = 0x80;
    int32_t length = static_cast<int16_t>(dsp->echo_end - (mode == 1 ? ECHO_OFFSET_1 : ECHO_OFFSET_2));
    dsp->echo_length = static_cast<int16_t>(std::clamp(length, 0, static_cast<int32_t>(DSP_ECHO_LINE)));
    int counter = dsp->state_counter;
    if (counter < 0 || counter >= CYCLE_SAMPLES) counter = 0;
    // The ADPCM and PCM voices share nothing; the ADPCM one first, so that
    // its output is stored well before the pan mix reads all of them.
    DspAdpcmStep(dsp, counter);
    uint32_t echo_input = DspPcmVoices(dsp);
    int32_t n = DspEcho(dsp, 4u * echo_input);
    DspPanSums sums = DspPan(dsp, n);
    dsp->left = DspChannel(dsp, 0, mode, sums.dry[0], sums.wet[0]);
    dsp->right = DspChannel(dsp, 1, mode, sums.dry[1], sums.wet[1]);
    dsp->delay_update = 0;
    if (++counter >= CYCLE_SAMPLES) {
        counter = 0;
        dsp->state = dsp->next_state;
    }
    dsp->state_counter = counter;
}
