#include "quon/spu/spu_core.h"

#include <emmintrin.h>

#include <cstring>

// The capture rings fill sound RAM from 0 up to here.
constexpr uint32_t CAPTURE_END = 0x1000;

// Half-band taps at odd distances 1, 3, ..., 19 from the centre.
static const int32_t k_halfband[10] = {20492, -5920, 2664, -1232, 532, -206, 70, -20, 4, -2};
// Symmetric, so it reads the same newest first or oldest first.
static const int16_t k_upsample[20] = {-2,    4,     -20,  70,    -206, 532,  -1232, 2664, -5920, 20492,
                                       20492, -5920, 2664, -1232, 532,  -206, 70,    -20,  4,     -2};

// Configuration registers; a pair's right register follows its left one.
enum : uint32_t {
    RV_APF1_DELAY = 0x1C0,
    RV_APF2_DELAY = 0x1C2,
    RV_REFLECTION_VOL = 0x1C4,
    RV_COMB_VOL = 0x1C6,
    RV_WALL_VOL = 0x1CE,
    RV_APF1_VOL = 0x1D0,
    RV_APF2_VOL = 0x1D2,
    RV_SAME_DST = 0x1D4,
    RV_COMB1_SRC = 0x1D8,
    RV_COMB2_SRC = 0x1DC,
    RV_SAME_SRC = 0x1E0,
    RV_CROSS_DST = 0x1E4,
    RV_COMB3_SRC = 0x1E8,
    RV_COMB4_SRC = 0x1EC,
    RV_CROSS_SRC = 0x1F0,
    RV_APF1_DST = 0x1F4,
    RV_APF2_DST = 0x1F8,
    RV_INPUT_VOL = 0x1FC,
};

static int32_t Vol(uint32_t offset)
{
    return (int16_t)SpuReg(offset);
}

// Four partial sums keep the adds from forming one long chain.
int32_t SpuReverbDecimate(int side)
{
    uint32_t counter = g_spu.sample_counter;
    auto x = [&](int j) { return g_spu.reverb_in[(counter + j) & 63][side]; };
    int32_t sum[4] = {(x(45) * 32768) >> 15, 0, 0, 0};
#pragma GCC unroll 10
    for (int t = 0; t < 10; t++) {
        int k = 2 * t + 1;
        sum[(2 * t) & 3] += (x(45 - k) * k_halfband[t]) >> 15;
        sum[(2 * t + 1) & 3] += (x(45 + k) * k_halfband[t]) >> 15;
    }
    return SpuHalf(sum[0] + sum[1] + sum[2] + sum[3]);
}

int32_t SpuReverbInterpolate(int side)
{
    // Element loads: the newest entry was just stored, and a wider load
    // across it would wait for the store.
    const int16_t *ring = g_spu.reverb_out[side];
    uint32_t oldest = g_spu.reverb_out_count[side] - 20;
    int32_t sum[4] = {};
#pragma GCC unroll 20
    for (int i = 0; i < 20; i++) sum[i & 3] += (ring[(oldest + i) & 31] * k_upsample[i]) >> 14;
    return SpuHalf(sum[0] + sum[1] + sum[2] + sum[3]);
}

static uint32_t Offset(uint32_t reg)
{
    return 8u * SpuReg(reg);
}

static void ReadSide(SpuReverbSide &s, uint32_t side, uint32_t other)
{
    s.same_src = Offset(RV_SAME_SRC + side);
    s.same_dst = Offset(RV_SAME_DST + side);
    s.same_before = s.same_dst - 2;
    s.cross_src = Offset(RV_CROSS_SRC + other);
    s.cross_dst = Offset(RV_CROSS_DST + side);
    s.cross_before = s.cross_dst - 2;
    const uint32_t comb[4] = {RV_COMB1_SRC, RV_COMB2_SRC, RV_COMB3_SRC, RV_COMB4_SRC};
    for (int i = 0; i < 4; i++) s.comb[i] = Offset(comb[i] + side);
    uint16_t apf1 = SpuReg(RV_APF1_DST + side), apf2 = SpuReg(RV_APF2_DST + side);
    s.apf1 = 8u * apf1;
    s.apf1_src = 8u * (uint16_t)(apf1 - SpuReg(RV_APF1_DELAY));
    s.apf2 = 8u * apf2;
    s.apf2_src = 8u * (uint16_t)(apf2 - SpuReg(RV_APF2_DELAY));
    s.input_vol = Vol(RV_INPUT_VOL + side);
}

void SpuReverbReadParams(SpuReverbParams &p)
{
    ReadSide(p.side[0], 0, 2);
    ReadSide(p.side[1], 2, 0);
    p.wall_vol = Vol(RV_WALL_VOL);
    p.reflection_vol = Vol(RV_REFLECTION_VOL);
    p.inverse = (int16_t)(uint16_t)((0x8000u - SpuReg(RV_REFLECTION_VOL)) & 0xFFFEu);
    for (int i = 0; i < 4; i++) p.comb_vol[i] = Vol(RV_COMB_VOL + 2 * i);
    p.apf1_vol = Vol(RV_APF1_VOL);
    p.apf2_vol = Vol(RV_APF2_VOL);
    p.base = (uint32_t)SpuReg(REG_REVERB_START) * 8;
    p.write = SpuReg(REG_CONTROL) & CONTROL_REVERB_WRITE;
}

// Work-area address of a byte offset from the current address. Straight: the
// offset is a distance in RAM that meets no wrap and no end of RAM.
template <bool STRAIGHT>
static uint32_t WorkAddress(const SpuReverbParams &p, uint32_t offset)
{
    if (STRAIGHT) return g_spu.reverb_address + offset;
    uint32_t a = (g_spu.reverb_address + offset) & SPU_RAM_MASK;
    if (a < p.base) a = (a + p.base) & SPU_RAM_MASK;
    return a;
}

// Whole-sample loads and stores away from the end of RAM (the host is little
// endian): a sample stored as two bytes and read back as one word would wait
// for both stores.
template <bool STRAIGHT>
static int32_t ReadAt(const SpuReverbParams &p, uint32_t offset)
{
    uint32_t a = WorkAddress<STRAIGHT>(p, offset);
    if (!STRAIGHT && a == SPU_RAM_MASK) return SpuRamSample(a);
    int16_t v;
    std::memcpy(&v, g_spu.ram + a, 2);
    return v;
}

template <bool STRAIGHT>
static void WriteAt(const SpuReverbParams &p, uint32_t offset, int32_t sample)
{
    if (!p.write) return;
    uint32_t a = WorkAddress<STRAIGHT>(p, offset);
    int16_t v = (int16_t)sample;
    if (!STRAIGHT && a == SPU_RAM_MASK)
        SpuRamStoreSample(a, v);
    else
        std::memcpy(g_spu.ram + a, &v, 2);
}

template <bool STRAIGHT>
static void Reflection(const SpuReverbParams &p, uint32_t src, uint32_t dst, uint32_t before, int32_t in)
{
    int32_t wet = SpuHalf(SpuMul14(ReadAt<STRAIGHT>(p, src), p.wall_vol) + in);
    WriteAt<STRAIGHT>(p, dst,
                      SpuHalf(SpuMul14(wet, p.reflection_vol) + SpuMul14(ReadAt<STRAIGHT>(p, before), p.inverse)));
}

// After each right-side frame.
static void MoveAddress(uint32_t base)
{
    uint32_t next = (g_spu.reverb_address + 2) & SPU_RAM_MASK;
    g_spu.reverb_address = next < base ? base : next;
}

template <bool STRAIGHT>
static int32_t RunNetwork(const SpuReverbParams &p, int s, int32_t input)
{
    const SpuReverbSide &q = p.side[s];
    int32_t in = SpuMul14(q.input_vol, input);
    // The reflections only write to the work area: nothing to do without the writes.
    if (p.write) {
        Reflection<STRAIGHT>(p, q.same_src, q.same_dst, q.same_before, in);
        Reflection<STRAIGHT>(p, q.cross_src, q.cross_dst, q.cross_before, in);
    }
    int32_t comb = 0;
    for (int i = 0; i < 4; i++) comb += SpuMul14(ReadAt<STRAIGHT>(p, q.comb[i]), p.comb_vol[i]);
    int32_t x1 = ReadAt<STRAIGHT>(p, q.apf1_src);
    int32_t a1 = SpuHalf(comb + ((-(p.apf1_vol * x1)) >> 14));
    WriteAt<STRAIGHT>(p, q.apf1, a1);
    int32_t x2 = ReadAt<STRAIGHT>(p, q.apf2_src);
    int32_t a2 = SpuHalf(SpuMul14(a1, p.apf1_vol) + 2 * x1 + ((-(p.apf2_vol * x2)) >> 14));
    WriteAt<STRAIGHT>(p, q.apf2, a2);
    int32_t out = SpuHalf(SpuMul14(a2, p.apf2_vol) + 2 * x2);
    g_spu.reverb_out[s][g_spu.reverb_out_count[s] & 31] = (int16_t)out;
    g_spu.reverb_out_count[s]++;
    if (s == 1) MoveAddress(p.base);
    return out;
}

void SpuReverbRun(const SpuReverbParams &p, int32_t send_left, int32_t send_right, int32_t out[2])
{
    uint32_t counter = g_spu.sample_counter;
    g_spu.reverb_in[counter & 63][0] = SpuHalf(send_left);
    g_spu.reverb_in[counter & 63][1] = SpuHalf(send_right);
    int s = counter & 1, o = 1 - s;
    RunNetwork<false>(p, s, SpuReverbDecimate(s));
    out[s] = SpuReverbInterpolate(s);
    out[o] = g_spu.reverb_out[o][(g_spu.reverb_out_count[o] + 22) & 31];
}

// The block form: the filters, which only look at the inputs and outputs,
// run over the whole block four frames at a time; the network stays frame by
// frame, between the frames' capture writes, unless it can run ahead. Every
// value filtered lies in the 16-bit range, so a multiply-add against (tap, 0)
// gives the exact product.
constexpr int HISTORY_IN = 38, HISTORY_OUT = 19;
constexpr int PARITY_LEN = (HISTORY_IN + SPU_MIX_FRAMES) / 2 + 24;
constexpr int OUT_LEN = HISTORY_OUT + SPU_MIX_FRAMES / 2 + 24;

struct ReverbBlock {
    uint32_t first;                     // counter of frame 0
    int32_t input[2][2][PARITY_LEN];    // side, parity: inputs from 38 frames back
    int32_t network_in[SPU_MIX_FRAMES]; // decimated input of each frame's network
    int32_t outputs[2][OUT_LEN];        // side: 19 outputs back, then the block's
    int made[2];
    bool straight;
    SpuReverbParams distances; // the parameters with offsets as RAM distances
};
static ReverbBlock s_block;

// Sum of (x[offset[t] + m] * tap[t]) >> shift for m..m+3.
template <int SHIFT, int TAPS>
static __m128i Filter4(const int32_t *x, const int (&offset)[TAPS], const int16_t (&tap)[TAPS])
{
    __m128i sum = _mm_setzero_si128();
#pragma GCC unroll 20
    for (int t = 0; t < TAPS; t++) {
        __m128i v = _mm_loadu_si128((const __m128i *)(x + offset[t]));
        sum = _mm_add_epi32(sum, _mm_srai_epi32(_mm_madd_epi16(v, _mm_set1_epi32((uint16_t)tap[t])), SHIFT));
    }
    return sum;
}

// The decimation's taps at odd distances d from the centre, which read inputs
// of the frame's own parity (the centre reads the other one), and the
// interpolation's taps.
static constexpr int k_down_offset[20] = {9, 10, 8, 11, 7, 12, 6, 13, 5, 14, 4, 15, 3, 16, 2, 17, 1, 18, 0, 19};
static constexpr int16_t k_down_tap[20] = {20492, 20492, -5920, -5920, 2664, 2664, -1232, -1232, 532, 532,
                                           -206,  -206,  70,    70,    -20,  -20,  4,     4,     -2,  -2};
static constexpr int k_up_offset[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

static __m128i Half4(__m128i sum)
{
    __m128i h = _mm_srai_epi32(sum, 1);
    return _mm_unpacklo_epi16(_mm_packs_epi32(h, h), _mm_srai_epi16(_mm_packs_epi32(h, h), 15));
}

static __m128i Load4(const int32_t *p)
{
    return _mm_loadu_si128((const __m128i *)p);
}

// a[0] b[0] a[1] b[1] ... from out on, eight values.
static void StoreInterleaved(int32_t *out, __m128i a, __m128i b)
{
    _mm_storeu_si128((__m128i *)out, _mm_unpacklo_epi32(a, b));
    _mm_storeu_si128((__m128i *)(out + 4), _mm_unpackhi_epi32(a, b));
}

// Side s's halved sends of the block into the input ring, which keeps the last 64.
static void KeepInputs(int s, const int32_t *send, int n)
{
    uint32_t first = s_block.first;
    for (int k = n > 64 ? n - 64 : 0; k < n; k++) g_spu.reverb_in[(first + k) & 63][s] = SpuHalf(send[k]);
}

// Side s's inputs by parity: the ring's last 38, then the block's halved
// sends, eight at a time.
static void SplitInputs(int s, const int32_t *send, int n)
{
    uint32_t first = s_block.first;
    int32_t *even = s_block.input[s][0], *odd = s_block.input[s][1];
    for (int i = 0; i < HISTORY_IN; i += 2) {
        even[i / 2] = g_spu.reverb_in[(first - HISTORY_IN + i) & 63][s];
        odd[i / 2] = g_spu.reverb_in[(first - HISTORY_IN + i + 1) & 63][s];
    }
    even += HISTORY_IN / 2, odd += HISTORY_IN / 2;
    for (int k = 0; k < n; k += 8) {
        __m128i h = _mm_packs_epi32(_mm_srai_epi32(Load4(send + k), 1), _mm_srai_epi32(Load4(send + k + 4), 1));
        _mm_storeu_si128((__m128i *)(even + k / 2), _mm_srai_epi32(_mm_slli_epi32(h, 16), 16));
        _mm_storeu_si128((__m128i *)(odd + k / 2), _mm_srai_epi32(h, 16));
    }
}

// Side s's decimation for four frames of its parity from the m-th on.
static __m128i Decimate4(int s, int m)
{
    int k0 = (int)((s - s_block.first) & 1);
    const int32_t *own = s_block.input[s][k0] + m, *centre = s_block.input[s][1 - k0] + k0 + 9 + m;
    return Half4(_mm_add_epi32(Filter4<15>(own, k_down_offset, k_down_tap), Load4(centre)));
}

// Each frame's network input: frames of even index take the decimation of
// the side with the first frame's parity.
static void Decimate(int n)
{
    int f = (int)(s_block.first & 1);
    for (int m = 0; 2 * m < n; m += 4)
        StoreInterleaved(s_block.network_in + 2 * m, Decimate4(f, m), Decimate4(1 - f, m));
}

// The offsets of every tap, reads and writes.
template <class Side>
static auto Taps(Side &q, int i)
{
    decltype(&q.same_src) taps[14] = {&q.same_src,     &q.same_dst, &q.same_before, &q.cross_src, &q.cross_dst,
                                      &q.cross_before, &q.comb[0],  &q.comb[1],     &q.comb[2],   &q.comb[3],
                                      &q.apf1,         &q.apf1_src, &q.apf2,        &q.apf2_src};
    return taps[i];
}

// Offsets become distances when every address the block can use moves on
// with the current address, meeting neither the start of the work area nor
// the end of RAM: the current address stays at or above the start and moves
// at most n + 1 bytes up. A tap that has wrapped past the end of RAM below
// the start stays where the move to the start puts it.
static bool Straighten(const SpuReverbParams &p, int n, SpuReverbParams &d)
{
    uint32_t from = g_spu.reverb_address, room = (uint32_t)n + 4;
    if (from < p.base || from + room >= SPU_RAM_SIZE) return false;
    d = p;
    for (SpuReverbSide &q : d.side)
        for (int i = 0; i < 14; i++) {
            uint32_t *o = Taps(q, i), a = (from + *o) & SPU_RAM_MASK;
            if (a + room >= SPU_RAM_SIZE) return false;
            if (a < p.base) {
                if (a + room > p.base) return false;
                a = (a + p.base) & SPU_RAM_MASK;
                if (a + room >= SPU_RAM_SIZE) return false;
            }
            *o = a - from;
        }
    return true;
}

// Whether the networks of a straight block can run ahead of its frames, a
// left frame and the right one after it together: no tap lies in the capture
// area, whose writes come between the frames, and no tap of one side meets a
// write of the other, so the order of the two sides cannot show.
static bool Pairable(const SpuReverbParams &d)
{
    uint32_t from = g_spu.reverb_address;
    for (const SpuReverbSide &q : d.side)
        for (int i = 0; i < 14; i++)
            if (from + *Taps(q, i) < CAPTURE_END) return false;
    for (int s = 0; s < 2 && d.write; s++)
        for (uint32_t written : {d.side[s].same_dst, d.side[s].cross_dst, d.side[s].apf1, d.side[s].apf2})
            for (int i = 0; i < 14; i++)
                if (*Taps(d.side[1 - s], i) == written) return false;
    return true;
}

static void AddOutput(int s, int32_t out)
{
    s_block.outputs[s][HISTORY_OUT + s_block.made[s]++] = out;
}

// Every network of the block from frame `from` on, before its frames: a
// right frame alone when the run starts with one, then left and right frames
// side by side, and a last left frame alone. The rings keep the last 32
// outputs.
template <class Single, class Pairs>
static void RunAhead(int from, int n, Single single, Pairs run_pairs)
{
    int k = from;
    if ((s_block.first + k) & 1) single(k++);
    int pairs = (n - k) / 2;
    int32_t *out[2];
    for (int s = 0; s < 2; s++) out[s] = s_block.outputs[s] + HISTORY_OUT + s_block.made[s];
    run_pairs(s_block.network_in + k, pairs, out[0], out[1]);
    for (int s = 0; s < 2; s++) {
        for (int i = pairs > 32 ? pairs - 32 : 0; i < pairs; i++)
            g_spu.reverb_out[s][(g_spu.reverb_out_count[s] + i) & 31] = (int16_t)out[s][i];
        g_spu.reverb_out_count[s] += (uint32_t)pairs;
        s_block.made[s] += pairs;
    }
    if (k + 2 * pairs < n) single(n - 1);
}

// Frames 0..n-1 of a network that may not write and is not heard: only the
// rings' last 32 outputs of each side remain of it, from the block's last 64
// frames. The frames before move the current address and the counters.
static int PassUnheard(const SpuReverbParams &p, int n)
{
    int skip = n > 64 ? n - 64 : 0;
    for (int k = 0; k < skip; k++) {
        int s = (s_block.first + k) & 1;
        g_spu.reverb_out_count[s]++;
        if (s == 1) MoveAddress(p.base);
    }
    return skip;
}

template <bool STRAIGHT>
static void RunSingle(const SpuReverbParams &p, int k)
{
    int s = (s_block.first + k) & 1;
    AddOutput(s, RunNetwork<STRAIGHT>(p, s, s_block.network_in[k]));
}

// Whether no network of the next n frames reads or writes the capture area,
// whose writes come between the frames.
static bool ClearOfCapture(const SpuReverbParams &p, int n)
{
    SpuRamSpans reach;
    reach.count = 0;
    SpuReverbReach(p, n, reach);
    for (uint32_t i = 0; i < reach.count; i++)
        if (reach.start[i] < CAPTURE_END) return false;
    return true;
}

// Every network of the block before its frames, one frame after another.
static void RunInOrder(const SpuReverbParams &p, int n)
{
    for (int k = 0; k < n; k++) {
        int s = (s_block.first + k) & 1;
        int32_t in = s_block.network_in[k];
        AddOutput(s, s_block.straight ? RunNetwork<true>(s_block.distances, s, in) : RunNetwork<false>(p, s, in));
    }
}

bool SpuReverbBlockBegin(const SpuReverbParams &p, const int32_t *send_left, const int32_t *send_right, int n,
                         bool heard)
{
    s_block.straight = Straighten(p, n, s_block.distances);
    s_block.first = g_spu.sample_counter;
    // Without its writes the network's input reaches nothing.
    for (int s = 0; s < 2; s++) {
        if (p.write) SplitInputs(s, s ? send_right : send_left, n);
        KeepInputs(s, s ? send_right : send_left, n);
        for (int i = 0; i < HISTORY_OUT; i++)
            s_block.outputs[s][i] = g_spu.reverb_out[s][(g_spu.reverb_out_count[s] - HISTORY_OUT + i) & 31];
        s_block.made[s] = 0;
    }
    if (p.write) Decimate(n);
    bool ahead = s_block.straight && Pairable(s_block.distances);
    if (ahead) {
        const SpuReverbParams &d = s_block.distances;
        int from = !p.write && !heard ? PassUnheard(p, n) : 0;
        RunAhead(
            from, n, [&](int k) { RunSingle<true>(d, k); },
            [&](const int32_t *in, int pairs, int32_t *left, int32_t *right) {
                SpuReverbRunPairs(d, in, pairs, left, right);
                g_spu.reverb_address += 2 * (uint32_t)pairs;
            });
    } else if ((ahead = ClearOfCapture(p, n))) {
        if (p.write)
            RunInOrder(p, n);
        else
            RunAhead(
                heard ? 0 : PassUnheard(p, n), n, [&](int k) { RunSingle<false>(p, k); },
                [&](const int32_t *, int pairs, int32_t *left, int32_t *right) {
                    SpuReverbReadPairs(p, pairs, left, right);
                });
    }
    return ahead;
}

void SpuReverbBlockStep(const SpuReverbParams &p, int k)
{
    int s = g_spu.sample_counter & 1;
    int32_t input = s_block.network_in[k];
    int32_t out = s_block.straight ? RunNetwork<true>(s_block.distances, s, input) : RunNetwork<false>(p, s, input);
    AddOutput(s, out);
}

// A side's own frames take the interpolation of its outputs, the other
// side's frames its output of ten outputs back; eight frames at a time.
void SpuReverbBlockEnd(int n, int32_t *out_left, int32_t *out_right)
{
    int32_t *out[2] = {out_left, out_right};
    for (int s = 0; s < 2; s++) {
        int k0 = (int)((s - s_block.first) & 1);
        const int32_t *x = s_block.outputs[s];
        for (int m = 0; 2 * m < n; m += 4) {
            __m128i own = Half4(Filter4<14>(x + m, k_up_offset, k_upsample)), held = Load4(x + m + 10 - k0);
            StoreInterleaved(out[s] + 2 * m, k0 ? held : own, k0 ? own : held);
        }
    }
}

void SpuAddSpan(SpuRamSpans &spans, uint32_t start, uint32_t end)
{
    if (spans.count == 128) start = 0, end = SPU_RAM_SIZE, spans.count = 127; // too scattered: all of RAM
    spans.start[spans.count] = start;
    spans.end[spans.count] = end;
    spans.count++;
}

// The samples written for work-area positions x1..x2 (before the move to the
// start), each two bytes.
static void AddMapped(const SpuReverbParams &p, uint32_t x1, uint32_t x2, SpuRamSpans &spans)
{
    if (x2 >= p.base) SpuAddSpan(spans, x1 > p.base ? x1 : p.base, x2 + 2);
    if (x1 >= p.base) return;
    uint32_t y1 = x1 + p.base, y2 = (x2 < p.base ? x2 : p.base - 1) + p.base;
    if (y2 < SPU_RAM_SIZE) {
        SpuAddSpan(spans, y1, y2 + 2);
    } else if (y1 >= SPU_RAM_SIZE) {
        SpuAddSpan(spans, y1 - SPU_RAM_SIZE, y2 - SPU_RAM_SIZE + 2);
    } else {
        SpuAddSpan(spans, y1, SPU_RAM_SIZE);
        SpuAddSpan(spans, 0, y2 - SPU_RAM_SIZE + 2);
    }
}

// Current addresses lo..hi, one tap offset.
static void AddReached(const SpuReverbParams &p, uint32_t lo, uint32_t hi, uint32_t offset, SpuRamSpans &spans)
{
    uint32_t x1 = (lo + offset) & SPU_RAM_MASK, x2 = x1 + (hi - lo);
    if (x2 < SPU_RAM_SIZE) return AddMapped(p, x1, x2, spans);
    AddMapped(p, x1, SPU_RAM_MASK, spans);
    AddMapped(p, 0, x2 - SPU_RAM_SIZE, spans);
}

static bool Visited(const uint32_t *lo, const uint32_t *hi, uint32_t runs, uint32_t a)
{
    for (uint32_t r = 0; r < runs; r++)
        if (a >= lo[r] && a <= hi[r] && ((a - lo[r]) & 1) == 0) return true;
    return false;
}

// Where the given tap offsets reach in the next `frames` frames.
template <size_t N>
static void AddTaps(const SpuReverbParams &p, int frames, const uint32_t *const (&taps)[2][N], SpuRamSpans &spans)
{
    // The current address moves after every right-side frame. Its runs of
    // consecutive values: the first, then one from the start after a wrap,
    // which goes on until it comes back to a value it had.
    uint32_t lo[2], hi[2], runs = 1;
    lo[0] = hi[0] = g_spu.reverb_address;
    uint32_t moves = ((uint32_t)frames + (g_spu.sample_counter & 1)) / 2;
    for (uint32_t i = 0; i < moves; i++) {
        uint32_t h = hi[runs - 1];
        if (h + 2 >= p.base && h + 2 <= SPU_RAM_MASK) {
            // Climbing: every move up to the end of RAM goes on by 2.
            uint32_t climb = (SPU_RAM_MASK - h) / 2 < moves - i ? (SPU_RAM_MASK - h) / 2 : moves - i;
            hi[runs - 1] = h + 2 * climb;
            i += climb - 1;
            continue;
        }
        uint32_t next = (h + 2) & SPU_RAM_MASK;
        if (next < p.base) next = p.base;
        if (Visited(lo, hi, runs, next)) break;
        if (runs == 2) return SpuAddSpan(spans, 0, SPU_RAM_SIZE);
        lo[runs] = hi[runs] = next;
        runs++;
    }
    for (uint32_t r = 0; r < runs; r++)
        for (int s = 0; s < 2; s++)
            for (const uint32_t *offset : taps[s]) AddReached(p, lo[r], hi[r], *offset, spans);
}

void SpuReverbWrites(const SpuReverbParams &p, int frames, SpuRamSpans &spans)
{
    if (!p.write) return;
    const SpuReverbSide *q = p.side;
    const uint32_t *const writes[2][4] = {{&q[0].same_dst, &q[0].cross_dst, &q[0].apf1, &q[0].apf2},
                                          {&q[1].same_dst, &q[1].cross_dst, &q[1].apf1, &q[1].apf2}};
    AddTaps(p, frames, writes, spans);
}

void SpuReverbReach(const SpuReverbParams &p, int frames, SpuRamSpans &spans)
{
    const uint32_t *taps[2][14];
    for (int s = 0; s < 2; s++)
        for (int i = 0; i < 14; i++) taps[s][i] = Taps(p.side[s], i);
    AddTaps(p, frames, taps, spans);
}

void SpuReverbFrame(int32_t send_left, int32_t send_right, int32_t out[2])
{
    SpuReverbParams p;
    SpuReverbReadParams(p);
    SpuReverbRun(p, send_left, send_right, out);
}
