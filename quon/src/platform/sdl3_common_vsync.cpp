/*
 * Decides whether the display's vertical sync or the frame limiter paces the picture, and sets the
 * swapchain to match. ChooseVsync is a pure decision on plain values; ConfigureVSync gathers those
 * from the window and device, applies the choice and records in driverVsync whether the driver
 * does the pacing. It has to run again when the target rate or the display changes.
 */
#include "platform/sdl3_gpu_platform.h"
#include "quon/log/log.h"

#include <cmath>

static SDL_GPUPresentMode UnsyncedMode(bool immediate_ok, bool mailbox_ok)
{
    if (immediate_ok) return SDL_GPU_PRESENTMODE_IMMEDIATE;
    if (mailbox_ok) return SDL_GPU_PRESENTMODE_MAILBOX;
    return SDL_GPU_PRESENTMODE_VSYNC;
}

// Within 5 % of the target period the monitor's own refresh paces better than a timer.
static bool MonitorMatches(double monitor_hz, double rate)
{
    // For a rate of 59.94, a 60 Hz monitor is about 0.02 ms off a 16.68 ms period and matches; for
    // a rate of 50, it is 3.33 ms off against an allowance of 1 ms and does not.
    return std::fabs(1.0 / monitor_hz - 1.0 / rate) < 0.05 * (1.0 / rate);
}

VsyncChoice ChooseVsync(int mode, double rate, double monitor_hz, bool have_swapchain, bool immediate_ok,
                        bool mailbox_ok)
{
    if (mode == VSYNC_OFF_UNLIMITED || mode == VSYNC_OFF_LIMITED) return {UnsyncedMode(immediate_ok, mailbox_ok), 0};
    if (mode == VSYNC_ON) return {SDL_GPU_PRESENTMODE_VSYNC, 1};
    // Written as a negation so that NaN also falls back to 60.
    if (!(monitor_hz > 0)) monitor_hz = 60.0;
    if (have_swapchain && MonitorMatches(monitor_hz, rate)) return {SDL_GPU_PRESENTMODE_VSYNC, 1};
    return {UnsyncedMode(immediate_ok, mailbox_ok), 0};
}

static double MonitorRate(void)
{
    SDL_DisplayID display = VideoPlatform.window ? SDL_GetDisplayForWindow(VideoPlatform.window) : 0;
    if (!display) display = SDL_GetPrimaryDisplay();
    const SDL_DisplayMode *mode = display ? SDL_GetCurrentDisplayMode(display) : nullptr;
    return mode && mode->refresh_rate > 0 ? (double)mode->refresh_rate : 60.0;
}

static bool Supports(SDL_GPUPresentMode mode)
{
    return SDL_WindowSupportsGPUPresentMode(VideoPlatform.device, VideoPlatform.window, mode);
}

static bool SetPresentMode(SDL_GPUPresentMode mode)
{
    return SDL_SetGPUSwapchainParameters(VideoPlatform.device, VideoPlatform.window, SDL_GPU_SWAPCHAINCOMPOSITION_SDR,
                                         mode);
}

void ConfigureVSync(double rate)
{
    bool swapchain = VideoPlatform.device && VideoPlatform.window && VideoPlatform.swapchain;
    int mode = VideoPlatform.vsyncMode;
    // The monitor is queried only for automatic mode, which a mode value out of range also counts
    // as.
    double monitor = mode == VSYNC_AUTO || mode < 0 || mode > VSYNC_OFF_UNLIMITED ? MonitorRate() : 0;
    bool immediate = swapchain && Supports(SDL_GPU_PRESENTMODE_IMMEDIATE);
    bool mailbox = swapchain && Supports(SDL_GPU_PRESENTMODE_MAILBOX);
    VsyncChoice choice = ChooseVsync(mode, rate, monitor, swapchain, immediate, mailbox);
    bool set = swapchain && SetPresentMode(choice.presentMode);
    // True only when the swapchain accepted the mode, so a refusal leaves pacing to the limiter.
    VideoPlatform.driverVsync = choice.wantDriverVsync && set;
    // A monitor that matched but refused VSYNC falls back to the limiter's present mode.
    if (swapchain && !set && choice.wantDriverVsync && mode != VSYNC_ON)
        SetPresentMode(UnsyncedMode(immediate, mailbox));
    if (mode == VSYNC_OFF_UNLIMITED)
        QUON_LOGI("vsync forced OFF, internal frame limiter disabled");
    else if (mode == VSYNC_OFF_LIMITED)
        QUON_LOGI("vsync forced OFF (frame limiter)");
    else if (mode == VSYNC_ON)
        QUON_LOGI("vsync forced ON (driver VSync)");
    else if (VideoPlatform.driverVsync)
        QUON_LOGI("detected %.2f Hz monitor, use driver VSync", monitor);
    else
        QUON_LOGI("detected %.2f Hz monitor but targeting %.2f, use frame limiter", monitor, rate);
}
