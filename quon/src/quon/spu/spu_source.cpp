#include "quon/spu/spu_core.h"

#include <cstring>

constexpr uint64_t NEVER = UINT64_MAX;

static int16_t Gauss(const int16_t *x, uint32_t phase)
{
    const int16_t *w = SpuGaussTable.rows[(phase >> 8) & 0xFF];
    return (int16_t)SpuHalf(SpuMul14(x[0], w[0]) + SpuMul14(x[1], w[1]) + SpuMul14(x[2], w[2]) + SpuMul14(x[3], w[3]));
}

// The plain per-frame path, for a frame that starts above the phase limit.
// False when the one-shot check ends the voice.
static bool LargePhaseFrame(SpuVoice &v, uint32_t step, int16_t &out)
{
    if ((v.block_flags & 3) == BLOCK_END && v.next_sample >= 20) return false;
    for (; v.phase >= 0x10000; v.phase -= 0x10000) SpuVoiceStep(v);
    int16_t x[4];
    for (int j = 0; j < 4; j++) x[j] = v.ring[(v.ring_pos + j) & 3];
    out = Gauss(x, v.phase);
    v.phase += step;
    return true;
}

// The samples of one run of frames: the ring oldest first, then every push.
// A block decodes straight into it, so it has room for a whole one past the end.
struct Stream {
    int16_t samples[4 + 4 * SPU_MIX_FRAMES + SPU_BLOCK_SAMPLES + 4];
    uint64_t phase;
    uint32_t step, frames, pushed, target;
    uint64_t end_frame; // frame whose one-shot check ends the voice, or NEVER
    bool fresh;         // the block just decoded is already in place
};

// Pushes done by the end of frame k; the check of frame k sees those of frame k - 1.
static uint64_t PushesBy(const Stream &s, uint64_t k)
{
    return (s.phase + k * s.step) >> 16;
}
static uint64_t PushesBefore(const Stream &s, uint64_t k)
{
    return k ? PushesBy(s, k - 1) : 0;
}

// The first frame whose check sees at least `count` pushes.
static uint64_t FirstFrameSeeing(const Stream &s, uint64_t count)
{
    if (count == 0) return 0;
    uint64_t need = count << 16;
    if (s.phase >= need) return 1;
    if (s.step == 0) return NEVER;
    return 1 + (need - s.phase + s.step - 1) / s.step;
}

static void SetTarget(Stream &s)
{
    s.target = (uint32_t)PushesBefore(s, s.end_frame < s.frames ? s.end_frame : s.frames);
}

// The one-shot check holds while the push count is in [first, last]; it ends
// the voice if some frame's check falls there.
static void NoteOneShot(Stream &s, uint64_t first, uint64_t last)
{
    if (s.end_frame != NEVER) return;
    uint64_t k = FirstFrameSeeing(s, first);
    if (k == NEVER || PushesBefore(s, k) > last) return;
    s.end_frame = k;
    SetTarget(s);
}

// The block in place at the start; with a block step pending, only a check
// before the first push sees it.
static void NoteFirstBlock(const SpuVoice &v, Stream &s)
{
    if ((v.block_flags & 3) != BLOCK_END) return;
    uint64_t first = v.next_sample >= 20 ? 0 : 20 - v.next_sample;
    uint64_t last = v.block_needed ? 0 : SPU_BLOCK_SAMPLES - v.next_sample;
    if (first <= last) NoteOneShot(s, first, last);
}

// A block just decoded at push count `pushed`, whose push takes sample next_sample.
static void NoteBlock(const SpuVoice &v, Stream &s)
{
    if ((v.block_flags & 3) != BLOCK_END) return;
    uint64_t first = v.next_sample >= 19 ? 1 : 20 - v.next_sample;
    NoteOneShot(s, s.pushed + first, s.pushed + SPU_BLOCK_SAMPLES - v.next_sample);
}

// Pushes as SpuVoiceStep would, a block's samples at a time, until the target
// or a block to decode; true for the block.
static bool FillToBlock(SpuVoice &v, Stream &s)
{
    while (s.pushed < s.target) {
        if (v.next_sample >= SPU_BLOCK_SAMPLES || v.block_needed) {
            if (v.next_sample >= SPU_BLOCK_SAMPLES) {
                if (!v.block_needed && (v.block_flags & BLOCK_END)) v.block_address = v.repeat_address;
                v.block_needed = 1;
                v.next_sample = 0;
            }
            return true;
        }
        uint32_t n = SPU_BLOCK_SAMPLES - v.next_sample;
        if (n > s.target - s.pushed) n = s.target - s.pushed;
        if (!s.fresh) std::memcpy(s.samples + 4 + s.pushed, v.decoded + v.next_sample, 2 * n);
        s.fresh = false;
        v.next_sample += n;
        s.pushed += n;
    }
    return false;
}

// The voices' pushes: the blocks they need decode together. A block whose
// first push is its first sample decodes into the stream too.
static void Fill(SpuVoice *const v[], Stream *const s[], int count)
{
    for (;;) {
        SpuVoice *need[SPU_SOURCE_GROUP];
        Stream *needing[SPU_SOURCE_GROUP];
        int16_t *copy[SPU_SOURCE_GROUP];
        int n = 0;
        for (int i = 0; i < count; i++) {
            if (!FillToBlock(*v[i], *s[i])) continue;
            s[i]->fresh = v[i]->next_sample == 0;
            copy[n] = s[i]->fresh ? s[i]->samples + 4 + s[i]->pushed : nullptr;
            need[n] = v[i], needing[n++] = s[i];
        }
        if (n == 0) return;
        SpuDecodeBlocks(need, copy, n);
        for (int j = 0; j < n; j++) NoteBlock(*need[j], *needing[j]);
    }
}

static void Begin(const SpuVoice &v, Stream &s, uint32_t step, int frames)
{
    for (int j = 0; j < 4; j++) s.samples[j] = v.ring[(v.ring_pos + j) & 3];
    s.phase = v.phase;
    s.step = step;
    s.frames = (uint32_t)frames;
    s.pushed = 0;
    s.end_frame = NEVER;
    s.fresh = false;
    SetTarget(s);
    NoteFirstBlock(v, s);
}

// The interpolation over the filled stream; returns the frames run.
static int Interpolate(SpuVoice &v, const Stream &s, int16_t *out)
{
    int run = s.end_frame < s.frames ? (int)s.end_frame : (int)s.frames;
    if (run == 0) return 0;
    uint32_t phase = v.phase, step = s.step;
    int k = run & ~3;
    g_spu_kernels.gauss_run(s.samples, phase, step, k, out);
    for (; k < run; k++) {
        uint32_t at = phase + (uint32_t)k * step;
        out[k] = Gauss(s.samples + (at >> 16), at);
    }
    uint32_t pos = (v.ring_pos + s.pushed) & 3;
    v.ring_pos = pos;
    for (int j = 0; j < 4; j++) v.ring[(pos + j) & 3] = s.samples[s.pushed + j];
    v.phase = ((phase + (uint32_t)(run - 1) * step) & 0xFFFF) + step;
    return run;
}

// The start delay and a frame above the phase limit; returns the frames done,
// with `more` set when the run of frames follows.
static int Lead(SpuVoice &v, uint32_t step, int16_t *out, int frames, bool &more)
{
    int k = 0;
    more = false;
    for (; k < frames && v.start_delay; k++) {
        out[k] = 0;
        v.start_delay--;
    }
    if (k < frames && v.phase >= SPU_PHASE_LIMIT) {
        if (!LargePhaseFrame(v, step, out[k])) return k;
        k++;
    }
    more = k < frames;
    return k;
}

void SpuSourceRun(SpuVoice *const v[], const uint32_t step[], int16_t *const out[], const int frames[], int end[],
                  int count)
{
    static Stream streams[SPU_SOURCE_GROUP];
    SpuVoice *run[SPU_SOURCE_GROUP];
    Stream *s[SPU_SOURCE_GROUP];
    int index[SPU_SOURCE_GROUP], voices = 0;
    for (int j = 0; j < count; j++) {
        bool more;
        end[j] = Lead(*v[j], step[j], out[j], frames[j], more);
        if (!more) continue;
        Begin(*v[j], streams[j], step[j], frames[j] - end[j]);
        run[voices] = v[j], s[voices] = &streams[j], index[voices++] = j;
    }
    if (voices == 0) return;
    Fill(run, s, voices);
    for (int i = 0; i < voices; i++) {
        int j = index[i];
        end[j] += Interpolate(*v[j], streams[j], out[j] + end[j]);
    }
}
