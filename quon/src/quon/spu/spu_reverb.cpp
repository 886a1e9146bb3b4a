#include "quon/spu/spu_core.h"

#include <cstring>

// Half-band taps at odd distances 1, 3, ..., 19 from the centre.
static const int32_t k_halfband[10] = {20492, -5920, 2664, -1232, 532, -206, 70, -20, 4, -2};
// Symmetric, so it reads the same newest first or oldest first.
static const int16_t k_upsample[20] = {-2,    4,    -20,  70, -206, 532, -1232, 2664, -5920, 20492,
                                       20492, -5920, 2664, -1232, 532, -206, 70,   -20,  4,     -2};

// Configuration registers; a pair's right register follows its left one.
enum : uint32_t {
    RV_APF1_DELAY = 0x1C0, RV_APF2_DELAY = 0x1C2, RV_REFLECTION_VOL = 0x1C4, RV_COMB_VOL = 0x1C6,
    RV_WALL_VOL = 0x1CE, RV_APF1_VOL = 0x1D0, RV_APF2_VOL = 0x1D2, RV_SAME_DST = 0x1D4, RV_COMB1_SRC = 0x1D8,
    RV_COMB2_SRC = 0x1DC, RV_SAME_SRC = 0x1E0, RV_CROSS_DST = 0x1E4, RV_COMB3_SRC = 0x1E8, RV_COMB4_SRC = 0x1EC,
    RV_CROSS_SRC = 0x1F0, RV_APF1_DST = 0x1F4, RV_APF2_DST = 0x1F8, RV_INPUT_VOL = 0x1FC,
};

static int32_t Vol(uint32_t offset) { return (int16_t)SpuReg(offset); }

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

static uint32_t Offset(uint32_t reg) { return 8u * SpuReg(reg); }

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

// Work-area address of a byte offset from the current address.
static uint32_t WorkAddress(const SpuReverbParams &p, uint32_t offset)
{
    uint32_t a = (g_spu.reverb_address + offset) & SPU_RAM_MASK;
    if (a < p.base) a = (a + p.base) & SPU_RAM_MASK;
    return a;
}

// Whole-sample loads and stores away from the end of RAM (the host is little
// endian): a sample stored as two bytes and read back as one word would wait
// for both stores.
static int32_t ReadAt(const SpuReverbParams &p, uint32_t offset)
{
    uint32_t a = WorkAddress(p, offset);
    if (a == SPU_RAM_MASK) return SpuRamSample(a);
    int16_t v;
    std::memcpy(&v, g_spu.ram + a, 2);
    return v;
}

static void WriteAt(const SpuReverbParams &p, uint32_t offset, int32_t sample)
{
    if (!p.write) return;
    uint32_t a = WorkAddress(p, offset);
    int16_t v = (int16_t)sample;
    if (a == SPU_RAM_MASK)
        SpuRamStoreSample(a, v);
    else
        std::memcpy(g_spu.ram + a, &v, 2);
}

static void Reflection(const SpuReverbParams &p, uint32_t src, uint32_t dst, uint32_t before, int32_t in)
{
    int32_t wet = SpuHalf(SpuMul14(ReadAt(p, src), p.wall_vol) + in);
    WriteAt(p, dst, SpuHalf(SpuMul14(wet, p.reflection_vol) + SpuMul14(ReadAt(p, before), p.inverse)));
}

static void RunNetwork(const SpuReverbParams &p, int s, int32_t input)
{
    const SpuReverbSide &q = p.side[s];
    int32_t in = SpuMul14(q.input_vol, input);
    Reflection(p, q.same_src, q.same_dst, q.same_before, in);
    Reflection(p, q.cross_src, q.cross_dst, q.cross_before, in);
    int32_t comb = 0;
    for (int i = 0; i < 4; i++) comb += SpuMul14(ReadAt(p, q.comb[i]), p.comb_vol[i]);
    int32_t x1 = ReadAt(p, q.apf1_src);
    int32_t a1 = SpuHalf(comb + ((-(p.apf1_vol * x1)) >> 14));
    WriteAt(p, q.apf1, a1);
    int32_t x2 = ReadAt(p, q.apf2_src);
    int32_t a2 = SpuHalf(SpuMul14(a1, p.apf1_vol) + 2 * x1 + ((-(p.apf2_vol * x2)) >> 14));
    WriteAt(p, q.apf2, a2);
    int32_t out = SpuHalf(SpuMul14(a2, p.apf2_vol) + 2 * x2);
    g_spu.reverb_out[s][g_spu.reverb_out_count[s] & 31] = (int16_t)out;
    g_spu.reverb_out_count[s]++;
    if (s == 1) {
        uint32_t next = (g_spu.reverb_address + 2) & SPU_RAM_MASK;
        g_spu.reverb_address = next < p.base ? p.base : next;
    }
}

void SpuReverbRun(const SpuReverbParams &p, int32_t send_left, int32_t send_right, int32_t out[2])
{
    uint32_t counter = g_spu.sample_counter;
    g_spu.reverb_in[counter & 63][0] = SpuHalf(send_left);
    g_spu.reverb_in[counter & 63][1] = SpuHalf(send_right);
    int s = counter & 1, o = 1 - s;
    RunNetwork(p, s, SpuReverbDecimate(s));
    out[s] = SpuReverbInterpolate(s);
    out[o] = g_spu.reverb_out[o][(g_spu.reverb_out_count[o] + 22) & 31];
}

void SpuAddSpan(SpuRamSpans &spans, uint32_t start, uint32_t end)
{
    if (spans.count == 128) start = 0, end = SPU_RAM_SIZE, spans.count = 127;  // too scattered: all of RAM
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

// Current addresses lo..hi, one write offset.
static void AddWrites(const SpuReverbParams &p, uint32_t lo, uint32_t hi, uint32_t offset, SpuRamSpans &spans)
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

void SpuReverbWrites(const SpuReverbParams &p, int frames, SpuRamSpans &spans)
{
    if (!p.write) return;
    // The current address moves after every right-side frame. Its runs of
    // consecutive values: the first, then one from the start after a wrap,
    // which goes on until it comes back to a value it had.
    uint32_t lo[2], hi[2], runs = 1;
    lo[0] = hi[0] = g_spu.reverb_address;
    uint32_t moves = ((uint32_t)frames + (g_spu.sample_counter & 1)) / 2;
    for (uint32_t i = 0; i < moves; i++) {
        uint32_t next = (hi[runs - 1] + 2) & SPU_RAM_MASK;
        if (next < p.base) next = p.base;
        if (next == hi[runs - 1] + 2) {
            hi[runs - 1] = next;
            continue;
        }
        if (Visited(lo, hi, runs, next)) break;
        if (runs == 2) return SpuAddSpan(spans, 0, SPU_RAM_SIZE);
        lo[runs] = hi[runs] = next;
        runs++;
    }
    for (uint32_t r = 0; r < runs; r++)
        for (const SpuReverbSide &q : p.side)
            for (uint32_t offset : {q.same_dst, q.cross_dst, q.apf1, q.apf2}) AddWrites(p, lo[r], hi[r], offset, spans);
}

void SpuReverbFrame(int32_t send_left, int32_t send_right, int32_t out[2])
{
    SpuReverbParams p;
    SpuReverbReadParams(p);
    SpuReverbRun(p, send_left, send_right, out);
}
