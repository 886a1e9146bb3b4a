// PCM voices from the sample ROM and ADPCM voices with the DSP ROM's step factors.
#include <array>

#include "tests/dsp/dsp_rig.h"

// The byte at the current address sounds before the position moves on, so the first output belongs
// to the start address.
TEST_F(DspRig, PcmVoicePlaysAndLoops)
{
    // Volume 0x4000 gives byte x 256; bank 0 holds each address's low 7 bits.
    struct Case {
        const char *name;
        int address, rate, end, loop, volume;
        std::array<int, 6> outputs;
    };
    // Rates are in 1/4096 bytes, so 0x800 plays each byte twice. In the third case 0x12 + 1
    // reaches the end 0x13 and 3 comes off, so 0x10 sounds next. In the last, 0x5000 x 0x7FFF >>
    // 14 is 40958, or -24578 in 16 bits.
    const Case cases[] = {
        {"half rate loops back by 2 at the end",
         0x10,
         0x800,
         0x12,
         2,
         0x4000,
         {0x1000, 0x1000, 0x1100, 0x1100, 0x1000, 0x1000}},
        {"loop length 0 runs on past the end",
         0x10,
         0x800,
         0x12,
         0,
         0x4000,
         {0x1000, 0x1000, 0x1100, 0x1100, 0x1200, 0x1200}},
        {"reaching the end plays the last byte, then the loop",
         0x10,
         0x1000,
         0x13,
         3,
         0x4000,
         {0x1000, 0x1100, 0x1200, 0x1000, 0x1100, 0x1200}},
        {"negative volume inverts and scales",
         0x10,
         0x1000,
         0x7FFF,
         0,
         -0x2000,
         {-0x800, -0x880, -0x900, -0x980, -0xA00, -0xA80}},
        {"the address is 16 bits into the bank",
         -2,
         0x1000,
         0x7FFF,
         0,
         0x4000,
         {0x7E00, 0x7F00, 0x0000, 0x0100, 0x0200, 0x0300}},
        {"half steps below address 0 floor the address",
         -2,
         0x800,
         0x7FFF,
         0,
         0x4000,
         {0x7E00, 0x7E00, 0x7F00, 0x7F00, 0x0000, 0x0000}},
        {"the position stops at the top of its range",
         0x7FFE,
         0x1000,
         0x7FFF,
         0,
         0x4000,
         {0x7E00, 0x7F00, 0x7F00, 0x7F00, 0x7F00, 0x7F00}},
        {"the product keeps its low 16 bits",
         0x50,
         0,
         0x7FFF,
         0,
         0x7FFF,
         {-24578, -24578, -24578, -24578, -24578, -24578}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Boot();
        // Written one by one because Play fixes the end at 0x7FFF and sets no loop length.
        Write(0x01, c.address);
        Write(0x02, c.rate);
        Write(0x04, c.loop);
        Write(0x05, c.end);
        Write(0x06, c.volume);
        for (int i = 0; i < 6; ++i) {
            Sample();
            EXPECT_EQ(dsp.voice_out[0], c.outputs[i]) << "sample " << i;
        }
    }
}

// Looks at the stored position: with the fraction lost, steps of 0x555 would leave the address at
// 0x10 for good.
TEST_F(DspRig, PcmPhaseCarriesTheFraction)
{
    Boot();
    Play(0, 0x10, 0x0555);
    Sample();
    EXPECT_EQ(dsp.pcm[0].address, 0x10);
    // The 12-bit fraction sits in the upper bits of the phase, so 0x555 reads 0x5550.
    EXPECT_EQ(dsp.pcm[0].phase, 0x5550);
    Sample();
    Sample();
    Sample();
    // 4 x 0x555 = 0x1554: one whole byte on, 0x554 of a byte left over.
    EXPECT_EQ(dsp.pcm[0].address, 0x11);
    EXPECT_EQ(dsp.pcm[0].phase, 0x5540);
}

TEST_F(DspRig, PcmBankSelectsA64KPage)
{
    struct Case {
        int bank;
        int page; // after the 0x7FFF mask and the ROM size
    };
    // The mask turns 0x8000 into 0 and 0x8002 into 2; the ROM's four pages then fold 5 onto 1.
    for (const Case c : {Case{0x8000, 0}, Case{1, 1}, Case{3, 3}, Case{5, 1}, Case{0x8002, 2}}) {
        SCOPED_TRACE(c.bank);
        Boot();
        Write(0x78, c.bank); // voice 0's bank sits in voice 15's group
        Play(0, 0x10, 0);
        Sample();
        // Each page holds a different byte at 0x10, so a wrong page shows: page 1 gives (0x10 +
        // 0x20) x 256 = 0x3000.
        EXPECT_EQ(dsp.voice_out[0], RigSampleByte(c.page * 0x10000 + 0x10) * 256);
    }
}

namespace {

// Made-up step factors: 104 + 8s for the signed nibble s.
void SetStepFactors(std::vector<uint16_t> &rom)
{
    // Factors count in 64ths: s = -5 gives 64 and keeps the step, lower nibbles shrink it, and 7
    // gives 160, or 2.5 times.
    for (int s = -8; s <= 7; ++s) rom[2532 + s] = static_cast<uint16_t>(104 + 8 * s);
}

} // namespace

TEST_F(DspRig, AdpcmNibbleDecodes)
{
    // One upper-nibble update of ADPCM voice 0 (volume 0x4000: output = value / 4, floored).
    struct Case {
        const char *name;
        int byte, previous, step;
        bool at_end;
        int output, next_step;
    };
    // The "negative nibble floors" row traced: 0xA is -6, the change is 13 x 20 / 2 = 130, 8 - 130
    // = -122, a quarter of that floors to -31, and the step becomes 56 x 20 / 64 = 17. At the end
    // address only the volume drops to 0, so the step still changes.
    const Case cases[] = {
        {"positive nibble", 0x30, 0, 10, false, 8, 20},
        {"zero nibble steps down", 0x00, 100, 10, false, 23, 16},
        {"negative nibble floors", 0xA0, 8, 20, false, -31, 17},
        {"step at most 2000", 0x70, 0, 1000, false, 1875, 2000},
        {"step at least 1", 0x80, 0, 1, false, -2, 1},
        {"prediction clamps high", 0x70, 32000, 2000, false, 8191, 2000},
        {"prediction clamps low", 0x80, -32000, 2000, false, -8192, 1250},
        {"reaching the end address silences", 0x30, 0, 10, true, 0, 20},
    };
    SetStepFactors(rom);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Boot();
        samples[0x100] = static_cast<uint8_t>(c.byte);
        // Fields are set directly, since a start through the flag would reset the step to 10 and
        // the output to 0.
        DspAdpcmVoice &v = dsp.adpcm[0];
        v.bank = 0;
        v.current_address = 0x100;
        v.end_address = c.at_end ? 0x100 : 0x200;
        v.current_volume = 0x4000;
        v.step_size = static_cast<int16_t>(c.step);
        dsp.voice_out[16] = static_cast<int16_t>(c.previous);
        // Voice 0 takes its upper nibble only at counter 0.
        ASSERT_EQ(dsp.state_counter, 0);
        Sample();
        EXPECT_EQ(dsp.voice_out[16], c.output);
        EXPECT_EQ(v.step_size, c.next_step);
        EXPECT_EQ(v.current_address, 0x100);
    }
}

TEST_F(DspRig, AdpcmVoiceReadsOneByteEverySixSamples)
{
    SetStepFactors(rom);
    samples[0x100] = 0x3A;
    samples[0x101] = 0x80;
    Boot();
    Write(0xCA, 0x100);
    Write(0xCB, 0x200);
    Write(0xCD, 0x4000);
    Write(0xD6, 1);
    // Upper nibble at counter 0, lower at counter 3: 3, -6, -8, 0.
    const int outputs[12] = {8, 8, 8, -31, -31, -31, -44, -44, -44, -13, -13, -13};
    // The scaled output feeds the next value: the third nibble, -8 at step 17, moves -31 by -144
    // to -175, and a quarter of that floors to -44.
    const int steps[12] = {20, 20, 20, 17, 17, 17, 10, 10, 10, 16, 16, 16};
    for (int i = 0; i < 12; ++i) {
        Sample();
        EXPECT_EQ(dsp.voice_out[16], outputs[i]) << "sample " << i;
        EXPECT_EQ(dsp.adpcm[0].step_size, steps[i]) << "sample " << i;
    }
    EXPECT_EQ(dsp.adpcm[0].current_address, 0x102);
    EXPECT_EQ(dsp.adpcm[0].start_flag, 0);
}

TEST_F(DspRig, AdpcmStartFlagWaitsForAnUpperNibble)
{
    // Voice a takes its upper nibble at counter a and its lower one at counter a + 3.
    struct Case {
        int voice;
        int counter; // when the flag is written
        int samples; // until it is taken
    };
    // The count includes the sample that takes the flag. Written at counter 2, voice 1 has just
    // missed its turn and waits through 2, 3, 4, 5, 0 and 1: six samples.
    const Case cases[] = {{1, 1, 1}, {1, 2, 6}, {1, 4, 4}, {1, 5, 3}, {1, 0, 2}, {0, 3, 4}, {2, 2, 1}, {2, 5, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "voice " << c.voice << " counter " << c.counter);
        Boot();
        Write(0xCA + 4 * c.voice, 0x300);
        Write(0xCD + 4 * c.voice, 0x4000);
        while (dsp.state_counter != c.counter) Sample();
        Write(0xD6 + c.voice, 1);
        int taken = 0;
        // The bound of 12, two full cycles, turns a flag that is never taken into a failed count
        // instead of an endless loop.
        while (dsp.adpcm[c.voice].start_flag != 0 && taken < 12) {
            Sample();
            ++taken;
        }
        EXPECT_EQ(taken, c.samples);
        // Still the start address, because only a lower nibble moves it on.
        EXPECT_EQ(dsp.adpcm[c.voice].current_address, 0x300);
        EXPECT_EQ(dsp.adpcm[c.voice].current_volume, 0x4000);
    }
}
