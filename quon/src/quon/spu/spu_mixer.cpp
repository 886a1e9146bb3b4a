#include "quon/spu/libcd.h"
#include "quon/spu/spu_core.h"

#include "platform/sdl3_audio.h"

#include <emmintrin.h>

#include <cstring>

// Registers cannot change during one mix: writers take the audio mutex that the
// mixer's caller holds (or run on the mixer's own thread). They are read once
// a call, which is the same as once a frame.
struct VoiceParams {
    uint32_t step;  // pitch as 16.16 phase increment
    int32_t vol[2]; // effective left and right factors
    uint32_t send;  // reverb send bit
};

struct MixParams {
    uint16_t control;
    int32_t main[2], reverb[2], cd[2];
    VoiceParams voice[SPU_VOICES];
    SpuReverbParams reverb_net;
};

// Voices run a block of frames each, then the frames are finished one by one.
constexpr int BLOCK_FRAMES = SPU_MIX_FRAMES;

struct BlockSums {
    int32_t dry[2][BLOCK_FRAMES + 4], send[2][BLOCK_FRAMES];
    int16_t capture[2][BLOCK_FRAMES];
};

// A 15-bit signed voice volume; zero or a sweep setting (bit 15) counts as 0.
static int32_t VoiceVolume(uint16_t reg)
{
    return (reg == 0 || (reg & 0x8000)) ? 0 : (int16_t)(uint16_t)(reg << 1);
}

static int32_t MainVolume(uint16_t reg)
{
    return (reg & 0x8000) ? 0x7FFE : (int16_t)(uint16_t)(reg << 1);
}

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
    SpuReverbReadParams(p.reverb_net);
}

// Whether [start, start + length) of RAM, wrapping at its end, meets a span.
static bool Meets(const SpuRamSpans &spans, uint32_t start, uint64_t length)
{
    if (length >= SPU_RAM_SIZE) return spans.count > 0;
    uint64_t end = start + length;
    if (end > SPU_RAM_SIZE) return Meets(spans, start, SPU_RAM_SIZE - start) || Meets(spans, 0, end - SPU_RAM_SIZE);
    for (uint32_t i = 0; i < spans.count; i++)
        if (start < spans.end[i] && spans.start[i] < end) return true;
    return false;
}

// A voice run ahead of the frames decodes its blocks before the block's
// capture and reverb writes land: only exact when none of the blocks it can
// reach in `frames` frames lies where those writes go. It decodes at most one
// block per 28 samples, each the successor of the one before, or after a
// block with the end flag the repeat address (which a block with the loop
// flag sets to its own). A block that ends the sample without repeat ends
// the voice before it moves on, as long as no frame pushes more than 4
// samples. A jump that lands where the one before it landed starts a loop
// already checked.
static bool ReadsWritten(const MixParams &p, const SpuRamSpans &written, int index, int frames)
{
    const SpuVoice &v = g_spu.voices[index];
    uint64_t samples = ((uint64_t)v.phase + (uint64_t)frames * p.voice[index].step) >> 16;
    uint64_t blocks = samples / SPU_BLOCK_SAMPLES + 2;
    bool one_shot_ends = v.phase < SPU_PHASE_LIMIT;
    uint32_t repeat = v.repeat_address & SPU_RAM_MASK, a = v.block_address & SPU_RAM_MASK;
    if (!v.block_needed && (v.block_flags & 3) == BLOCK_END && one_shot_ends) return false;
    if (!v.block_needed && (v.block_flags & BLOCK_END)) a = repeat;
    // Consecutive blocks are checked together, a run at a time.
    uint32_t run = a, landed = UINT32_MAX;
    uint64_t length = 0;
    for (uint64_t b = 0; b < blocks; b++) {
        uint8_t flags = g_spu.ram[(a + 1) & SPU_RAM_MASK];
        length += 16;
        if (flags & BLOCK_LOOP_START) repeat = a;
        if (!(flags & BLOCK_END)) {
            a = (a + 16) & SPU_RAM_MASK;
            continue;
        }
        if (Meets(written, run, length)) return true;
        if ((flags & 3) == BLOCK_END && one_shot_ends) return false;
        if (repeat == landed) return false;
        run = a = landed = repeat;
        length = 0;
    }
    return Meets(written, run, length);
}

static bool Exact(const MixParams &p, int n)
{
    SpuRamSpans written;
    written.count = 0;
    SpuAddSpan(written, 0, 0x1000); // the capture area
    SpuReverbWrites(p.reverb_net, n, written);
    for (int i = 0; i < SPU_VOICES; i++)
        if (g_spu.voices[i].active && ReadsWritten(p, written, i, n)) return false;
    return true;
}

// The longest block to run, shorter ones tried when a voice reads near where
// the block writes; a single frame is always exact.
static int BlockLength(const MixParams &p, int frames)
{
    int n = frames < BLOCK_FRAMES ? frames : BLOCK_FRAMES;
    for (; n > 1; n /= 4)
        if (Exact(p, n)) return n;
    return 1;
}

// A one-shot sample ends its voice at frame `end`: the envelope runs again up
// to there, then that frame's step runs on a silenced, finished envelope.
static void EndVoice(SpuVoice &v, const SpuVoice &before, int16_t *level, int end)
{
    v.env_level = before.env_level;
    v.env_counter = before.env_counter;
    v.env_phase = before.env_phase;
    v.released = before.released;
    v.keyoff_delay = before.keyoff_delay;
    v.env_hold = before.env_hold;
    v.active = 1;
    SpuEnvelopeRun(v, level, end);
    v.env_level = 0;
    v.env_phase = ENV_OFF;
    SpuEnvelopeRun(v, level + end, 1);
    v.active = 0;
}

// Runs up to SPU_SOURCE_GROUP voices over n frames; sets how many frames
// each played, its source samples in out and its levels in level.
static void RunVoices(const MixParams &p, const int *index, int count, int n, int16_t (*out)[BLOCK_FRAMES],
                      int16_t (*level)[BLOCK_FRAMES], int *played)
{
    SpuVoice before[SPU_SOURCE_GROUP], *v[SPU_SOURCE_GROUP];
    uint32_t step[SPU_SOURCE_GROUP];
    int16_t *source[SPU_SOURCE_GROUP];
    int end[SPU_SOURCE_GROUP];
    for (int j = 0; j < count; j++) {
        v[j] = &g_spu.voices[index[j]];
        step[j] = p.voice[index[j]].step;
        source[j] = out[j];
        before[j] = *v[j];
        played[j] = SpuEnvelopeRun(*v[j], level[j], n);
    }
    SpuSourceRun(v, step, source, played, end, count);
    for (int j = 0; j < count; j++) {
        if (end[j] >= played[j]) continue;
        EndVoice(*v[j], before[j], level[j], end[j]);
        out[j][end[j]] = 0;
        played[j] = end[j] + 1;
    }
}

// A voice's source samples at its envelope's levels, zero after the frames
// it played up to a whole number of sixteen, and into the capture.
static void Output(int index, const int16_t *source, const int16_t *level, int played, int n, int16_t *out,
                   BlockSums &sums)
{
    g_spu_kernels.levels(source, level, played, out);
    std::memset(out + played, 0, sizeof(int16_t) * (((n + 15) & ~15) - played));
    if (index == 1 || index == 3) std::memcpy(sums.capture[index == 3], out, sizeof(int16_t) * played);
}

// Every voice's output at its volumes: the voices with the send bit come
// first, and the sum after them is the reverb's, the sum after all of them
// the dry one. The products fit: SpuMul14 as a plain multiply.
static void AddVoices(const MixParams &p, const int *index, int sends, int count, const int16_t (*out)[BLOCK_FRAMES],
                      int n, BlockSums &sums)
{
    const int16_t *voice[SPU_VOICES];
    int16_t vol[SPU_VOICES][2];
    for (int j = 0; j < count; j++) {
        voice[j] = out[j];
        for (int s = 0; s < 2; s++) vol[j][s] = (int16_t)p.voice[index[j]].vol[s];
    }
    int32_t *const send[2] = {sums.send[0], sums.send[1]}, *const dry[2] = {sums.dry[0], sums.dry[1]};
    g_spu_kernels.sum_voices(voice, vol, sends, count, (n + 15) & ~15, send, dry);
}

// The active voices, those with the send bit first, a group at a time so
// that their block decoding overlaps.
static void MixVoices(const MixParams &p, int n, BlockSums &sums)
{
    for (int s = 0; s < 2; s++) std::memset(sums.capture[s], 0, sizeof(int16_t) * n);
    int active[SPU_VOICES], count = 0, sends = 0;
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < SPU_VOICES; i++)
            if (g_spu.voices[i].active && p.voice[i].send == (pass == 0)) active[count++] = i;
        if (pass == 0) sends = count;
    }
    static int16_t out[SPU_VOICES][BLOCK_FRAMES];
    for (int a = 0; a < count; a += SPU_SOURCE_GROUP) {
        static int16_t source[SPU_SOURCE_GROUP][BLOCK_FRAMES], level[SPU_SOURCE_GROUP][BLOCK_FRAMES];
        int played[SPU_SOURCE_GROUP], group = count - a < SPU_SOURCE_GROUP ? count - a : SPU_SOURCE_GROUP;
        RunVoices(p, active + a, group, n, source, level, played);
        for (int j = 0; j < group; j++) Output(active[a + j], source[j], level[j], played[j], n, out[a + j], sums);
    }
    if (!(p.control & CONTROL_VOICES_ON)) sends = count = 0;
    AddVoices(p, active, sends, count, out, n, sums);
}

static void NextCdFrame(int32_t &left, int32_t &right)
{
    if (g_spu.cd_count <= 1023 && !cd_audio_idle()) {
        uint32_t write = (g_spu.cd_read + g_spu.cd_count) & (CD_RING_FRAMES - 1);
        uint32_t room = CD_RING_FRAMES - g_spu.cd_count;
        uint32_t max = CD_RING_FRAMES - write < room ? CD_RING_FRAMES - write : room;
        int n = mix_cd_audio(g_spu.cd_ring[write], (int)max);
        if (n > 0) g_spu.cd_count += (uint32_t)n < max ? (uint32_t)n : max;
    }
    if (g_spu.cd_count == 0) {
        left = right = 0;
        return;
    }
    left = g_spu.cd_ring[g_spu.cd_read][0];
    right = g_spu.cd_ring[g_spu.cd_read][1];
    g_spu.cd_read = (g_spu.cd_read + 1) & (CD_RING_FRAMES - 1);
    g_spu.cd_count--;
}

// The capture area lies at the start of RAM, far from its end: whole-sample
// stores (the host is little endian). The CD samples lie in the 16-bit range.
static void CaptureCd(uint32_t address, const int32_t *cd, int count)
{
    uint8_t *to = g_spu.ram + address;
    int j = 0;
    for (; j + 8 <= count; j += 8)
        _mm_storeu_si128((__m128i *)(to + 2 * j), _mm_packs_epi32(_mm_loadu_si128((const __m128i *)(cd + j)),
                                                                  _mm_loadu_si128((const __m128i *)(cd + j + 4))));
    for (; j < count; j++) {
        int16_t v = (int16_t)cd[j];
        std::memcpy(to + 2 * j, &v, 2);
    }
}

// Frames k..k+count-1 into the capture rings; the status bit flips each time
// the write position crosses a half of them.
static void Capture(const int32_t *const cd[2], const BlockSums &sums, int k, int count)
{
    for (int end = k + count; k < end;) {
        uint32_t i = g_spu.capture_index & 0x3FE;
        int run = (int)(0x200 - (i & 0x1FF)) / 2;
        if (run > end - k) run = end - k;
        CaptureCd(i, cd[0] + k, run);
        CaptureCd(i | 0x400, cd[1] + k, run);
        std::memcpy(g_spu.ram + (i | 0x800), sums.capture[0] + k, sizeof(int16_t) * run);
        std::memcpy(g_spu.ram + (i | 0xC00), sums.capture[1] + k, sizeof(int16_t) * run);
        k += run, i += 2 * (uint32_t)run;
        if ((i & 0x1FF) == 0) SpuSetReg(REG_STATUS, SpuReg(REG_STATUS) ^ STATUS_CAPTURE_HALF);
        g_spu.capture_index = (uint16_t)(i & 0x3FF);
    }
}

static __m128i Load4(const int32_t *p)
{
    return _mm_loadu_si128((const __m128i *)p);
}

// A 32-bit lane holding a 16-bit value in its low half times (factor, 0).
static __m128i Mul(__m128i x, int32_t factor)
{
    return _mm_madd_epi16(x, _mm_set1_epi32(factor & 0xFFFF));
}

// Four frames of one side: the reverb and CD inputs lie in the 16-bit range,
// and so does the halved mix, so each product is exact.
static __m128i OutputSide4(const MixParams &p, int side, const int32_t *reverb, const int32_t *dry, const int32_t *cd)
{
    __m128i mixed = _mm_add_epi32(_mm_srai_epi32(Mul(Load4(reverb), p.reverb[side]), 14), Load4(dry));
    if (p.control & CONTROL_CD_AUDIO) mixed = _mm_add_epi32(mixed, _mm_srai_epi32(Mul(Load4(cd), p.cd[side]), 14));
    __m128i half = _mm_packs_epi32(_mm_srai_epi32(mixed, 1), mixed);
    __m128i out = _mm_srai_epi32(Mul(_mm_unpacklo_epi16(half, half), p.main[side]), 15);
    return _mm_packs_epi32(out, out); // the clamp: only -32768 times -32768 passes 0x7FFF
}

// The CD input, reverb network and capture of each frame in turn, then the
// reverb's filters and the outputs for the whole block. With the networks run
// ahead, the CD input and the capture each go through the block at once.
static void FinishBlock(const MixParams &p, const BlockSums &sums, int n, int16_t *out)
{
    static int32_t cd[2][BLOCK_FRAMES + 4], reverb[2][BLOCK_FRAMES + 8];
    const int32_t *const cds[2] = {cd[0], cd[1]};
    // At reverb volume 0 the reverb's output is multiplied away.
    bool heard = p.reverb[0] != 0 || p.reverb[1] != 0;
    if (SpuReverbBlockBegin(p.reverb_net, sums.send[0], sums.send[1], n, heard)) {
        if (g_spu.cd_count == 0 && cd_audio_idle())
            for (int s = 0; s < 2; s++) std::memset(cd[s], 0, sizeof(int32_t) * ((n + 3) & ~3));
        else
            for (int k = 0; k < n; k++) NextCdFrame(cd[0][k], cd[1][k]);
        Capture(cds, sums, 0, n);
        g_spu.sample_counter += (uint32_t)n;
    } else {
        for (int k = 0; k < n; k++) {
            NextCdFrame(cd[0][k], cd[1][k]);
            SpuReverbBlockStep(p.reverb_net, k);
            Capture(cds, sums, k, 1);
            g_spu.sample_counter++;
        }
    }
    if (heard) SpuReverbBlockEnd(n, reverb[0], reverb[1]);
    for (int k = 0; k < n; k += 4) {
        __m128i left = OutputSide4(p, 0, reverb[0] + k, sums.dry[0] + k, cd[0] + k);
        __m128i right = OutputSide4(p, 1, reverb[1] + k, sums.dry[1] + k, cd[1] + k);
        alignas(16) int16_t frames[8];
        _mm_store_si128((__m128i *)frames, _mm_unpacklo_epi16(left, right));
        std::memcpy(out + 2 * k, frames, sizeof(int16_t) * 2 * (n - k < 4 ? n - k : 4));
    }
}

void Quon_SpuMix(int16_t *buffer, int frames)
{
    if (!g_spu.initialised) {
        if (frames > 0) std::memset(buffer, 0, (size_t)frames * 4);
        return;
    }
    if (frames < 1) return;
    static MixParams p;
    static BlockSums sums;
    ReadParams(p);
    bool ran[SPU_VOICES];
    for (int v = 0; v < SPU_VOICES; v++) ran[v] = g_spu.voices[v].active;
    for (int done = 0; done < frames;) {
        int n = BlockLength(p, frames - done);
        MixVoices(p, n, sums);
        FinishBlock(p, sums, n, buffer + 2 * done);
        done += n;
    }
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
    if (!(gain >= 0.0f)) gain = 0.0f; // NaN mutes too
    if (gain > 1.0f) gain = 1.0f;
    Quon_AudioLock();
    g_spu_output_gain = (uint32_t)((double)gain * 65536.0 + 0.5);
    Quon_AudioUnlock();
}
