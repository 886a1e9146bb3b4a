#include "quon/spu/libcd.h"
#include "quon/spu/spu_core.h"
#include "quon/spu/spu_envelope.h"

#include "platform/sdl3_audio.h"

#include <cstring>

// Registers cannot change during one mix: writers take the audio mutex that the
// mixer's caller holds (or run on the mixer's own thread). They are read once
// a call, which is the same as once a frame.
struct VoiceParams {
    uint32_t step;    // pitch as 16.16 phase increment
    int32_t vol[2];   // effective left and right factors
    uint32_t send;    // reverb send bit
};

struct MixParams {
    uint16_t control;
    int32_t main[2], reverb[2], cd[2];
    VoiceParams voice[SPU_VOICES];
};

// A 15-bit signed voice volume; zero or a sweep setting (bit 15) counts as 0.
static int32_t VoiceVolume(uint16_t reg) { return (reg == 0 || (reg & 0x8000)) ? 0 : (int16_t)(uint16_t)(reg << 1); }

static int32_t MainVolume(uint16_t reg) { return (reg & 0x8000) ? 0x7FFE : (int16_t)(uint16_t)(reg << 1); }

static void ReadParams(MixParams &p)
{
    p.control = SpuReg(REG_CONTROL);
    uint32_t send = SpuReg(REG_REVERB_SEND_LO) | (uint32_t)(SpuReg(REG_REVERB_SEND_HI) & 0xFF) << 16;
    for (int s = 0; s < 2; s++) {
        p.main[s] = MainVolume(SpuReg(REG_MAIN_VOL_L + 2 * s));
        p.reverb[s] = (int16_t)SpuReg(REG_REVERB_VOL_L + 2 * s);
        p.cd[s] = (int16_t)SpuReg(REG_CD_VOL_L + 2 * s);
    }
    for (int i = 0; i < SPU_VOICES; i++) {
        uint32_t base = 16u * i, pitch = SpuReg(base + 0x4);
        p.voice[i] = {16 * (pitch > 0x3FFF ? 0x3FFF : pitch),
                      {VoiceVolume(SpuReg(base)), VoiceVolume(SpuReg(base + 2))},
                      (send >> i) & 1};
    }
}

static void NextCdFrame(int32_t cd[2])
{
    if (g_spu.cd_count <= 1023) {
        uint32_t write = (g_spu.cd_read + g_spu.cd_count) & (CD_RING_FRAMES - 1);
        uint32_t room = CD_RING_FRAMES - g_spu.cd_count;
        uint32_t max = CD_RING_FRAMES - write < room ? CD_RING_FRAMES - write : room;
        int n = mix_cd_audio(g_spu.cd_ring[write], (int)max);
        if (n > 0) g_spu.cd_count += (uint32_t)n < max ? (uint32_t)n : max;
    }
    if (g_spu.cd_count == 0) {
        cd[0] = cd[1] = 0;
        return;
    }
    cd[0] = g_spu.cd_ring[g_spu.cd_read][0];
    cd[1] = g_spu.cd_ring[g_spu.cd_read][1];
    g_spu.cd_read = (g_spu.cd_read + 1) & (CD_RING_FRAMES - 1);
    g_spu.cd_count--;
}

static int32_t SourceSample(SpuVoice &v, uint32_t step)
{
    if (v.start_delay) {
        v.start_delay--;
        return 0;
    }
    if ((v.block_flags & 3) == BLOCK_END && v.next_sample >= 20) {
        v.active = 0;
        v.env_level = 0;
        v.env_phase = ENV_OFF;
        return 0;
    }
    for (; v.phase >= 0x10000; v.phase -= 0x10000) SpuVoiceStep(v);
    const int16_t *w = SpuGaussTable.rows[(v.phase >> 8) & 0xFF];
    int p = v.ring_pos;
    int32_t sum = SpuMul14(v.ring[p & 3], w[0]) + SpuMul14(v.ring[(p + 1) & 3], w[1]) +
                  SpuMul14(v.ring[(p + 2) & 3], w[2]) + SpuMul14(v.ring[(p + 3) & 3], w[3]);
    v.phase += step;
    return SpuHalf(sum);
}

struct FrameSums {
    int32_t dry[2], send[2], capture[2];
};

static inline void MixVoice(int index, const VoiceParams &p, FrameSums &f)
{
    SpuVoice &v = g_spu.voices[index];
    if (v.keyoff_delay && --v.keyoff_delay == 0) v.released = 1;
    int32_t sample = SourceSample(v, p.step);
    SpuEnvelopeStep(v);
    int32_t o = (int16_t)((sample * v.env_level) >> 15);
    if (index == 1) f.capture[0] = o;
    if (index == 3) f.capture[1] = o;
    int32_t left = SpuMul14(p.vol[0], o), right = SpuMul14(p.vol[1], o);
    f.dry[0] += left;
    f.dry[1] += right;
    if (p.send) {
        f.send[0] += left;
        f.send[1] += right;
    }
}

static void Capture(const int32_t cd[2], const int32_t voice[2])
{
    uint32_t i = g_spu.capture_index & 0x3FE;
    SpuRamStoreSample(i, (int16_t)cd[0]);
    SpuRamStoreSample(i | 0x400, (int16_t)cd[1]);
    SpuRamStoreSample(i | 0x800, (int16_t)voice[0]);
    SpuRamStoreSample(i | 0xC00, (int16_t)voice[1]);
    g_spu.capture_index = (uint16_t)((i + 2) & 0x3FF);
    if ((i ^ (i + 2)) & 0x200) SpuSetReg(REG_STATUS, SpuReg(REG_STATUS) ^ STATUS_CAPTURE_HALF);
}

static int16_t OutputSide(const MixParams &p, int side, int32_t reverb, int32_t dry, int32_t cd)
{
    int32_t mixed = SpuMul14(p.reverb[side], reverb) + dry;
    if (p.control & CONTROL_CD_AUDIO) mixed += SpuMul14(p.cd[side], cd);
    int32_t out = SpuMul15(p.main[side], SpuHalf(mixed));
    return (int16_t)(out > 0x7FFF ? 0x7FFF : out);
}

static void MixFrame(const MixParams &p, int16_t *out)
{
    int32_t cd[2];
    NextCdFrame(cd);
    FrameSums f = {};
    for (int i = 0; i < SPU_VOICES; i++)
        if (g_spu.voices[i].active) MixVoice(i, p.voice[i], f);
    if (!(p.control & CONTROL_VOICES_ON)) f.dry[0] = f.dry[1] = f.send[0] = f.send[1] = 0;
    int32_t reverb[2];
    SpuReverbFrame(f.send[0], f.send[1], reverb);
    out[0] = OutputSide(p, 0, reverb[0], f.dry[0], cd[0]);
    out[1] = OutputSide(p, 1, reverb[1], f.dry[1], cd[1]);
    Capture(cd, f.capture);
    g_spu.sample_counter++;
}

void Quon_SpuMix(int16_t *buffer, int frames)
{
    if (!g_spu.initialised) {
        if (frames > 0) std::memset(buffer, 0, (size_t)frames * 4);
        return;
    }
    if (frames < 1) return;
    MixParams p;
    ReadParams(p);
    bool ran[SPU_VOICES];
    for (int v = 0; v < SPU_VOICES; v++) ran[v] = g_spu.voices[v].active;
    for (int i = 0; i < frames; i++) MixFrame(p, buffer + 2 * i);
    // Nobody can look between frames of one call: the level after the last
    // frame (0 for a voice that ended) is what every frame's write leaves.
    for (int v = 0; v < SPU_VOICES; v++)
        if (ran[v]) SpuSetReg(16u * v + 0xC, (uint16_t)g_spu.voices[v].env_level);
    uint32_t gain = g_spu_output_gain;
    if (gain == 0x10000) return;
    for (int i = 0; i < 2 * frames; i++) buffer[i] = (int16_t)(((int32_t)buffer[i] * (int32_t)gain) >> 16);
}

void Quon_SpuSetOutputGain(float gain)
{
    if (!(gain >= 0.0f)) gain = 0.0f;  // NaN mutes too
    if (gain > 1.0f) gain = 1.0f;
    Quon_AudioLock();
    g_spu_output_gain = (uint32_t)((double)gain * 65536.0 + 0.5);
    Quon_AudioUnlock();
}
