#pragma once
// Processor state shared by the register, voice, mixer, reverb and state files.

#include "quon/spu/spu.h"

#include <atomic>

constexpr int SPU_VOICES = 24, SPU_BLOCK_SAMPLES = 28;
// Frames a voice runs at a time in the mixer.
constexpr int SPU_MIX_FRAMES = 1024;
// Below this phase a frame pushes at most 4 samples; only a restored state
// starts above it.
constexpr uint32_t SPU_PHASE_LIMIT = 0x50000;
enum SpuEnvelopePhase : int32_t { ENV_ATTACK, ENV_DECAY, ENV_SUSTAIN, ENV_RELEASE, ENV_OFF };
enum : uint8_t { BLOCK_END = 1, BLOCK_REPEAT = 2, BLOCK_LOOP_START = 4 };

// Register offsets the emulation gives a meaning to.
enum : uint32_t {
    REG_MAIN_VOL_L = 0x180,
    REG_MAIN_VOL_R = 0x182,
    REG_REVERB_VOL_L = 0x184,
    REG_REVERB_VOL_R = 0x186,
    REG_KEY_ON_LO = 0x188,
    REG_KEY_ON_HI = 0x18A,
    REG_KEY_OFF_LO = 0x18C,
    REG_KEY_OFF_HI = 0x18E,
    REG_REVERB_SEND_LO = 0x198,
    REG_REVERB_SEND_HI = 0x19A,
    REG_REVERB_START = 0x1A2,
    REG_TRANSFER_ADDRESS = 0x1A6,
    REG_TRANSFER_FIFO = 0x1A8,
    REG_CONTROL = 0x1AA,
    REG_STATUS = 0x1AE,
    REG_CD_VOL_L = 0x1B0,
    REG_CD_VOL_R = 0x1B2,
};
enum : uint16_t {
    CONTROL_CD_AUDIO = 1,
    CONTROL_REVERB_WRITE = 0x80,
    CONTROL_VOICES_ON = 0x4000,
    STATUS_CAPTURE_HALF = 0x800
};

// Small fields are held as 32-bit words: byte stores may alias anything and
// would make the mixer reload every field. The saved layout is written field
// by field.
struct SpuVoice {
    uint32_t block_address;
    uint32_t repeat_address;
    int16_t history[2]; // last, second-to-last decoded sample
    int16_t decoded[SPU_BLOCK_SAMPLES];
    uint32_t block_flags;
    uint32_t next_sample; // 28 = block used up
    uint32_t phase;       // 16.16
    int16_t ring[4];
    uint32_t ring_pos; // slot of the oldest sample, where the next one goes
    uint32_t active;
    uint32_t block_needed;
    int32_t env_level;
    uint32_t env_counter;
    int32_t env_phase;
    uint32_t released;
    uint32_t keyoff_delay;
    uint32_t env_hold;
    uint32_t start_delay;
    uint16_t adsr1;
    uint16_t adsr2;
};

constexpr uint32_t CD_RING_FRAMES = 4096;

struct SpuCore {
    uint8_t ram[SPU_RAM_SIZE];
    // Read without the lock by the library while the mixer writes envelopes.
    std::atomic<uint16_t> regs[256];
    uint16_t aux[10];
    SpuVoice voices[SPU_VOICES];
    uint32_t transfer_address;
    uint16_t capture_index;
    uint32_t sample_counter;
    uint32_t reverb_address;
    int32_t reverb_in[64][2];
    int16_t reverb_out[2][32];
    uint32_t reverb_out_count[2];
    int16_t cd_ring[CD_RING_FRAMES][2];
    uint32_t cd_read;
    uint32_t cd_count;
    uint8_t initialised;
};

extern SpuCore g_spu;
extern uint32_t g_spu_output_gain; // 16.16, not part of the saved state

inline uint16_t SpuReg(uint32_t offset)
{
    return g_spu.regs[offset >> 1].load(std::memory_order_relaxed);
}
inline void SpuSetReg(uint32_t offset, uint16_t v)
{
    g_spu.regs[offset >> 1].store(v, std::memory_order_relaxed);
}

inline int16_t SpuRamSample(uint32_t address)
{
    return (int16_t)(g_spu.ram[address & SPU_RAM_MASK] | g_spu.ram[(address + 1) & SPU_RAM_MASK] << 8);
}
inline void SpuRamStoreSample(uint32_t address, int16_t v)
{
    g_spu.ram[address & SPU_RAM_MASK] = (uint8_t)v;
    g_spu.ram[(address + 1) & SPU_RAM_MASK] = (uint8_t)((uint16_t)v >> 8);
}

inline int32_t SpuSat(int32_t x)
{
    return x < -32768 ? -32768 : x > 32767 ? 32767 : x;
}
inline int32_t SpuHalf(int32_t x)
{
    return SpuSat(x >> 1);
}
inline int32_t SpuMul14(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a * (uint32_t)b) >> 14;
}
inline int32_t SpuMul15(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a * (uint32_t)b) >> 15;
}

void SpuDecodeBlock(SpuVoice &v);
// Several voices' blocks at once; copy, when given, names for each voice a
// place that gets its 28 samples too (or null).
void SpuDecodeBlocks(SpuVoice *const v[], int16_t *const copy[], int count);

// One source sample into the interpolation ring, decoding a block first when needed.
inline void SpuVoiceStep(SpuVoice &v)
{
    if (v.next_sample >= SPU_BLOCK_SAMPLES) {
        if (!v.block_needed && (v.block_flags & BLOCK_END)) v.block_address = v.repeat_address;
        v.block_needed = 1;
        v.next_sample = 0;
    }
    if (v.block_needed) SpuDecodeBlock(v);
    v.ring[v.ring_pos & 3] = v.decoded[v.next_sample];
    v.next_sample++;
    v.ring_pos = (v.ring_pos + 1) & 3;
}

// Envelope steps (with the key off countdown) for up to `frames` frames,
// writing each frame's level; returns the frames run, fewer when the release
// ends the voice.
int SpuEnvelopeRun(SpuVoice &v, int16_t *level, int frames);
// Source samples for up to `frames` (at most SPU_MIX_FRAMES) frames at a 16.16
// step below 0x40000, for up to SPU_SOURCE_GROUP voices at once so that their
// block decoding overlaps; sets in `end` the frame in which a one-shot sample
// ended (its sample and the ones after unwritten), or `frames`. A voice given
// no frames is left alone.
constexpr int SPU_SOURCE_GROUP = 8;
void SpuSourceRun(SpuVoice *const v[], const uint32_t step[], int16_t *const out[], const int frames[], int end[],
                  int count);

// The vector kernels, each in a narrow (SSE2) and a wide (AVX2) form that
// give the same results.
// The interpolation of `frames` frames, a multiple of four, from the stream
// of samples, frame k at phase + k step (16.16, from the stream's start).
void SpuGaussRunSse2(const int16_t *samples, uint32_t phase, uint32_t step, int frames, int16_t *out);
void SpuGaussRunAvx2(const int16_t *samples, uint32_t phase, uint32_t step, int frames, int16_t *out);
// Source samples at their envelope levels, (s l) >> 15.
void SpuLevelsSse2(const int16_t *source, const int16_t *level, int n, int16_t *out);
void SpuLevelsAvx2(const int16_t *source, const int16_t *level, int n, int16_t *out);
// Sums over voices j of (out[j][k] vol[j][side]) >> 14 for frames 0..n-1,
// in whole vectors of eight (the caller pads): voices 0..sends-1 into send,
// all of them into dry.
void SpuSumVoicesSse2(const int16_t *const out[], const int16_t (*vol)[2], int sends, int count, int n,
                      int32_t *const send[2], int32_t *const dry[2]);
void SpuSumVoicesAvx2(const int16_t *const out[], const int16_t (*vol)[2], int sends, int count, int n,
                      int32_t *const send[2], int32_t *const dry[2]);
// Up to eight voices' blocks decoded side by side, one 32-bit lane each. A
// lane's sample sits in its low half, so that a multiply-add against
// (coefficient, 0) gives the exact product whatever the high half holds.
struct SpuDecodeLanes {
    alignas(32) uint8_t block[8][16]; // each lane's block as read
    alignas(32) int32_t f0[8], f1[8], s1[8], s2[8];
    // A nibble in the top four bits, shifted right arithmetically by
    // term_shift and masked by term_mask, is its term times 64.
    alignas(32) int32_t term_shift[8], term_mask[8];
    int16_t *dest[8], *copy[8];
    uint32_t address[8];
};
// All eight lanes' 28 samples into dest and copy.
void SpuDecode8Sse2(const SpuDecodeLanes &l);
void SpuDecode8Avx2(const SpuDecodeLanes &l);
struct SpuKernels {
    void (*gauss_run)(const int16_t *samples, uint32_t phase, uint32_t step, int frames, int16_t *out);
    void (*levels)(const int16_t *source, const int16_t *level, int n, int16_t *out);
    void (*sum_voices)(const int16_t *const out[], const int16_t (*vol)[2], int sends, int count, int n,
                       int32_t *const send[2], int32_t *const dry[2]);
    void (*decode8)(const SpuDecodeLanes &l);
};
extern SpuKernels g_spu_kernels;
// Picks the wide forms when asked and the processor has them; returns whether
// it did.
bool SpuUseWideVectors(bool wide);

void SpuKeyOn(int voice);
void SpuClearProcessor();

// The reverb registers as one frame uses them; they hold for a whole mix.
struct SpuReverbSide {
    uint32_t same_src, same_dst, same_before, cross_src, cross_dst, cross_before;
    uint32_t comb[4], apf1, apf1_src, apf2, apf2_src; // work-area offsets, bytes
    int32_t input_vol;
};
struct SpuReverbParams {
    SpuReverbSide side[2];
    int32_t wall_vol, reflection_vol, inverse, comb_vol[4], apf1_vol, apf2_vol;
    uint32_t base;
    bool write;
};
void SpuReverbReadParams(SpuReverbParams &p);

// Stretches of RAM, [start, end) each, that a run of frames may write.
struct SpuRamSpans {
    uint32_t count;
    uint32_t start[128], end[128];
};
void SpuAddSpan(SpuRamSpans &spans, uint32_t start, uint32_t end);
// Adds where the reverb may write in the next `frames` frames.
void SpuReverbWrites(const SpuReverbParams &p, int frames, SpuRamSpans &spans);
// Adds every place the reverb may read or write in the next `frames` frames.
void SpuReverbReach(const SpuReverbParams &p, int frames, SpuRamSpans &spans);
// One frame of the reverb: takes the send sums, runs this frame's side and
// returns the (left, right) output before the reverb output volumes.
void SpuReverbRun(const SpuReverbParams &p, int32_t send_left, int32_t send_right, int32_t out[2]);
// The same with the registers as they are now.
void SpuReverbFrame(int32_t send_left, int32_t send_right, int32_t out[2]);
// SpuReverbRun over frames 0..n-1 (n at most SPU_MIX_FRAMES) from the current
// counter: Begin takes the block's send sums and whether the output is heard
// (a reverb output volume is not 0) and returns true when it has run every
// frame's network already, else Step runs frame k's network with the counter
// at frame k; End gives every frame's output (writing up to eight values past
// the block), needed only when it is heard.
bool SpuReverbBlockBegin(const SpuReverbParams &p, const int32_t *send_left, const int32_t *send_right, int n,
                         bool heard);
void SpuReverbBlockStep(const SpuReverbParams &p, int k);
void SpuReverbBlockEnd(int n, int32_t *out_left, int32_t *out_right);
// The networks of `pairs` frame pairs (a left frame, then the right one on the
// same current address) of a block whose offsets are distances, from the
// current address on, moving two bytes a pair; the caller moves the address.
// in holds each pair's left then right input.
void SpuReverbRunPairs(const SpuReverbParams &d, const int32_t *in, int pairs, int32_t *out_left, int32_t *out_right);
// The same for a network that may not write, from the registers as they are
// and the current address, which it moves after each pair; the inputs do not
// matter without the writes.
void SpuReverbReadPairs(const SpuReverbParams &p, int pairs, int32_t *out_left, int32_t *out_right);
int32_t SpuReverbDecimate(int side);
int32_t SpuReverbInterpolate(int side);
