// Frame pacing under a fake clock: the limiter's absolute deadline, resynchronisation, the
// measuring calls, skipped presents and the present cap of fast forward.
#include "tests/support/death_output.h"
#include "tests/video/video_fixture.h"

#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_video.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// One frame at this rate lasts about 16715.1 us, the period used in the examples below.
static constexpr double k_rate = 59.8260978565;

// Selects the frame limiter at k_rate, the setting that most tests here start from.
static void Limited(void)
{
    Quon_VideoSetRefreshRate(k_rate);
    Quon_VideoSetVsyncMode(VSYNC_OFF_LIMITED);
}

// Returns the length of one frame: its work, then the wait.
static double Frame(double work_us)
{
    // The clock moves only through the fake work and the fake sleeps, so the length is exact and
    // does not depend on the speed of the host.
    uint64_t start = FakeNowUs;
    FakeWork(work_us);
    WaitVerticalBlank(0);
    return (double)(FakeNowUs - start);
}

TEST_F(VideoPacingTest, LimiterHoldsTheTargetRateOver600Frames)
{
    Limited();
    // The first wait sets the deadline; the 600 measured frames then start on the frame grid.
    WaitVerticalBlank(0);
    uint64_t start = FakeNowUs;
    // Uneven work, always shorter than a frame.
    for (int i = 0; i < 600; i++) Frame(3000 + (i * 7919) % 9000);
    double mean = (double)(FakeNowUs - start) / 600;
    double period = 1e6 / k_rate;
    EXPECT_LT(std::fabs(mean - period) / period, 0.001) << "mean frame " << mean << " us";
    PacingStats stats;
    // The public call refuses without a platform although the numbers are kept, so the test reads
    // them from VideoPlatform. 601 is the first wait plus the 600 frames.
    EXPECT_EQ(Quon_VideoGetPacingStats(&stats), -1) << "no statistics without a platform";
    EXPECT_EQ(VideoPlatform.pacingStats.frameCount, 601u);
    EXPECT_NEAR(VideoPlatform.pacingStats.targetWaitUs, period, 1e-6);
}

TEST_F(VideoPacingTest, AFrameMoreThanOneWaitLateResynchronises)
{
    Limited();
    double period = 1e6 / k_rate;
    for (int i = 0; i < 5; i++) Frame(2000);
    size_t sleeps = FakeSleepsNs.size();
    // The frame ends 40000 - 16715 = 23285 us past its deadline, more than one whole wait. The
    // limiter drops the old grid and counts from now.
    EXPECT_NEAR(Frame(40000), 40000, 1) << "a late frame does not sleep";
    EXPECT_EQ(FakeSleepsNs.size(), sleeps);
    // No burst of short frames to catch up.
    for (int i = 0; i < 5; i++) EXPECT_NEAR(Frame(1000), period, 1) << "frame " << i << " after";
}

TEST_F(VideoPacingTest, AFrameLessThanOneWaitLateIsMadeUpByTheNext)
{
    Limited();
    double period = 1e6 / k_rate;
    for (int i = 0; i < 5; i++) Frame(2000);
    // Only 3285 us late, less than one wait, so the old grid is kept and the next frame is
    // shortened to about 13430 us.
    EXPECT_NEAR(Frame(20000), 20000, 1);
    EXPECT_NEAR(Frame(1000), 2 * period - 20000, 1) << "the deadline stays on the frame grid";
    EXPECT_NEAR(Frame(1000), period, 1);
}

TEST_F(VideoPacingTest, MeasuringCallReportsTimeSinceTheLastWaitIn64usUnits)
{
    Limited();
    Frame(1000);
    size_t sleeps = FakeSleepsNs.size();
    // Kept to show that a measuring call does not move the start of the frame, so both readings
    // count from the wait inside Frame.
    uint64_t frame_start = VideoPlatform.frameStart;
    EXPECT_EQ(WaitVerticalBlank(1), 0);
    FakeWork(10000);
    // 10000 / 64 = 156.25, cut to 156.
    EXPECT_EQ(WaitVerticalBlank(1), 156);
    EXPECT_EQ(FakeSleepsNs.size(), sleeps) << "measuring never waits";
    EXPECT_EQ(VideoPlatform.frameStart, frame_start);
    EXPECT_EQ(VideoPlatform.pacingStats.frameCount, 1u);
}

TEST_F(VideoPacingTest, NegativeModeCountsFramesOfTheHostClock)
{
    Limited();
    FakeNowUs = 10000000; // 10 s
    // 10 s x 59.826 = 598.26 frames, cut to 598. The count comes from the clock itself and needs
    // no earlier wait.
    EXPECT_EQ(WaitVerticalBlank(-1), 598);
    EXPECT_TRUE(FakeSleepsNs.empty());
}

TEST_F(VideoPacingTest, SkipAllReturnsAtOnceButStillMarksTheCall)
{
    Limited();
    Frame(1000);
    Quon_VideoSetPresentFlags(PRESENT_SKIP_ALL);
    FakeWork(5000);
    size_t sleeps = FakeSleepsNs.size();
    // The skipped call still returns the time since the last wait: 5000 / 64 = 78.
    EXPECT_EQ(WaitVerticalBlank(0), 5000 >> 6);
    EXPECT_EQ(FakeSleepsNs.size(), sleeps);
    EXPECT_EQ(VideoPlatform.pacingStats.frameCount, 1u) << "no pacing statistics either";
    FakeWork(640);
    // 640 / 64 = 10. Measured from the wait in Frame it would be 5640 / 64 = 88.
    EXPECT_EQ(WaitVerticalBlank(1), 10) << "measured from the skipped call";
    // The present flags are global, so they are put back for the tests that follow.
    Quon_VideoSetPresentFlags(0);
}

TEST_F(VideoPacingTest, MultiFrameWaitsAdvanceTheDeadlineByEveryFrame)
{
    Limited();
    double period = 1e6 / k_rate;
    Frame(1000);
    uint64_t start = FakeNowUs;
    WaitVerticalBlank(3);
    EXPECT_NEAR((double)(FakeNowUs - start), 3 * period, 1);
}

TEST_F(VideoPacingTest, UnlimitedModeNeverWaitsAndCapsPresentsAt60PerSecond)
{
    Quon_VideoSetVsyncMode(VSYNC_OFF_UNLIMITED);
    uint64_t start = FakeNowUs;
    int allowed = 0;
    for (int i = 0; i < 1000; i++) {
        FakeWork(1000);
        WaitVerticalBlank(0);
        allowed += VideoPlatform.presentAllowed;
    }
    EXPECT_TRUE(FakeSleepsNs.empty());
    // 1000 frames of 1000 us with nothing added: the clock shows that no call waited.
    EXPECT_EQ(FakeNowUs - start, 1000000u);
    // A present about every 16.7 ms takes 17 steps of 1 ms when rounded up, near 58 in the second.
    // The range leaves room for either way of rounding.
    EXPECT_GE(allowed, 55);
    EXPECT_LE(allowed, 61);
}

TEST_F(VideoPacingTest, ClosingTheOverlayRestartsPacingFromNow)
{
    Limited();
    double period = 1e6 / k_rate;
    for (int i = 0; i < 3; i++) Frame(1000);
    FakeWork(5e6); // five seconds in the controls editor
    // Without the restart the next frame would be far past its deadline and would not wait at all,
    // so Frame(0) would take 0 us instead of one period.
    Quon_VideoPresentOverlay(nullptr);
    EXPECT_NEAR(Frame(0), period, 1) << "one normal period, not a catch-up";
    EXPECT_NEAR(Frame(1000), period, 1);
}

TEST_F(VideoPacingTest, PalModeSwitchRepacesAtFiftyHertz)
{
    Limited();
    Frame(1000);
    // Set by hand, so the mode switch finds a platform already tried and a window already shown.
    VideoPlatform.startAttempted = 1;
    VideoPlatform.windowShown = 1;
    Draw_SetDisplayMode(0x08);
    EXPECT_DOUBLE_EQ(Quon_VideoGetRefreshRate(), 50.0);
    // The first frame after the switch already lasts a full period of the new rate, 1e6 / 50 us.
    EXPECT_NEAR(Frame(1000), 20000, 1);
    Draw_SetDisplayMode(0x00);
    EXPECT_DOUBLE_EQ(Quon_VideoGetRefreshRate(), k_rate) << "back to the NTSC rate setting";
}

TEST_F(VideoPacingTest, WithoutAGpuDeviceTheGameRunsOnPacedWithoutAPicture)
{
    // The driver hint and the start attempt stay in the child process, so the other tests here
    // still run without a platform.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 60 periods are 1002906.8 us, and a clock of whole microseconds may show 1002906 or 1002907.
    // The output must also hold the device error before that line, which shows that a start was
    // tried and failed.
    EXPECT_EXIT(
        {
            // SDL's dummy video driver offers no GPU back end.
            SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
            VideoPlatform.startAttempted = 0;
            Limited();
            Draw_SetDisplayEnable(1);
            Frame(2000);
            uint64_t start = FakeNowUs;
            for (int i = 0; i < 60; i++) Frame(2000);
            fprintf(stderr, "ready %d, paced 60 frames in %llu us\n", VideoPlatform.ready,
                    (unsigned long long)(FakeNowUs - start));
            exit(0);
        },
        ::testing::ExitedWithCode(0), DeathOutput("SDL_CreateGPUDevice: .*ready 0, paced 60 frames in 100290[67] us"));
}
