/*
 * Computes one stereo sample from the state in DspState. The PCM voices run first and feed the
 * echo, one ADPCM voice takes its turn, and the mix then weighs the voice outputs with words of
 * the DSP ROM. The sums pass through filters and delay lines into left and right. Positions,
 * histories and counters carry over in the same state, so each normal sample depends on the ones
 * before it.
 */
#include "tests/dsp/dsp_sample_model.h"

#include <algorithm>
#include <cstdlib>

namespace {

int64_t Clamp(int64_t x, int64_t low, int64_t high)
{
    return std::min(std::max(x, low), high);
}

int SampleByte(const DspState *dsp, uint32_t bank, uint32_t address)
{
    // Banks past the ROM fold back into it: with a mask of 0x3FFFF, bank 5 reads bank 1.
    uint32_t a = ((bank & 0x7FFF) * 65536 + (address & 0xFFFF)) & dsp->sample_rom_mask;
    return static_cast<int8_t>(dsp->sample_rom[a]);
}

int64_t RomWord(const DspState *dsp, int64_t index)
{
    return static_cast<int16_t>(dsp->dsp_rom[((index % DSP_ROM_WORDS) + DSP_ROM_WORDS) % DSP_ROM_WORDS]);
}

int64_t PcmVoice(DspState *dsp, int c)
{
    DspPcmVoice &v = dsp->pcm[c];
    // Counts in 1/4096 bytes; phase holds the fraction in its upper 12 bits. The byte at the old
    // address still plays below.
    int64_t p = static_cast<int64_t>(v.address) * 4096 + v.rate + v.phase / 16;
    if (p >> 12 >= v.end_address) p -= static_cast<int64_t>(v.loop_length) * 4096;
    int64_t sample = SampleByte(dsp, v.bank, static_cast<uint16_t>(v.address));
    int64_t out = static_cast<int16_t>((sample * 256 * v.volume) >> 14);
    dsp->voice_out[c] = static_cast<int16_t>(out);
    p = Clamp(p, -0x8000000, 0x7FFFFFF);
    v.address = static_cast<int16_t>(p >> 12);
    v.phase = static_cast<uint16_t>((p * 16) & 0xFFFF);
    return out * v.echo_send * 4;
}

void AdpcmVoice(DspState *dsp, int counter)
{
    int a = counter % 3;
    DspAdpcmVoice &v = dsp->adpcm[a];
    // The last output, after volume, is also the value the next nibble adds to.
    int16_t &out = dsp->voice_out[16 + a];
    int nibble;
    if (counter < 3) {
        // Tested before the start flag, so a start on the same sample sets the volume again after
        // this mutes it.
        if (v.current_address == v.end_address) v.current_volume = 0;
        if (v.start_flag != 0) {
            v.start_flag = 0;
            v.current_volume = v.volume;
            v.step_size = 10;
            v.current_address = v.start_address;
            out = 0;
        }
        nibble = (SampleByte(dsp, v.bank, v.current_address) >> 4) & 0xF;
    } else {
        nibble = SampleByte(dsp, v.bank, v.current_address) & 0xF;
        v.current_address = static_cast<uint16_t>(v.current_address + 1);
    }
    int64_t s = nibble >= 8 ? nibble - 16 : nibble;
    int64_t d = ((2 * std::abs(s) + 1) * v.step_size) >> 1;
    // A zero nibble counts as negative: at step 10 it moves the value by -5.
    if (s <= 0) d = -d;
    int64_t value = Clamp(out + d, -32768, 32767);
    // The 16-bit cast comes before the clamp, so a product that wraps negative ends as step 1.
    int64_t step = static_cast<int16_t>((RomWord(dsp, 2532 + s) * v.step_size) >> 6);
    v.step_size = static_cast<int16_t>(Clamp(step, 1, 2000));
    out = static_cast<int16_t>((value * v.current_volume) >> 16);
}

int64_t Echo(DspState *dsp, int64_t input)
{
    int pos = dsp->echo_position;
    int64_t old = dsp->echo_line[pos];
    int64_t n = (dsp->echo_last + old) >> 1;
    dsp->echo_last = static_cast<int16_t>(old);
    // Overwrites the cell just read, so an input comes back echo_length samples later.
    dsp->echo_line[pos] = static_cast<int16_t>((input + n * dsp->echo_feedback * 4) >> 16);
    pos = pos + 1 >= dsp->echo_length ? 0 : pos + 1;
    dsp->echo_position = static_cast<int16_t>(pos);
    return n;
}

// Wraps at 32 bits: only bits 16-31 of the result are ever kept.
int64_t Filter(DspFir &f, int64_t x)
{
    int m = static_cast<int>(Clamp(f.tap_count - 1, 0, DSP_FIR_TAPS - 1));
    // The line is a ring of the last m inputs and position marks the oldest. taps[0] meets the
    // oldest, taps[m] the new x, which then takes the oldest one's place.
    int pos = f.position < 0 || f.position >= m ? 0 : f.position;
    int64_t y = 0;
    for (int t = 0; t < m; ++t) {
        y -= static_cast<int64_t>(f.taps[t]) * f.line[pos] * 4;
        pos = pos + 1 >= m ? 0 : pos + 1;
    }
    y -= static_cast<int64_t>(f.taps[m]) * x * 4;
    f.line[pos] = static_cast<int16_t>(x);
    f.position = pos + 1 >= m ? 0 : pos + 1;
    return static_cast<int32_t>(static_cast<uint32_t>(y));
}

int64_t Delay(DspDelay &dl, int64_t x)
{
    int w = dl.write_position;
    // Written before the read, so a delay of 0 returns this very input.
    dl.line[w] = static_cast<int16_t>(x >> 16);
    dl.write_position = static_cast<int16_t>(w + 1 >= DSP_DELAY_LINE ? 0 : w + 1);
    int r = dl.read_position;
    int64_t out = static_cast<int64_t>(dl.line[r]) * dl.volume;
    dl.read_position = static_cast<int16_t>(r + 1 >= DSP_DELAY_LINE ? 0 : r + 1);
    return out;
}

void Aim(DspDelay &dl)
{
    // Runs after the write position has moved on, so the new distance holds from the next sample.
    int r = (dl.write_position - dl.delay) % DSP_DELAY_LINE;
    dl.read_position = static_cast<int16_t>(r < 0 ? r + DSP_DELAY_LINE : r);
}

void NormalSample(DspState *dsp, int mode)
{
    dsp->ready = 0x80;
    int64_t length = static_cast<int16_t>(dsp->echo_end - (mode == 1 ? 1364 : 1340));
    dsp->echo_length = static_cast<int16_t>(Clamp(length, 0, DSP_ECHO_LINE));
    int64_t e = 0;
    for (int c = 0; c < DSP_PCM_VOICES; ++c) e += PcmVoice(dsp, c);
    AdpcmVoice(dsp, dsp->state_counter);
    int64_t n = Echo(dsp, e);
    for (int ch = 0; ch < 2; ++ch) {
        int64_t dry = ch == 0 ? n * 16384 : 0;
        int64_t wet = ch == 1 ? n * 16384 : 0;
        for (int i = 0; i < DSP_VOICES; ++i) {
            int64_t k = dsp->pan[i] + 196 * ch;
            dry -= dsp->voice_out[i] * RomWord(dsp, k);
            wet -= dsp->voice_out[i] * RomWord(dsp, k + 98);
        }
        // Makes the shift by 14 fit 16 bits: 0x1FFFFFFF >> 14 is 0x7FFF.
        dry = Clamp(dry, -0x1FFFFFFF, 0x1FFFFFFF);
        wet = Clamp(wet, -0x1FFFFFFF, 0x1FFFFFFF);
        int64_t w = Filter(dsp->wet_fir[ch], static_cast<int16_t>(wet >> 14));
        // Delay drops the low 16 bits, so dry * 4 stores dry >> 14, the same scale the filter
        // takes in.
        int64_t d = mode == 2 ? Filter(dsp->dry_fir[ch], static_cast<int16_t>(dry >> 14)) : dry * 4;
        int64_t r = Delay(dsp->wet_delay[ch], w) + Delay(dsp->dry_delay[ch], d);
        int16_t out = static_cast<int16_t>(Clamp((r + 0x2000) >> 14, -0x7FFF, 0x7FFF));
        (ch == 0 ? dsp->left : dsp->right) = out;
        if (dsp->delay_update) {
            Aim(dsp->wet_delay[ch]);
            Aim(dsp->dry_delay[ch]);
        }
    }
    dsp->delay_update = 0;
    // A new state waits for the sixth sample, so each ADPCM voice has had both its nibbles.
    if (++dsp->state_counter >= 6) {
        dsp->state_counter = 0;
        dsp->state = dsp->next_state;
    }
}

} // namespace

void ModelDspSample(DspState *dsp, int16_t out[2])
{
    if (dsp->state == DSP_STATE_NORMAL_1 || dsp->state == DSP_STATE_NORMAL_2) {
        NormalSample(dsp, dsp->state == DSP_STATE_NORMAL_1 ? 1 : 2);
        out[0] = dsp->left;
        out[1] = dsp->right;
    } else {
        PortDspSample(dsp, out);
    }
}
