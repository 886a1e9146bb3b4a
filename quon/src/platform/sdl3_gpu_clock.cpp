#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_os.h"

static void PreciseSleep(uint64_t ns)
{
    SDL_DelayPrecise(ns);
}

static QuonVideoSleepFn g_sleep = PreciseSleep;

QuonVideoSleepFn Quon_VideoSetSleep(QuonVideoSleepFn sleep)
{
    QuonVideoSleepFn previous = g_sleep;
    g_sleep = sleep ? sleep : PreciseSleep;
    return previous;
}

// The layer's clock is the counter, so one replaceable clock drives every figure; counted in
// nanoseconds so that deadlines advanced by fractional periods do not drift.
uint64_t PacingCounter(void)
{
    return Quon_OsTimeUs() * 1000u;
}

uint64_t PacingHostNs(void)
{
    return Quon_OsTimeUs() * 1000u;
}

void PacingSleepUntil(uint64_t counter)
{
    uint64_t now = PacingCounter();
    if (counter <= now) return;
    g_sleep((counter - now) * 1000000000u / VideoPlatform.counterFrequency);
}

void PacingStartClock(void)
{
    if (VideoPlatform.clockStarted) return;
    VideoPlatform.clockStarted = 1;
    VideoPlatform.counterFrequency = 1000000000;
    VideoPlatform.lastVblankUs = (uint32_t)Quon_OsTimeUs();
    VideoPlatform.frameStart = VideoPlatform.presentEnd = VideoPlatform.deadline = PacingCounter();
}

void PacingRestart(void)
{
    PacingStartClock();
    VideoPlatform.frameStart = VideoPlatform.deadline = PacingCounter();
}
