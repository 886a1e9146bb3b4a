// Echo, pan mix, filters, delay lines and the output clamp.
#include <algorithm>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "tests/dsp/dsp_rig.h"

namespace {

// Pan-table words for the centre pan 0x120.
constexpr int kDryLeft = 0x120, kWetLeft = 0x120 + 98, kDryRight = 0x120 + 196, kWetRight = 0x120 + 294;

// The entry a delay line took this sample.
int JustWritten(const DspDelay &dl)
{
    // The write position has already moved on, so the entry lies one behind it. Adding the line
    // length less one avoids a negative index: position 0 gives (0 + 50) % 51 = 50.
    return dl.line[(dl.write_position + DSP_DELAY_LINE - 1) % DSP_DELAY_LINE];
}

} // namespace

TEST_F(DspRig, EchoLengthFollowsTheEndPosition)
{
    struct Case {
        int mode, end, length;
    };
    // The length is the end minus 0x554 in mode 1 or minus 0x53C in mode 2, taken as a signed
    // 16-bit number and held to 0..1024. So 0x55A gives 6 and 0x553 gives -1, held to 0. 0x8553
    // gives 0x7FFF, held to 1024, while 0x8554 gives 0x8000, which is negative and becomes 0.
    const Case cases[] = {
        {1, 0x55A, 6},  {1, 0x554, 0},  {1, 0x553, 0}, {1, 0x954, 1024}, {1, 0x8553, 1024},
        {1, 0x8554, 0}, {1, 0xFFFF, 0}, {2, 0x542, 6}, {2, 0x93C, 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " end 0x" << std::hex << c.end);
        if (c.mode == 1)
            Boot();
        else
            BootMode2();
        Write(0xD9, c.end);
        // Writing the end position does not change the length by itself; the next sample works it
        // out.
        Sample();
        EXPECT_EQ(dsp.echo_length, c.length);
    }
}

TEST_F(DspRig, EchoFeedsBackAndEntersBothChannels)
{
    SetRom(0xE11 + 94, -0x4000); // right wet filter passes its input
    Boot();
    // Start-up sets the left dry delay to 46 samples, which would keep the echo out of out[0] for
    // the whole of this short run.
    Write(0xDF, 0);
    Play(0, 0x10, 0);    // 0x1000 a sample
    Write(0xBA, 0x1000); // echo input 0x1000 x 0x1000 x 4 = 1024 << 16
    Write(0x93, 0x4000); // feedback adds the echo sample itself
    for (int i = 0; i < 8; ++i) Sample();
    // The line is 6 entries long after start-up, so samples 1 to 6 store 1024 in entries 0 to 5.
    // Sample 7 reads 1024 from entry 0, averages it with the previous read of 0 to get 512, and
    // stores 1024 + 512 = 1536. Sample 8 averages 1024 with 1024 and stores 2048 in entry 1. Entry
    // 6 lies outside the line and stays 0.
    const int line[7] = {1536, 2048, 1024, 1024, 1024, 1024, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(dsp.echo_line[i], line[i]) << "entry " << i;
    EXPECT_EQ(dsp.echo_position, 2);
    EXPECT_EQ(dsp.echo_last, 1024);
    // The eighth sample's echo (1024 + 1024) / 2 reaches the left dry and right wet paths.
    EXPECT_EQ(out[0], 1024);
    EXPECT_EQ(out[1], 1024);
}

TEST_F(DspRig, EchoPositionStaysInsideTheLine)
{
    struct Case {
        const char *name;
        int end_before, run_before, end_after, length_after, final_position;
        int untouched_from; // entries from here on are never written
    };
    // In the shrinking case the first sample after the change still writes entry 500, then the
    // position restarts at 0 and the other 2999 samples bring it to 2999 % 6 = 5. Entries from 501
    // on are therefore untouched. With length 0 every sample rewrites entry 0.
    const Case cases[] = {
        {"length 0 holds the position at 0", 0x8554, 0, 0x8554, 0, 0, 1},
        {"shrinking below the position restarts the line", 0x954, 500, 0x55A, 6, 2999 % 6, 501},
        {"full length uses all 1024 entries", 0x954, 0, 0x954, 1024, 3000 % 1024, DSP_ECHO_LINE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Boot();
        Play(0, 0x10, 0);
        Write(0xBA, 0x1000);
        Write(0xD9, c.end_before);
        for (int i = 0; i < c.run_before; ++i) Sample();
        Write(0xD9, c.end_after);
        // Length 0 still allows position 0, so the exclusive limit is at least 1.
        int limit = std::max(1, c.length_after);
        for (int i = 0; i < 3000; ++i) {
            Sample();
            ASSERT_GE(dsp.echo_position, 0);
            ASSERT_LT(dsp.echo_position, limit);
        }
        EXPECT_EQ(dsp.echo_position, c.final_position);
        // No feedback is written in this test, so entry 0 holds the plain input of 1024 however
        // often it is rewritten.
        EXPECT_EQ(dsp.echo_line[0], 1024);
        for (int i = c.untouched_from; i < DSP_ECHO_LINE; ++i) ASSERT_EQ(dsp.echo_line[i], 0) << "entry " << i;
    }
}

TEST_F(DspRig, FiltersWeighHistoryOldestFirst)
{
    // Voice 0 steps one byte a sample from address 1: input x(k) = (k + 1) x 256
    // reaches every filter unscaled. A tap of -0x4000 passes its sample whole.
    auto x = [](int k) { return k < 0 ? 0 : (k + 1) * 256; };
    using Fn = std::function<int(int)>;
    // The expectations are functions of the sample number k, because each filter's answer is a
    // delayed or averaged copy of x.
    struct Case {
        const char *name;
        int mode, ch;
        std::vector<std::pair<int, int>> taps; // DSP ROM word, value
        Fn wet, dry;
    };
    // Mode 1 has 95 wet taps, so tap 94 weighs the input and tap 0 the sample 94 back; its dry
    // filters have no taps and pass x. The half taps give (512 + 256) >> 1 = 384 at k = 1. Mode 2
    // has 45 wet and 44 dry taps, so word 43 is one sample back for the wet path but the input for
    // the dry one. Word 44 is never loaded into the dry filter, which then yields 0.
    const Case cases[] = {
        {"last tap is the input", 1, 0, {{0xDB2 + 94, -0x4000}}, x, x},
        {"tap 93 is one sample back", 1, 0, {{0xDB2 + 93, -0x4000}}, [&](int k) { return x(k - 1); }, x},
        {"tap 0 is 94 samples back", 1, 0, {{0xDB2, -0x4000}}, [&](int k) { return x(k - 94); }, x},
        {"two half taps average",
         1,
         0,
         {{0xDB2 + 94, -0x2000}, {0xDB2 + 93, -0x2000}},
         [&](int k) { return (x(k) + x(k - 1)) >> 1; },
         x},
        {"right channel has its own table", 1, 1, {{0xE11 + 94, -0x4000}}, x, x},
        {"mode 2 filters both paths from one table", 2, 0, {{0xF73 + 43, -0x4000}}, [&](int k) { return x(k - 1); }, x},
        {"mode 2 right dry filter stops at 44 taps", 2, 1, {{0xFA4 + 44, -0x4000}}, x, [](int) { return 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Words left by the previous case would add their own taps, so the ROM is cleared first.
        // It must be complete before booting, because initialisation copies the taps out of it.
        std::fill(rom.begin(), rom.end(), 0);
        for (int word : {kDryLeft, kWetLeft, kDryRight, kWetRight}) SetRom(word, -0x4000);
        for (auto [word, value] : c.taps) SetRom(word, value);
        if (c.mode == 1)
            Boot();
        else
            BootMode2();
        Play(0, 1, 0x1000);
        // A hundred samples are enough for the 94-sample delay to show real input from k = 94 on,
        // and they end before the sample bytes start again from 0 at address 128.
        for (int k = 0; k < 100; ++k) {
            Sample();
            // The filter results are read as they enter the delay lines, so delays and volumes
            // play no part.
            ASSERT_EQ(JustWritten(dsp.wet_delay[c.ch]), c.wet(k)) << "sample " << k;
            ASSERT_EQ(JustWritten(dsp.dry_delay[c.ch]), c.dry(k)) << "sample " << k;
        }
    }
}

TEST_F(DspRig, FilterWithoutTapsWeighsTheInputByTapZero)
{
    // Next state 0x314 written during initialisation skips the refresh: no taps loaded.
    SetRom(kWetLeft, -0x4000);
    PowerOn();
    Sample();
    Write(0xE3, DSP_STATE_NORMAL_1);
    Sample();
    Sample();
    ASSERT_EQ(dsp.state, DSP_STATE_NORMAL_1);
    ASSERT_EQ(dsp.wet_fir[0].tap_count, 0);
    // Set by hand, as no refresh has filled the taps. With a tap count of 0 the filter still
    // multiplies the input by this tap.
    dsp.wet_fir[0].taps[0] = -0x4000;
    Play(0, 1, 0x1000);
    for (int k = 0; k < 300; ++k) {
        Sample();
        ASSERT_EQ(dsp.wet_fir[0].position, 0);
        // The rig's sample bytes repeat every 128 addresses, so the expected value drops back to 0
        // at k = 127.
        ASSERT_EQ(JustWritten(dsp.wet_delay[0]), ((k + 1) & 0x7F) * 256) << "sample " << k;
    }
    // The position has stayed at 0 for 300 samples, so history entries above the first must still
    // be clear.
    for (int i = 1; i < DSP_FIR_TAPS; ++i) ASSERT_EQ(dsp.wet_fir[0].line[i], 0);
}

TEST_F(DspRig, DelayUpdateAimsTheReadPosition)
{
    SetRom(kDryLeft, -0x4000);
    Boot();
    Write(0xDF, 3); // left dry delay: 3 samples
    Play(0, 1, 0x1000);
    std::vector<int> left;
    // Samples 1 and 2 look three entries back to before the voice began and give 0; sample 3 is
    // the first to find the 256 stored by sample 0.
    for (int k = 0; k < 8; ++k) {
        Sample();
        left.push_back(out[0]);
    }
    // The first sample reads before the aim; from then on the read trails the write by 3.
    EXPECT_EQ(left, (std::vector<int>{256, 0, 0, 256, 512, 768, 1024, 1280}));
}

TEST_F(DspRig, PanMixAndOutputClamp)
{
    // Left and right dry delays at 0 and the wet filters empty: the outputs
    // are each channel's dry sum through volume 0x3FFF (or the one given).
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> voices; // PCM voice or 16-18 (forced output), byte
        int pan;                                 // 0: the centre
        std::vector<std::pair<int, int>> rom;
        int volume;
        int left, right;
    };
    // A word of -0x4000 is a gain of one: 0x10 x 256 = 4096, and -0x2000 halves it to 2048. With
    // pan 0x130 the left dry gain comes from word 0x130 instead of 0x120, and the right one from a
    // zero word. In the last case 16 x 32512 x 32767 is about 17 thousand million, well past 32
    // bits, where a wrapped sum could come out with the wrong sign.
    const Case cases[] = {
        {"centre gains", {{0, 0x10}}, 0, {{kDryLeft, -0x2000}, {kDryRight, -0x1000}}, 0x3FFF, 2048, 1024},
        {"pan selects other words", {{0, 0x10}}, 0x130, {{kDryLeft, -0x2000}, {0x130, -0x4000}}, 0x3FFF, 4096, 0},
        {"ADPCM voices are panned too", {{18, 0x10}}, 0x130, {{0x130, -0x4000}}, 0x3FFF, 4096, 0},
        {"positive words subtract, rounding down", {{0, 0x10}}, 0, {{kDryLeft, 0x4000}}, 0x3FFF, -4096, 0},
        {"clipped at +32767", {{0, 0x7F}, {1, 0x7F}}, 0, {{kDryLeft, -0x4000}}, 0x7FFF, 32767, 0},
        {"clipped at -32767, never -32768", {{0, 0x80}, {1, 0x80}}, 0, {{kDryLeft, -0x4000}}, 0x7FFF, -32767, 0},
        {"a sum past 32 bits still clips the right way",
         {{0, 0x7F},
          {1, 0x7F},
          {2, 0x7F},
          {3, 0x7F},
          {4, 0x7F},
          {5, 0x7F},
          {6, 0x7F},
          {7, 0x7F},
          {8, 0x7F},
          {9, 0x7F},
          {10, 0x7F},
          {11, 0x7F},
          {12, 0x7F},
          {13, 0x7F},
          {14, 0x7F},
          {15, 0x7F}},
         0,
         {{kDryLeft, -0x7FFF}},
         0x7FFF,
         32767,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(rom.begin(), rom.end(), 0);
        for (auto [word, value] : c.rom) SetRom(word, value);
        // Each voice gets a byte at an address of its own, so voices in one case can hold
        // different levels.
        for (auto [voice, byte] : c.voices) samples[0x200 + voice] = static_cast<uint8_t>(byte);
        Boot();
        // Start-up leaves the dry delays at 46 and 48 samples; at 0 the single sample taken below
        // already carries the mix.
        Write(0xDF, 0);
        Write(0xE1, 0);
        Write(0xE5, c.volume);
        Write(0xE7, c.volume);
        for (auto [voice, byte] : c.voices) {
            if (voice < DSP_PCM_VOICES) {
                // Rate 0 keeps the voice on its one byte, making its output constant.
                Play(voice, 0x200 + voice, 0);
                if (c.pan) Write(0x80 + voice, c.pan);
            } else {
                // Voice 2 of the ADPCM set is not updated on the first sample of a cycle.
                dsp.voice_out[voice] = static_cast<int16_t>(static_cast<int8_t>(byte) * 256);
                if (c.pan) Write(0x80 + voice, c.pan);
            }
        }
        Sample();
        EXPECT_EQ(out[0], c.left);
        EXPECT_EQ(out[1], c.right);
        // Puts the rig's own bytes back so that the next case does not inherit these levels.
        for (auto [voice, byte] : c.voices) samples[0x200 + voice] = static_cast<uint8_t>(RigSampleByte(0x200 + voice));
    }
}

TEST_F(DspRig, RandomRegisterWritesKeepEveryIndexInRange)
{
    std::mt19937 rng(1234);
    for (auto &b : samples) b = static_cast<uint8_t>(rng());
    for (auto &w : rom) w = static_cast<uint16_t>(rng());
    const int states[] = {
        0, DSP_STATE_REFRESH_1, DSP_STATE_REFRESH_2, DSP_STATE_NORMAL_1, DSP_STATE_NORMAL_2, DSP_STATE_INIT_2};
    PowerOn();
    long normal = 0;
    for (int step = 0; step < 400000; ++step) {
        // One draw decides the whole step: a third of the steps take a sample, about one in 150
        // writes a listed state, and the rest send a random byte to a random port, of which kind 3
        // is ignored.
        uint32_t r = rng();
        if (r % 3 == 0) {
            Sample();
            // A 16-bit output cannot exceed 32767, so only the lower limit of the clamp needs
            // checking.
            ASSERT_GE(out[0], -32767);
            ASSERT_GE(out[1], -32767);
            ASSERT_GE(dsp.echo_position, 0);
            ASSERT_LT(dsp.echo_position, std::max<int>(1, dsp.echo_length));
            for (const DspFir *f : {&dsp.wet_fir[0], &dsp.wet_fir[1], &dsp.dry_fir[0], &dsp.dry_fir[1]}) {
                ASSERT_GE(f->position, 0);
                // The bound is exclusive: 95 taps allow 0 to 93, and two taps or fewer allow only
                // 0.
                ASSERT_LT(f->position, std::max(1, f->tap_count - 1));
            }
            for (const DspDelay *d : {&dsp.wet_delay[0], &dsp.wet_delay[1], &dsp.dry_delay[0], &dsp.dry_delay[1]}) {
                ASSERT_GE(d->read_position, 0);
                ASSERT_LT(d->read_position, DSP_DELAY_LINE);
                ASSERT_GE(d->write_position, 0);
                ASSERT_LT(d->write_position, DSP_DELAY_LINE);
            }
            normal += PortDspStatus(&dsp) == 0x80;
        } else if (r % 97 == 1) {
            Write(0xE3, states[(r >> 8) % 6]);
        } else {
            PortDspWrite(&dsp, static_cast<int>((r >> 8) % 4), static_cast<uint8_t>(r >> 16));
        }
    }
    // Guards against a run that hardly ever leaves start-up, in which the range checks above would
    // prove little.
    EXPECT_GT(normal, 1000);
}
