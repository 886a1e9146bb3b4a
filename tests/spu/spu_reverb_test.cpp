/*
 * Calls the reverb directly, without the mixer, on rings and registers filled by hand. Each frame
 * stores one input pair and runs one side, chosen by the parity of the sample counter, while the
 * other side's output comes from its ring. The caller has to advance that counter between frames.
 */
#include "spu_fixture.h"

#include <cstring>
#include <random>

using Reverb = SpuTest;

TEST_F(Reverb, DecimatedInputOfAConstant)
{
    for (auto &e : g_spu.reverb_in) e[0] = 1000, e[1] = -1000;
    // A single rounding of the final sum could set the two sizes apart by at most one, so 996
    // against -1006 shows that rounding happens inside the sum. Changing where it happens changes
    // these numbers.
    EXPECT_EQ(SpuReverbDecimate(0), 996);
    EXPECT_EQ(SpuReverbDecimate(1), -1006);
}

TEST_F(Reverb, InterpolatedOutputOfAConstant)
{
    for (auto &x : g_spu.reverb_out[0]) x = 1000;
    g_spu.reverb_out_count[0] = 77;
    EXPECT_EQ(SpuReverbInterpolate(0), 994);
}

TEST_F(Reverb, InputRingTakesHalfTheSendSums)
{
    g_spu.sample_counter = 70;
    int32_t out[2];
    // The input ring has 64 entries, so counter 70 writes entry 6. Halving comes before clamping:
    // -70000 becomes -35000, then -32768; the other order would give -16384.
    SpuReverbFrame(3001, -70000, out);
    EXPECT_EQ(g_spu.reverb_in[6][0], 1500);
    EXPECT_EQ(g_spu.reverb_in[6][1], -32768);
}

TEST_F(Reverb, OtherSideReadsNinePlacesBehindItsNewest)
{
    for (int i = 0; i < 32; i++) g_spu.reverb_out[1][i] = (int16_t)(100 + i);
    g_spu.reverb_out_count[1] = 40; // newest entry at index 7
    g_spu.sample_counter = 10;      // even: the left side runs
    int32_t out[2];
    SpuReverbFrame(0, 0, out);
    // (40 - 1 - 9) & 31 is 30, so the value is 130. Only the left count moves, as only that side
    // ran.
    EXPECT_EQ(out[1], 100 + ((40 - 1 - 9) & 31));
    EXPECT_EQ(g_spu.reverb_out_count[0], 1u);
    EXPECT_EQ(g_spu.reverb_out_count[1], 40u);
}

static void RunFrames(int n, int32_t send)
{
    int32_t out[2];
    for (int i = 0; i < n; i++) {
        SpuReverbFrame(send, -send, out);
        g_spu.sample_counter++;
    }
}

TEST_F(Reverb, NoRamChangesWithoutTheWriteEnable)
{
    std::mt19937 rng(5);
    for (uint32_t off = 0x1C0; off < 0x200; off += 2) SpuSetReg(off, (uint16_t)rng());
    SpuSetReg(REG_REVERB_START, 0x4000);
    SpuSetReg(REG_CONTROL, 0xFFFF & ~CONTROL_REVERB_WRITE);
    for (uint32_t i = 0; i < SPU_RAM_SIZE; i++) g_spu.ram[i] = (uint8_t)rng();
    static uint8_t before[SPU_RAM_SIZE];
    std::memcpy(before, g_spu.ram, SPU_RAM_SIZE);
    RunFrames(300, 20000);
    EXPECT_EQ(std::memcmp(before, g_spu.ram, SPU_RAM_SIZE), 0);
    EXPECT_NE(g_spu.reverb_out[0][5] | g_spu.reverb_out[1][5], 0); // it still reads and produces output
}

TEST_F(Reverb, ZeroOffsetsWriteOnlyAtTheCurrentAddressWhichWrapsToTheStart)
{
    Quon_SpuWrite(REG_REVERB_START, 0xFFFC); // work area 0x7FFE0-0x7FFFF
    SpuSetReg(REG_CONTROL, CONTROL_REVERB_WRITE);
    SpuSetReg(0x1FC, 0x4000);
    SpuSetReg(0x1FE, 0x4000);
    SpuSetReg(0x1C4, 0x4000);
    SpuSetReg(0x1D0, 0x2000);
    std::vector<uint32_t> seen;
    for (int frame = 0; frame < 40; frame++) {
        static uint8_t before[SPU_RAM_SIZE];
        std::memcpy(before, g_spu.ram, SPU_RAM_SIZE);
        uint32_t cur = g_spu.reverb_address;
        RunFrames(1, 12000);
        for (uint32_t a = 0; a < SPU_RAM_SIZE; a++) {
            if (a == cur || a == cur + 1) continue;
            ASSERT_EQ(before[a], g_spu.ram[a]) << std::hex << a << " cur " << cur;
        }
        seen.push_back(g_spu.reverb_address);
    }
    // Two bytes every second frame, back to the start after 0x7FFFE.
    for (int frame = 0; frame < 40; frame++) {
        // The address moves after every second frame, and the 32-byte area holds 16 samples, so
        // frame index 31 is the first to return to 0x7FFE0.
        uint32_t steps = (uint32_t)(frame + 1) / 2;
        EXPECT_EQ(seen[frame], 0x7FFE0 + 2 * (steps % 16)) << frame;
    }
    int written = 0;
    for (uint32_t a = 0x7FFE0; a < SPU_RAM_SIZE; a += 2) written += SpuRamSample(a) != 0;
    // Without this check the loop above would also pass if the reverb wrote nothing.
    EXPECT_GT(written, 0);
}

TEST_F(Reverb, SmallestWorkAreaCyclesThroughItsEightSamples)
{
    Quon_SpuWrite(REG_REVERB_START, 0xFFFE);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 9; i++) {
        seen.push_back(g_spu.reverb_address);
        RunFrames(2, 0);
    }
    EXPECT_EQ(seen,
              (std::vector<uint32_t>{0x7FFF0, 0x7FFF2, 0x7FFF4, 0x7FFF6, 0x7FFF8, 0x7FFFA, 0x7FFFC, 0x7FFFE, 0x7FFF0}));
}
