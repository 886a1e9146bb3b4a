// Drift control against a stand-in stream, the gain, the mix into 44100 Hz frames
// and the queue report.
#include "tests/music/music_fixture.h"

#include <cmath>
#include <cstring>

namespace {

std::vector<uint8_t> Idle(void)
{
    Z80Asm a;
    a.di();
    a.label("loop");
    a.jr("loop");
    return a.assemble();
}

class MusicStreamTest : public MusicTest {
  protected:
    void SetUp() override
    {
        MusicStart(Idle());
        g_fake_stream = FakeStream{};
        PortMusicSetStreamOps(&k_fake_stream_ops);
        g_music.device = FakeStreamHandle();
    }
    // One blank with the queue at the given bytes before it.
    void Frame(int queued)
    {
        g_fake_stream = FakeStream{};
        g_fake_stream.queued = queued;
        PortMusicFrame();
    }
    int Samples() const
    {
        return 4 * g_music.sample_count;
    }
    // The bytes of samples the next blank makes (401 or 402 frames), from the board's clocks.
    static int NextSampleBytes()
    {
        int ticks = (int)(g_music.tick_fraction + MUSIC_TICKS_PER_VBLANK);
        return 4 * (int)((g_music.sample_clock + ticks * MUSIC_SAMPLE_STEP) / MUSIC_SAMPLE_PERIOD);
    }
};

TEST_F(MusicStreamTest, ARefillBringsTheQueueTo1200Frames)
{
    const struct {
        int queued;
        std::vector<int> puts; // -1: this blank's samples
    } cases[] = {{1199, {4800 - 4 * 299, -1}}, {1200, {-1}}, {0, {4800, -1}}, {3, {4800, -1}}};
    for (const auto &c : cases) {
        Frame(c.queued);
        std::vector<int> expected;
        for (int p : c.puts) expected.push_back(p < 0 ? Samples() : p);
        EXPECT_EQ(g_fake_stream.puts, expected) << c.queued;
    }
}

TEST_F(MusicStreamTest, AQueueOf38404BytesAfterTheSamplesIsCleared)
{
    int samples = NextSampleBytes();
    Frame(38404 - samples);
    EXPECT_EQ(g_fake_stream.clears, 1);
    EXPECT_EQ(g_fake_stream.puts, (std::vector<int>{samples, samples}));
    EXPECT_EQ(g_fake_stream.queued, samples);
    Frame(38403 - NextSampleBytes());
    EXPECT_EQ(g_fake_stream.clears, 0);
}

TEST_F(MusicStreamTest, TheRateFollowsTheQueue)
{
    const struct {
        int frames_after; // queued after this blank's samples
        float ratio;
    } cases[] = {{1200, 1.0f}, {2400, 1.005f}, {9000, 1.005f}, {1800, 1.0025f}, {1000, 0.99916667f}};
    for (const auto &c : cases) {
        Frame(4 * c.frames_after - NextSampleBytes());
        ASSERT_EQ(g_fake_stream.ratios.size(), 1u);
        EXPECT_FLOAT_EQ(g_fake_stream.ratios[0], c.ratio) << c.frames_after;
    }
    // A refilled empty queue holds 1200 frames and this blank's: a little fast.
    Frame(0);
    EXPECT_GT(g_fake_stream.ratios[0], 1.0f);
    // After an overflow the queue holds this blank's samples alone.
    Frame(40000);
    EXPECT_FLOAT_EQ(g_fake_stream.ratios[0], 1.0f + (g_music.sample_count - 1200) * 0.005f / 1200);
}

TEST_F(MusicStreamTest, TheReportNeedsADeviceAndMoreThanSixtyBlanks)
{
    g_music.stats = {0, -1, 0, 0, 0, 0};
    for (int frame = 0; frame < 60; frame++) Frame(4800);
    testing::internal::CaptureStderr();
    PortMusicQueueReport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Frame(0);    // an underrun and a refill, counted once past sixty blanks
    Frame(8000); // the most
    testing::internal::CaptureStderr();
    PortMusicQueueReport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stats] music queue: 0 to 2000 frames before each blank's samples (target 1200), 1 underruns, 1 "
              "refills, 0 overflows dropped\n");
    g_music.device = nullptr;
    testing::internal::CaptureStderr();
    PortMusicQueueReport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MusicGain, TextThatIsNoFiniteNumberIsZero)
{
    const struct {
        const char *text;
        float gain;
        int number;
    } cases[] = {{"0.5", 0.5f, 1}, {"2", 2.0f, 1},   {"1e1", 10.0f, 1}, {"0.25x", 0.25f, 1}, {"loud", 0.0f, 0},
                 {"nan", 0.0f, 0}, {"inf", 0.0f, 0}, {"-inf", 0.0f, 0}, {" 1.5", 1.5f, 1},   {"0", 0.0f, 1}};
    for (const auto &c : cases) {
        float gain = -1;
        EXPECT_EQ(PortMusicParseGain(c.text, &gain), c.number) << c.text;
        EXPECT_EQ(gain, c.gain) << c.text;
    }
}

float g_converter[2 * 4];
int g_converter_frames;

int ConverterGet(SDL_AudioStream *, void *data, int bytes)
{
    int frames = std::min(bytes / 8, g_converter_frames);
    std::memcpy(data, g_converter, (size_t)frames * 8);
    g_converter_frames -= frames;
    return frames * 8;
}

TEST_F(MusicTest, MixingAddsTheMusicClampedThenTruncated)
{
    static const MusicStreamOps ops = {nullptr, nullptr, nullptr, nullptr, ConverterGet};
    PortMusicSetStreamOps(&ops);
    g_music.converter = FakeStreamHandle();
    float saved_gain = g_music.gain;
    g_music.gain = 0.5f;
    const float music[8] = {1.0f, -1.0f, 0.00002f, -0.00002f, 0.5f, -0.5f, NAN, 0.0f};
    std::memcpy(g_converter, music, sizeof music);
    g_converter_frames = 4;
    int16_t buffer[8] = {30000, -30000, 100, -100, 0, 0, 0, 5};
    PortMusicMixInto(buffer, 4);
    // 0.00002 x 0.5 x 32768 = 0.33: truncated towards zero. A value no number is clamped low.
    const int16_t expected[8] = {32767, -32768, 100, -100, 8192, -8192, -32768, 5};
    for (int i = 0; i < 8; i++) EXPECT_EQ(buffer[i], expected[i]) << i;
    g_music.gain = saved_gain;
}

} // namespace
