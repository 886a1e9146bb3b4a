/*
 * Puts a hand-driven clock and sleep under the pacing code, so its tests need no real waiting.
 * FakeSleep and FakeWork both advance FakeNowUs, and FakeSleepsNs keeps each requested length for
 * the tests to check.
 */
#include "tests/video/video_fixture.h"

#include "platform/sdl3_os.h"

uint64_t FakeNowUs;
std::vector<uint64_t> FakeSleepsNs;
static double g_fraction;

static uint64_t FakeClock(void)
{
    return FakeNowUs;
}

static void FakeSleep(uint64_t ns)
{
    FakeSleepsNs.push_back(ns);
    // The division drops part microseconds: 1999 ns moves the clock by 1, though the list keeps
    // 1999.
    FakeNowUs += ns / 1000;
}

void FakeWork(double us)
{
    // The part below one microsecond is carried over: two calls with 0.5 advance the clock by 0,
    // then by 1.
    g_fraction += us;
    uint64_t whole = (uint64_t)g_fraction;
    g_fraction -= (double)whole;
    FakeNowUs += whole;
}

void VideoPacingTest::SetUp()
{
    FakeNowUs = 1000000000;
    FakeSleepsNs.clear();
    g_fraction = 0;
    Quon_OsSetClock(FakeClock);
    Quon_VideoSetSleep(FakeSleep);
    // As after a failed start-up: no window, no retry.
    VideoPlatform = VideoPlatformState{};
    VideoPlatform.startAttempted = 1;
}

void VideoPacingTest::TearDown()
{
    Quon_OsSetClock(nullptr);
    Quon_VideoSetSleep(nullptr);
    VideoPlatform = VideoPlatformState{};
}
