/*
 * Drives the mixer through register writes and checks the samples, voice state and capture memory
 * that result. Most tests set control and volumes, place a block, key a voice on and then step a
 * few frames at a time. Delays depend on the parity of the shared sample counter, so frames mixed
 * before a key-on or key-off change the expected values.
 */
#include "spu_fixture.h"

using Mixer = SpuTest;

// Voice v plays a looping constant sample at one source sample per frame.
static void LoopingVoice(int v, int nibble, uint16_t adsr1, uint16_t adsr2)
{
    // One block is loop start, end and repeat at once, so the voice circles on it. Each call
    // rewrites the same address, so voices set up together must use the same nibble.
    SpuTest::PutBlock(0x1000,
                      SpuTest::Block(8, 0, BLOCK_END | BLOCK_REPEAT | BLOCK_LOOP_START, SpuTest::Nibbles(nibble)));
    SpuTest::SetupVoice(v, 0x1000, 0x1000, adsr1, adsr2);
    Quon_SpuWrite(16 * v + 0x0, 0x3FFF);
    Quon_SpuWrite(16 * v + 0x2, 0x3FFF);
    Quon_SpuWrite(16 * v + 0x4, 0x1000);
}

static void AudibleOutput()
{
    Quon_SpuWrite(REG_CONTROL, 0xC000);
    Quon_SpuWrite(REG_MAIN_VOL_L, 0x3FFF);
    Quon_SpuWrite(REG_MAIN_VOL_R, 0x3FFF);
}

TEST_F(Mixer, SilentZerosBeforeInitialisation)
{
    g_spu.initialised = 0;
    std::vector<int16_t> out(20, 0x5555);
    Quon_SpuMix(out.data(), 10);
    EXPECT_EQ(out, std::vector<int16_t>(20, 0));
    EXPECT_EQ(g_spu.sample_counter, 0u);
}

TEST_F(Mixer, AttackHoldsFiveFramesThenRisesAndDecaysInFrameEight)
{
    AudibleOutput();
    LoopingVoice(0, 4, 0x0000, 0x0000);
    KeyOn(0);
    // Keyed on at an even counter, the level holds for five frames and then climbs by 14336 a
    // frame: 14336, 28672, then 43008, which is capped at 0x7FFF and starts the decay in that same
    // frame.
    const int want[] = {0, 0, 0, 0, 0, 14336, 28672, 0x7FFF};
    for (int frame = 0; frame < 8; frame++) {
        uint32_t phase_before = g_spu.voices[0].phase;
        Mix(1);
        EXPECT_EQ(Quon_SpuRead(0xC), want[frame]) << "frame " << frame + 1;
        if (frame < 3) {
            EXPECT_EQ(g_spu.voices[0].phase, phase_before) << "start delay, frame " << frame + 1;
        }
    }
    EXPECT_EQ(g_spu.voices[0].env_phase, ENV_DECAY);
    std::vector<int16_t> out = Mix(1);
    EXPECT_EQ(Quon_SpuRead(0xC), 0x7FFF - 0x4000); // exponential decay halves the level
    EXPECT_NE(out[0], 0);
}

TEST_F(Mixer, OddCounterKeyOnStartsOneFrameLater)
{
    AudibleOutput();
    LoopingVoice(0, 4, 0x0000, 0x0000);
    // One frame makes the counter odd, which stretches the hold from five frames to six.
    Mix(1);
    KeyOn(0);
    for (int frame = 0; frame < 6; frame++) {
        Mix(1);
        EXPECT_EQ(Quon_SpuRead(0xC), 0) << frame + 1;
    }
    Mix(1);
    EXPECT_EQ(Quon_SpuRead(0xC), 14336);
}

TEST_F(Mixer, OneShotEndsOnceTwentySamplesOfItsLastBlockAreIn)
{
    AudibleOutput();
    PutBlock(0x1000, Block(8, 0, BLOCK_END, Nibbles(4)));
    SetupVoice(3, 0x1000, 0x1000, 0x000F, 0x0000); // sustains at full level
    Quon_SpuWrite(0x30 + 0x4, 0x1000);
    KeyOn(3);
    // Key-on already puts four samples in the ring and the start delay uses up the first frames,
    // so 20 frames take next_sample from 4 to 20, not 24. The envelope is still at full level, so
    // the stop that follows comes from the block's end flag without repeat.
    Mix(20);
    EXPECT_EQ(g_spu.voices[3].active, 1);
    EXPECT_EQ(g_spu.voices[3].next_sample, 20);
    EXPECT_EQ(Quon_SpuRead(0x3C), 0x7FFF);
    Mix(1);
    EXPECT_EQ(g_spu.voices[3].active, 0);
    EXPECT_EQ(g_spu.voices[3].env_phase, ENV_OFF);
    EXPECT_EQ(Quon_SpuRead(0x3C), 0);
}

TEST_F(Mixer, KeyOffReleasesAfterItsDelayAndReleaseEndsTheVoice)
{
    AudibleOutput();
    LoopingVoice(2, 4, 0x000F, 0x0000); // sustain level 15: sustain right after the attack
    KeyOn(2);
    Mix(12);
    ASSERT_EQ(g_spu.voices[2].env_phase, ENV_SUSTAIN);
    Quon_SpuWrite(REG_KEY_OFF_LO, 1 << 2); // counter even: one frame
    Mix(1);
    EXPECT_EQ(g_spu.voices[2].released, 1);
    EXPECT_EQ(g_spu.voices[2].env_phase, ENV_RELEASE);
    EXPECT_EQ(g_spu.voices[2].env_level, 0x7FFF - 0x4000); // release rate 0: -0x4000 a frame
    // The level is 0x3FFF by now, so one more step of 0x4000 takes it below zero and ends the
    // voice.
    Mix(2);
    EXPECT_EQ(g_spu.voices[2].active, 0);
    EXPECT_EQ(Quon_SpuRead(0x2C), 0);
}

// CD frames placed straight into the ring, enough that the mixer asks for no more.
static void FillCdRing(int16_t left, int16_t right)
{
    for (auto &f : g_spu.cd_ring) f[0] = left, f[1] = right;
    g_spu.cd_read = 0;
    g_spu.cd_count = 2000;
}

TEST_F(Mixer, VoicesOffStillPassesCdAndRunsEnvelopes)
{
    Quon_SpuWrite(REG_CONTROL, CONTROL_CD_AUDIO);
    Quon_SpuWrite(REG_MAIN_VOL_L, 0x3FFF);
    Quon_SpuWrite(REG_MAIN_VOL_R, 0x3FFF);
    Quon_SpuWrite(REG_CD_VOL_L, 0x4000);
    Quon_SpuWrite(REG_CD_VOL_R, 0x4000);
    Quon_SpuWrite(REG_REVERB_SEND_LO, 1);
    LoopingVoice(0, 7, 0x0000, 0x0000);
    KeyOn(0);
    FillCdRing(1000, -1000);
    std::vector<int16_t> out = Mix(10);
    for (int i = 0; i < 10; i++) {
        // CD volume 0x4000 halves 1000 to 500, and main volume 0x3FFF gives the factor 0x7FFE. The
        // shift rounds down, so left is 499 but right is -500.
        EXPECT_EQ(out[2 * i], (500 * 0x7FFE) >> 15);
        EXPECT_EQ(out[2 * i + 1], (-500 * 0x7FFE) >> 15);
    }
    EXPECT_GT(Quon_SpuRead(0xC), 0);
    for (auto &e : g_spu.reverb_in) EXPECT_EQ(e[0], 0);
    // The capture area holds the CD input and voice 1/3 outputs.
    EXPECT_EQ(SpuRamSample(0x000), 1000);
    EXPECT_EQ(SpuRamSample(0x400), -1000);
}

TEST_F(Mixer, MainVolumeFactors)
{
    struct Case {
        uint16_t reg;
        int16_t want;
    };
    // With bit 15 clear the register is doubled into a signed 16-bit factor: 0x2000 becomes
    // 0x4000, a half, while 0x4000 becomes -32768 and inverts the sound.
    const Case cases[] = {
        {0x8000, (500 * 0x7FFE) >> 15}, {0x3FFF, (500 * 0x7FFE) >> 15}, {0x4000, -500}, {0x2000, 250}, {0x0000, 0}};
    for (Case c : cases) {
        SetUp();
        Quon_SpuWrite(REG_CONTROL, CONTROL_CD_AUDIO);
        Quon_SpuWrite(REG_CD_VOL_L, 0x4000);
        Quon_SpuWrite(REG_MAIN_VOL_L, c.reg);
        FillCdRing(1000, 0);
        EXPECT_EQ(Mix(1)[0], c.want) << std::hex << c.reg;
    }
}

// The capture index moves two bytes a frame through a 0x400-byte ring, so the bit tells which half
// is being written, and 512 frames bring the index back to 0.
TEST_F(Mixer, StatusCaptureBitTogglesEvery256Frames)
{
    Mix(255);
    EXPECT_EQ(Quon_SpuRead(REG_STATUS) & 0x800, 0);
    Mix(1);
    EXPECT_EQ(Quon_SpuRead(REG_STATUS) & 0x800, 0x800);
    Mix(255);
    EXPECT_EQ(Quon_SpuRead(REG_STATUS) & 0x800, 0x800);
    Mix(1);
    EXPECT_EQ(Quon_SpuRead(REG_STATUS) & 0x800, 0);
    EXPECT_EQ(g_spu.capture_index, 0);
}

TEST_F(Mixer, CaptureRingsHoldVoicesOneAndThree)
{
    AudibleOutput();
    LoopingVoice(1, 4, 0x0000, 0x0000);
    LoopingVoice(3, 4, 0x0000, 0x0000);
    Quon_SpuWrite(0x30, 0); // voice 3 inaudible: the capture is before the volume
    // Keying both voices on in one write starts them in the same frame, without which their
    // twelfth samples could differ.
    Quon_SpuWrite(REG_KEY_ON_LO, 0x000A);
    Mix(12);
    int16_t v1 = SpuRamSample(0x800 + 2 * 11), v3 = SpuRamSample(0xC00 + 2 * 11);
    EXPECT_GT(v1, 0);
    EXPECT_EQ(v1, v3);
}

TEST_F(Mixer, OutputGainScalesClampsAndSkipsUnity)
{
    struct Case {
        float gain;
        uint32_t stored;
    };
    // Gains are stored in units of 1/65536: 0.35 gives 22937.6, rounded to 22938, and values
    // outside 0 to 1 are clamped.
    for (Case c : {Case{0.35f, 22938}, Case{1.5f, 0x10000}, Case{-1.0f, 0}, Case{1.0f, 0x10000}, Case{0.5f, 0x8000}}) {
        Quon_SpuSetOutputGain(c.gain);
        EXPECT_EQ(g_spu_output_gain, c.stored) << c.gain;
    }
    Quon_SpuWrite(REG_CONTROL, CONTROL_CD_AUDIO);
    Quon_SpuWrite(REG_CD_VOL_L, 0x4000);
    Quon_SpuWrite(REG_MAIN_VOL_L, 0x4000); // factor -32768: the mix comes out at -500
    FillCdRing(1000, 0);
    Quon_SpuSetOutputGain(0.35f);
    EXPECT_EQ(Mix(1)[0], (-500 * 22938) >> 16);
    Quon_SpuSetOutputGain(-1.0f);
    EXPECT_EQ(Mix(1)[0], 0);
}

TEST_F(Mixer, ZeroFramesDoNothing)
{
    int16_t sentinel[2] = {7, 7};
    Quon_SpuMix(sentinel, 0);
    Quon_SpuMix(sentinel, -3);
    EXPECT_EQ(sentinel[0], 7);
    EXPECT_EQ(g_spu.sample_counter, 0u);
}
