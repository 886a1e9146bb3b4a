/*
 * Times the frames and decides which of them reach the screen. WaitVerticalBlank presents, pumps
 * events and then sleeps until the frame is due, against the frame's start under driver vertical
 * sync or else against a running deadline. The time marks live in VideoPlatform, and a timing
 * reset moves them to now.
 */
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_os.h"

static constexpr uint64_t k_unlimited_present_ns = 16666666;

static uint32_t NowUs(void)
{
    return (uint32_t)Quon_OsTimeUs();
}

static uint64_t UsToTicks(double us)
{
    return (uint64_t)(us * (double)VideoPlatform.counterFrequency / 1e6 + 0.5);
}

static double TicksToUs(uint64_t ticks)
{
    return (double)ticks * 1e6 / (double)VideoPlatform.counterFrequency;
}

static bool Unlimited(void)
{
    return VideoPlatform.vsyncMode == VSYNC_OFF_UNLIMITED;
}

static void ApplyTimingReset(void)
{
    if (!SDL_GetAtomicInt(&VideoPlatform.timingReset)) return;
    // Cleared before the marks move, so a reset requested meanwhile is kept for the next wait.
    SDL_SetAtomicInt(&VideoPlatform.timingReset, 0);
    VideoPlatform.frameStart = VideoPlatform.deadline = VideoPlatform.presentEnd = PacingCounter();
    VideoPlatform.lastVblankUs = NowUs();
    if (VideoPlatform.window && VideoPlatform.ready) ConfigureVSync(VideoPlatform.targetRate);
}

// Mode 3 shows at most one frame per 1/60 s; the rest are drawn but not shown.
static void AllowPresent(void)
{
    VideoPlatform.presentAllowed = 1;
    if (!Unlimited()) return;
    uint64_t now = PacingHostNs();
    VideoPlatform.presentAllowed = now - VideoPlatform.lastPresentNs >= k_unlimited_present_ns;
    // Moves on allowed frames alone, so refused ones do not push the next shown frame back.
    if (VideoPlatform.presentAllowed) VideoPlatform.lastPresentNs = now;
}

void Quon_VideoPresent(void)
{
    AllowPresent();
    PlatformBackend_Present();
}

static void WaitForFrames(int n)
{
    int k = n == 0 ? 1 : n;
    double wait = k * VideoPlatform.periodUs;
    uint64_t wait_ticks = UsToTicks(wait);
    if (VideoPlatform.driverVsync) {
        for (int i = 1; i < n; i++) PlatformBackend_Present();
        // For n = 2 at 59.94 Hz there is one extra present, then a sleep until 25025 us after the
        // frame's start; the last half period is left to the driver's vertical sync.
        PacingSleepUntil(VideoPlatform.frameStart + UsToTicks(wait - VideoPlatform.periodUs / 2));
    } else if (!Unlimited()) {
        // An absolute deadline does not drift; more than one wait late it starts again from now
        // instead of rushing through a burst of short frames.
        VideoPlatform.deadline += wait_ticks;
        uint64_t now = PacingCounter();
        if (now > VideoPlatform.deadline + wait_ticks)
            VideoPlatform.deadline = now;
        else
            PacingSleepUntil(VideoPlatform.deadline);
    }
    uint64_t c = PacingCounter();
    PacingStats &stats = VideoPlatform.pacingStats;
    stats.frameTimeUs = TicksToUs(c - VideoPlatform.frameStart);
    stats.presentTimeUs = TicksToUs(VideoPlatform.presentEnd - VideoPlatform.frameStart);
    stats.targetWaitUs = wait;
    stats.frameCount++;
    stats.driverVsync = VideoPlatform.driverVsync;
    VideoPlatform.frameStart = c;
}

// 0 waits one frame and n above 1 waits n. 1 and negative values return without waiting, the
// latter with host time counted in frames.
int WaitVerticalBlank(int n)
{
    PacingStartClock();
    ApplyTimingReset();
    if (n < 0) return (int32_t)((double)PacingHostNs() * VideoPlatform.targetRate / 1e9);
    // Units of 64 us since the last mark: 16683 us gives 260. The unsigned subtraction stays right
    // when the 32-bit clock wraps.
    uint32_t v = (NowUs() - VideoPlatform.lastVblankUs) >> 6;
    if (n == 1) return (int)(v & 0xFFFF);
    if ((VideoPlatform.presentFlags & 3) == 0) {
        AllowPresent();
        PlatformBackend_Present();
    }
    if (!(VideoPlatform.presentFlags & PRESENT_SKIP_ALL)) {
        PumpPlatformEvents();
        WaitForFrames(n);
    }
    VideoPlatform.lastVblankUs = NowUs();
    return (int)(v & 0xFFFF);
}
