/*
 * Checks ADPCM decoding by laying blocks in sound RAM, stepping one voice sample by sample and
 * comparing the results with a separate decoder or with values worked out by hand. Step bypasses
 * key-on so a test sees raw decoded samples without envelope, pitch or volume. The last test goes
 * through the registers instead, to check what key-on leaves in the voice.
 */
#include "spu_fixture.h"

#include <algorithm>

using Adpcm = SpuTest;

// The decoding rule worked through independently of the processor's code path.
static std::vector<int> Reference(int shift, int filter, const std::array<int, 28> &nibbles, int &s1, int &s2)
{
    // Weights are in 64ths: the two shifts by 5 and the final shift by 1 divide by 64, and each
    // rounds down, so merging them would change low bits.
    static const int pairs[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
    int f0 = filter < 5 ? pairs[filter][0] : 0, f1 = filter < 5 ? pairs[filter][1] : 0;
    std::vector<int> out;
    for (int n : nibbles) {
        int predicted = (((s1 * f0) >> 5) + ((s2 * f1) >> 5)) >> 1;
        int signed_nibble = n >= 8 ? n - 16 : n;
        // Shifts 13 to 15 ignore the nibble's size: 8 and above subtract 128, the rest add
        // nothing.
        int s = shift <= 12 ? predicted + signed_nibble * (1 << (12 - shift)) : predicted - (n >= 8 ? 128 : 0);
        s = std::clamp(s, -32768, 32767);
        out.push_back(s);
        s2 = s1;
        s1 = s;
    }
    return out;
}

// Aims voice v at a block without keying it on, then steps it n times.
static std::vector<int> Step(int voice, uint32_t address, int n)
{
    SpuVoice &v = g_spu.voices[voice];
    v.block_address = address;
    // A used-up block with block_needed already set makes the first step decode at the given
    // address rather than follow an old end flag.
    v.next_sample = 28;
    v.block_needed = 1;
    std::vector<int> out;
    for (int i = 0; i < n; i++) {
        Quon_SpuVoiceStep(voice);
        // ring_pos points past the newest sample, and the mask turns position 0 back into slot 3.
        out.push_back(v.ring[(v.ring_pos - 1) & 3]);
    }
    return out;
}

static std::array<int, 28> Pattern()
{
    // Stepping by 5 modulo 16 visits all 16 nibble values within the first 16 entries: 3, 8, 13, 2
    // and so on.
    std::array<int, 28> n;
    for (int i = 0; i < 28; i++) n[i] = (i * 5 + 3) & 15;
    return n;
}

TEST_F(Adpcm, DecodesEachFilterAndShift)
{
    struct Case {
        int shift, filter;
    };
    const Case cases[] = {{12, 0}, {0, 0}, {4, 1}, {6, 2}, {2, 3}, {8, 4}, {3, 5}, {0, 1}, {13, 1}, {15, 2}};
    for (Case c : cases) {
        // Each case needs a fresh voice, since the decoder history of the previous case would
        // change the predictions.
        SetUp();
        std::array<int, 28> n = Pattern();
        PutBlock(0x2000, Block(c.shift, c.filter, 0, n));
        PutBlock(0x2010, Block(c.shift, c.filter, 0, n));
        int s1 = 0, s2 = 0;
        std::vector<int> want = Reference(c.shift, c.filter, n, s1, s2);
        std::vector<int> second = Reference(c.shift, c.filter, n, s1, s2); // history carries over
        want.insert(want.end(), second.begin(), second.end());
        EXPECT_EQ(Step(0, 0x2000, 56), want) << "shift " << c.shift << " filter " << c.filter;
    }
}

TEST_F(Adpcm, SmallShiftsHaveKnownValues)
{
    std::array<int, 28> n = Nibbles(0);
    n[0] = 7, n[1] = 8, n[2] = 15;
    PutBlock(0x2000, Block(0, 0, 0, n));
    std::vector<int> got = Step(0, 0x2000, 3);
    EXPECT_EQ(got, (std::vector<int>{28672, -32768, -4096}));
    // Filter 1 adds 15/16 of the last sample; repeated +7 << 12 saturates.
    PutBlock(0x3000, Block(0, 1, 0, Nibbles(7)));
    got = Step(1, 0x3000, 3);
    // The second sample is 28672 * 15/16 + 28672 = 55552, which clamps to 32767. Voice 1 is used
    // because voice 0 already has history.
    EXPECT_EQ(got, (std::vector<int>{28672, 32767, 32767}));
}

TEST_F(Adpcm, BlockAtTheEndOfRamWraps)
{
    std::array<uint8_t, 16> b = Block(12, 0, 0, Pattern());
    // The first 8 bytes end at 0x7FFFF and the other 8 continue at address 0. The following block
    // therefore starts at 8, and sample 29 comes from it.
    for (int i = 0; i < 8; i++) g_spu.ram[0x7FFF8 + i] = b[i];
    for (int i = 8; i < 16; i++) g_spu.ram[i - 8] = b[i];
    PutBlock(0x00008, Block(12, 0, 0, Nibbles(3)));
    int s1 = 0, s2 = 0;
    std::vector<int> want = Reference(12, 0, Pattern(), s1, s2);
    want.push_back(3);
    EXPECT_EQ(Step(0, 0x7FFF8, 29), want);
    EXPECT_EQ(g_spu.voices[0].block_address, 0x00018u);
}

TEST_F(Adpcm, LoopStartMovesTheRepeatAddressAndEndJumpsThere)
{
    PutBlock(0x2000, Block(12, 0, BLOCK_LOOP_START, Nibbles(1)));
    PutBlock(0x2010, Block(12, 0, BLOCK_END | BLOCK_REPEAT, Nibbles(2)));
    PutBlock(0x2020, Block(12, 0, 0, Nibbles(5))); // never reached
    SpuVoice &v = g_spu.voices[2];
    // A decoy address: decoding the loop-start block has to replace it.
    v.repeat_address = 0x6000;
    std::vector<int> got = Step(2, 0x2000, 84);
    EXPECT_EQ(v.repeat_address, 0x2000u);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[28], 2);
    EXPECT_EQ(got[56], 1); // back at the loop start, not 0x2020
}

TEST_F(Adpcm, KeyOnFillsTheRingFromTheStartAddress)
{
    std::array<int, 28> n = Nibbles(0);
    n[0] = 1, n[1] = 2, n[2] = 3, n[3] = 4, n[4] = 5;
    PutBlock(0x1000, Block(12, 0, 0, n));
    SetupVoice(7, 0x1000, 0x1000, 0, 0);
    KeyOn(7);
    const SpuVoice &v = g_spu.voices[7];
    EXPECT_EQ(std::vector<int>(v.ring, v.ring + 4), (std::vector<int>{1, 2, 3, 4}));
    // A decoder that stopped after the four ring samples would leave 4 here.
    EXPECT_EQ(v.history[0], 0); // last sample of the block
}
