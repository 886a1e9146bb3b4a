#pragma once
// The video platform's own state and the operations its parts share: start-up, pacing,
// present-mode choice, presentation, the output layout and the event pump's helpers.
#include "platform/sdl3_video.h"

#include <SDL3/SDL.h>

#include <cstdint>

struct VideoPlatformState {
    uint8_t startAttempted = 0;
    uint8_t ready = 0;
    SDL_GPUDevice *device = nullptr;
    SDL_Window *window = nullptr;
    uint8_t swapchain = 0;
    char title[256] = "QUON";
    double targetRate = 59.94;
    double ntscRate = 59.94;
    double periodUs = 1e6 / 59.94;
    int32_t vsyncMode = VSYNC_AUTO;
    int32_t presentFlags = 0;
    uint8_t driverVsync = 0;
    uint8_t presentAllowed = 1;
    uint8_t clockStarted = 0; // pacing runs whether or not the window ever came up
    uint64_t lastPresentNs = 0;
    uint64_t counterFrequency = 0;
    uint64_t frameStart = 0;
    uint64_t deadline = 0;
    uint64_t presentEnd = 0;
    uint32_t lastVblankUs = 0;
    SDL_AtomicInt quit = {0};
    SDL_AtomicInt background = {0};
    SDL_AtomicInt timingReset = {0};
    SDL_AtomicInt audioWasRunning = {0};
    uint8_t watchInstalled = 0;
    uint8_t windowShown = 0;
    int32_t windowPixels[2] = {0, 0};
    int32_t shownSize[2] = {-1, -1};
    uint8_t viewer = 0;
    uint8_t fullScreen = 0;
    int32_t outputSize[2] = {0, 0};
    int32_t outputResolution[2] = {0, 0};
    int32_t aspectMode = 0;
    int32_t centering = 0;
    const PresentOverlay *overlay = nullptr;
    PacingStats pacingStats = {0, 0, 0, 0, 0};
    QuonVideoInitFn initCallback = nullptr;
    QuonVideoPresentFn presentCallback = nullptr;
    QuonVideoPassFn swapchainPassCallback = nullptr;
    QuonVideoShutdownFn shutdownCallback = nullptr;
    SDL_GPUTexture *picture24 = nullptr;
    SDL_GPUFence *submitFences[2] = {nullptr, nullptr};
    int submitSlot = 0;
    int32_t hotkeys[3] = {SDL_SCANCODE_F4, SDL_SCANCODE_F6, SDL_SCANCODE_ESCAPE}; // full screen, viewer, quit
    PlatformEventHook eventHook = nullptr;
};

extern VideoPlatformState VideoPlatform;

enum { HOTKEY_FULL_SCREEN = 0, HOTKEY_VIEWER = 1, HOTKEY_QUIT = 2 };

// Returns whether the platform is up; runs its steps once.
bool InitPlatform(void);
void PlatformBackend_Present(void);
void AutoSizeWindow(void);
// What a quit does before the process ends.
void ShutdownForQuit(void);
void ConfigureVSync(double rate);
void Sdl3Common_InstallAppEventWatch(void);
bool AppLifecycleWatch(void *user_data, SDL_Event *event);

// Pacing clock: counter ticks, their frequency, host time and a precise sleep. Tests replace
// the time source with Quon_OsSetClock and the sleep here, so no test sleeps in real time.
typedef void (*QuonVideoSleepFn)(uint64_t ns);
QuonVideoSleepFn Quon_VideoSetSleep(QuonVideoSleepFn sleep);
uint64_t PacingCounter(void);
uint64_t PacingHostNs(void);
void PacingSleepUntil(uint64_t counter);
// Sets up the counter fields once; start-up and the first wait both call it.
void PacingStartClock(void);
// Restarts both deadlines from now (rate changes, timing resets).
void PacingRestart(void);

// Present-mode choice as a table of inputs; ConfigureVSync applies it.
struct VsyncChoice {
    SDL_GPUPresentMode presentMode;
    uint8_t wantDriverVsync; // driver vertical sync when setting presentMode succeeds
};
VsyncChoice ChooseVsync(int mode, double rate, double monitor_hz, bool have_swapchain, bool immediate_ok,
                        bool mailbox_ok);

struct OutputLayout {
    int32_t canvasMode;
    int32_t displayW, displayH;
    int32_t canvasW, canvasH;
    int32_t displayX1, displayY1, displayX2, displayY2; // in the canvas
    int32_t outputX1, outputY1, outputX2, outputY2;
};
static_assert(sizeof(OutputLayout) == 13 * 4);

struct FitRect {
    int32_t x, y, w, h;
};
FitRect FitAspect(double aspect, int w, int h);
OutputLayout ComputeOutputLayout(void);
FitRect MapLayoutToOutput(const OutputLayout &layout, int sw, int sh);
// The picture's aspect as the present shows it (4:3 scaled by the range width, the display's
// own ratio in aspect mode 1, 2:1 for the viewer).
double PresentAspect(void);

// QUON_VIDEO_DISPLAY's "WxH", both sides 1 to 16384 and nothing after them.
bool ParseDisplaySize(const char *text, int *w, int *h);

// The window's size in pixels into windowPixels.
void RefreshWindowPixels(void);
// Sets the window's logical size so that it measures w x h pixels.
void SetWindowPixelSize(int w, int h);
void SetFullScreen(void);

// Audio pause and resume as the lifecycle watch calls them; replaceable by tests.
struct QuonVideoAudio {
    void (*pause)(void);
    void (*resume)(void);
    int (*isPaused)(void);
};
// Null restores the sound output's own calls.
void Quon_VideoSetAudio(const QuonVideoAudio *audio);
extern const QuonVideoAudio *VideoAudio;
