#include "quon/spu/spu_core.h"

#include <emmintrin.h>

#include <cstring>

// Below this phase a frame pushes at most 4 samples; only a restored state
// starts above it.
constexpr uint32_t PHASE_LIMIT = 0x50000;
constexpr uint64_t NEVER = UINT64_MAX;

static int16_t Gauss(const int16_t *x, uint32_t phase)
{
    const int16_t *w = SpuGaussTable.rows[(phase >> 8) & 0xFF];
    return (int16_t)SpuHalf(SpuMul14(x[0], w[0]) + SpuMul14(x[1], w[1]) + SpuMul14(x[2], w[2]) + SpuMul14(x[3], w[3]));
}

static __m128i Load8(const int16_t *p) { return _mm_loadl_epi64((const __m128i *)p); }

// Products of frames a and b (four samples each) shifted as SpuMul14 does.
static void Products(const int16_t *xa, const int16_t *wa, const int16_t *xb, const int16_t *wb, __m128i &a,
                     __m128i &b)
{
    __m128i x = _mm_unpacklo_epi64(Load8(xa), Load8(xb)), w = _mm_unpacklo_epi64(Load8(wa), Load8(wb));
    __m128i lo = _mm_mullo_epi16(x, w), hi = _mm_mulhi_epi16(x, w);
    a = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 14);
    b = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 14);
}

// Gauss for four frames at once: the same exact products and sums, then the
// halving and the saturation of SpuHalf.
static void Gauss4(const int16_t *const x[4], const int16_t *const w[4], int16_t *out)
{
    __m128i p0, p1, p2, p3;
    Products(x[0], w[0], x[1], w[1], p0, p1);
    Products(x[2], w[2], x[3], w[3], p2, p3);
    __m128i t0 = _mm_add_epi32(_mm_unpacklo_epi32(p0, p1), _mm_unpackhi_epi32(p0, p1));
    __m128i t1 = _mm_add_epi32(_mm_unpacklo_epi32(p2, p3), _mm_unpackhi_epi32(p2, p3));
    __m128i sum = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1)), 1);
    _mm_storel_epi64((__m128i *)out, _mm_packs_epi32(sum, sum));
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
struct Stream {
    int16_t samples[4 + 4 * SPU_MIX_FRAMES + 4];
    uint64_t phase;
    uint32_t step, frames, pushed, target;
    uint64_t end_frame;  // frame whose one-shot check ends the voice, or NEVER
};

// Pushes done by the end of frame k; the check of frame k sees those of frame k - 1.
static uint64_t PushesBy(const Stream &s, uint64_t k) { return (s.phase + k * s.step) >> 16; }
static uint64_t PushesBefore(const Stream &s, uint64_t k) { return k ? PushesBy(s, k - 1) : 0; }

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
        std::memcpy(s.samples + 4 + s.pushed, v.decoded + v.next_sample, 2 * n);
        v.next_sample += n;
        s.pushed += n;
    }
    return false;
}

// Two voices' pushes: a block each decodes as a pair.
static void Fill(SpuVoice *const v[2], Stream *const s[2], int voices)
{
    for (;;) {
        bool a = FillToBlock(*v[0], *s[0]), b = voices == 2 && FillToBlock(*v[1], *s[1]);
        if (a && b)
            SpuDecodeBlockPair(*v[0], *v[1]);
        else if (a)
            SpuDecodeBlock(*v[0]);
        else if (b)
            SpuDecodeBlock(*v[1]);
        else
            return;
        if (a) NoteBlock(*v[0], *s[0]);
        if (b) NoteBlock(*v[1], *s[1]);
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
    SetTarget(s);
    NoteFirstBlock(v, s);
}

// The interpolation over the filled stream; returns the frames run.
static int Interpolate(SpuVoice &v, const Stream &s, int16_t *out)
{
    int run = s.end_frame < s.frames ? (int)s.end_frame : (int)s.frames;
    uint32_t phase = v.phase, step = s.step;
    const int16_t *x = s.samples;
    int k = 0;
    for (; k + 4 <= run; k += 4) {
        const int16_t *xs[4], *ws[4];
        for (int j = 0; j < 4; j++) {
            x += phase >> 16;
            phase &= 0xFFFF;
            xs[j] = x;
            ws[j] = SpuGaussTable.rows[phase >> 8];
            phase += step;
        }
        Gauss4(xs, ws, out + k);
    }
    for (; k < run; k++) {
        x += phase >> 16;
        phase &= 0xFFFF;
        out[k] = Gauss(x, phase);
        phase += step;
    }
    uint32_t pos = (v.ring_pos + s.pushed) & 3;
    v.ring_pos = pos;
    for (int j = 0; j < 4; j++) v.ring[(pos + j) & 3] = s.samples[s.pushed + j];
    v.phase = phase;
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
    if (k < frames && v.phase >= PHASE_LIMIT) {
        if (!LargePhaseFrame(v, step, out[k])) return k;
        k++;
    }
    more = k < frames;
    return k;
}

void SpuSourceRunPair(SpuVoice *const v[2], const uint32_t step[2], int16_t *const out[2], const int frames[2],
                      int end[2])
{
    static Stream streams[2];
    SpuVoice *run[2];
    Stream *s[2];
    int index[2], voices = 0;
    for (int j = 0; j < 2; j++) {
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
