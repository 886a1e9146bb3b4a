#include "quon/spu/spu_core.h"

// Half-band taps at odd distances 1, 3, ..., 19 from the centre.
static const int32_t k_halfband[10] = {20492, -5920, 2664, -1232, 532, -206, 70, -20, 4, -2};
static const int32_t k_upsample[20] = {-2,    4,    -20,  70, -206, 532, -1232, 2664, -5920, 20492,
                                       20492, -5920, 2664, -1232, 532, -206, 70,   -20,  4,     -2};

// Configuration registers; a pair's right register follows its left one.
enum : uint32_t {
    RV_APF1_DELAY = 0x1C0, RV_APF2_DELAY = 0x1C2, RV_REFLECTION_VOL = 0x1C4, RV_COMB_VOL = 0x1C6,
    RV_WALL_VOL = 0x1CE, RV_APF1_VOL = 0x1D0, RV_APF2_VOL = 0x1D2, RV_SAME_DST = 0x1D4, RV_COMB1_SRC = 0x1D8,
    RV_COMB2_SRC = 0x1DC, RV_SAME_SRC = 0x1E0, RV_CROSS_DST = 0x1E4, RV_COMB3_SRC = 0x1E8, RV_COMB4_SRC = 0x1EC,
    RV_CROSS_SRC = 0x1F0, RV_APF1_DST = 0x1F4, RV_APF2_DST = 0x1F8, RV_INPUT_VOL = 0x1FC,
};

static int32_t Vol(uint32_t offset) { return (int16_t)SpuReg(offset); }

int32_t SpuReverbDecimate(int side)
{
    uint32_t counter = g_spu.sample_counter;
    auto x = [&](int j) { return g_spu.reverb_in[(counter + j) & 63][side]; };
    int32_t sum = (x(45) * 32768) >> 15;
    for (int t = 0; t < 10; t++) {
        int k = 2 * t + 1;
        sum += (x(45 - k) * k_halfband[t]) >> 15;
        sum += (x(45 + k) * k_halfband[t]) >> 15;
    }
    return SpuHalf(sum);
}

int32_t SpuReverbInterpolate(int side)
{
    uint32_t counter = g_spu.reverb_out_count[side];
    int32_t sum = 0;
    for (int l = 0; l < 20; l++) sum += (g_spu.reverb_out[side][(counter - 1 - l) & 31] * k_upsample[l]) >> 14;
    return SpuHalf(sum);
}

// Work-area address of an offset register value; adjust is 0 or -2.
static uint32_t WorkAddress(uint16_t value, int adjust)
{
    uint32_t base = (uint32_t)SpuReg(REG_REVERB_START) * 8;
    uint32_t a = (g_spu.reverb_address + 8u * value + (uint32_t)adjust) & SPU_RAM_MASK;
    if (a < base) a = (a + base) & SPU_RAM_MASK;
    return a;
}

static int32_t ReadAt(uint32_t offset_reg) { return SpuRamSample(WorkAddress(SpuReg(offset_reg), 0)); }
static int32_t ReadBefore(uint32_t offset_reg) { return SpuRamSample(WorkAddress(SpuReg(offset_reg), -2)); }

static void WriteAt(uint16_t value, int32_t sample)
{
    if (SpuReg(REG_CONTROL) & CONTROL_REVERB_WRITE) SpuRamStoreSample(WorkAddress(value, 0), (int16_t)sample);
}

static int32_t Reflection(uint32_t source_reg, uint32_t destination_reg, int32_t in, int32_t inverse)
{
    int32_t wet = SpuHalf(SpuMul14(ReadAt(source_reg), Vol(RV_WALL_VOL)) + in);
    int32_t v = SpuHalf(SpuMul14(wet, Vol(RV_REFLECTION_VOL)) + SpuMul14(ReadBefore(destination_reg), inverse));
    WriteAt(SpuReg(destination_reg), v);
    return v;
}

static void RunNetwork(int s, int32_t input)
{
    uint32_t side = 2u * s, other = 2u * (1 - s);
    int32_t in = SpuMul14(Vol(RV_INPUT_VOL + side), input);
    int32_t inverse = (int16_t)(uint16_t)((0x8000u - SpuReg(RV_REFLECTION_VOL)) & 0xFFFEu);
    Reflection(RV_SAME_SRC + side, RV_SAME_DST + side, in, inverse);
    Reflection(RV_CROSS_SRC + other, RV_CROSS_DST + side, in, inverse);
    int32_t comb = SpuMul14(ReadAt(RV_COMB1_SRC + side), Vol(RV_COMB_VOL)) +
                   SpuMul14(ReadAt(RV_COMB2_SRC + side), Vol(RV_COMB_VOL + 2)) +
                   SpuMul14(ReadAt(RV_COMB3_SRC + side), Vol(RV_COMB_VOL + 4)) +
                   SpuMul14(ReadAt(RV_COMB4_SRC + side), Vol(RV_COMB_VOL + 6));
    uint16_t apf1 = SpuReg(RV_APF1_DST + side), apf2 = SpuReg(RV_APF2_DST + side);
    int32_t x1 = SpuRamSample(WorkAddress((uint16_t)(apf1 - SpuReg(RV_APF1_DELAY)), 0));
    int32_t a1 = SpuHalf(comb + ((-(Vol(RV_APF1_VOL) * x1)) >> 14));
    WriteAt(apf1, a1);
    int32_t x2 = SpuRamSample(WorkAddress((uint16_t)(apf2 - SpuReg(RV_APF2_DELAY)), 0));
    int32_t a2 = SpuHalf(SpuMul14(a1, Vol(RV_APF1_VOL)) + 2 * x1 + ((-(Vol(RV_APF2_VOL) * x2)) >> 14));
    WriteAt(apf2, a2);
    int32_t out = SpuHalf(SpuMul14(a2, Vol(RV_APF2_VOL)) + 2 * x2);
    g_spu.reverb_out[s][g_spu.reverb_out_count[s] & 31] = (int16_t)out;
    g_spu.reverb_out_count[s]++;
    if (s == 1) {
        uint32_t base = (uint32_t)SpuReg(REG_REVERB_START) * 8;
        uint32_t next = (g_spu.reverb_address + 2) & SPU_RAM_MASK;
        g_spu.reverb_address = next < base ? base : next;
    }
}

void SpuReverbFrame(int32_t send_left, int32_t send_right, int32_t out[2])
{
    uint32_t counter = g_spu.sample_counter;
    g_spu.reverb_in[counter & 63][0] = SpuHalf(send_left);
    g_spu.reverb_in[counter & 63][1] = SpuHalf(send_right);
    int s = counter & 1, o = 1 - s;
    RunNetwork(s, SpuReverbDecimate(s));
    out[s] = SpuReverbInterpolate(s);
    out[o] = g_spu.reverb_out[o][(g_spu.reverb_out_count[o] + 22) & 31];
}
