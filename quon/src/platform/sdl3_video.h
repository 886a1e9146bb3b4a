#pragma once
// The video platform as the port and tools see it: settings (title, pacing, present flags,
// hotkeys, the event hook), the wait behind VerticalSync, presentation, quitting, and the
// video state and video memory blocks of the save states.
#include <SDL3/SDL.h>

#include <cstdint>

enum VsyncMode { VSYNC_AUTO = 0, VSYNC_ON = 1, VSYNC_OFF_LIMITED = 2, VSYNC_OFF_UNLIMITED = 3 };
enum PresentFlags { PRESENT_SKIP = 1, PRESENT_SKIP_ALL = 2 };

typedef void (*PlatformEventHook)(const SDL_Event *event);

struct PacingStats {
    double frameTimeUs;   // previous frame start to the end of this wait
    double presentTimeUs; // previous frame start to the end of the last present
    double targetWaitUs;
    uint64_t frameCount;
    uint32_t driverVsync;
};

// Drawn over the next present; filled by the controls editor.
struct PresentOverlay {
    SDL_GPUTexture *texture;
    uint8_t spare[8];
    uint32_t sourceWidth, sourceHeight;
    int32_t x, y, w, h; // swapchain pixels
};

void Quon_VideoSetTitle(const char *text);
const char *Quon_VideoGetTitle(void);
void Quon_VideoSetRefreshRate(double rate);
double Quon_VideoGetRefreshRate(void);
int Quon_VideoSetVsyncMode(int mode);
int Quon_VideoGetVsyncMode(void);
void Quon_VideoSetPresentFlags(int flags);
int Quon_VideoGetPresentFlags(void);
void Quon_VideoSetHotkeys(int full_screen, int viewer, int quit);
void Quon_VideoGetHotkeys(int *full_screen, int *viewer, int *quit);
PlatformEventHook Quon_VideoSetEventHook(PlatformEventHook hook);
PlatformEventHook Quon_VideoGetEventHook(void);
int Quon_VideoQuitRequested(void);
// Safe in a signal handler, and from any thread.
void Quon_VideoRequestQuit(void);
// The only way a quit ends the program, wherever it is seen: the shutdown (the GPU's work
// ended, full screen left, the audio callback stopped), then exit(0) and its handlers.
[[noreturn]] void Quon_VideoQuit(void);

int Quon_VideoSetAspectMode(int mode);
int Quon_VideoGetAspectMode(void);
int Quon_VideoSetCentering(int centering);
int Quon_VideoGetCentering(void);
int Quon_VideoSetOutputSize(int w, int h);
int Quon_VideoSetOutputResolution(int w, int h);
// Starts the platform first.
void Quon_VideoGetOutputSize(int *w, int *h);
void Quon_VideoGetDisplayRect(int *x1, int *y1, int *x2, int *y2);
int Quon_VideoGetPacingStats(PacingStats *out);

typedef void (*QuonVideoInitFn)(SDL_Window *window, SDL_GPUDevice *device);
typedef void (*QuonVideoPresentFn)(void);
typedef void (*QuonVideoPassFn)(SDL_GPUCommandBuffer *cmd, SDL_GPURenderPass *pass);
typedef void (*QuonVideoShutdownFn)(void);
QuonVideoInitFn Quon_VideoSetInitCallback(QuonVideoInitFn fn);
QuonVideoPresentFn Quon_VideoSetPresentCallback(QuonVideoPresentFn fn);
QuonVideoPassFn Quon_VideoSetSwapchainPassCallback(QuonVideoPassFn fn);
QuonVideoShutdownFn Quon_VideoSetShutdownCallback(QuonVideoShutdownFn fn);

// Installs WaitVerticalBlank behind the kernel's VerticalSync.
void Quon_VideoInstall(void);
int WaitVerticalBlank(int n);
void Quon_VideoPresent(void);
void Quon_VideoPresentOverlay(const PresentOverlay *overlay);
// Drains the event queue; ends the process (code 0) once quit is set.
void PumpPlatformEvents(void);
// 1 when a quit waits: the flag, SDL's quit (a signal, the last window closed) or the quit
// hotkey among the key presses not yet handled. Pumps the events but takes none, for waits
// that cannot run the pump (its handlers) themselves.
int Quon_VideoQuitPending(void);
SDL_GPUDevice *Quon_VideoGetGpuDevice(void);
// Starts the platform unless that was tried already; 1 when it runs, with a GPU device and a
// window (else the game runs on without a picture).
int Quon_VideoReady(void);
void Quon_VideoShutdown(void);
void Quon_VideoClose(void);

constexpr int VIDEO_STATE_SIZE = 124;
constexpr int VRAM_BLOCK_SIZE = 0x200000;
int Quon_VideoStateSize(void);
void Quon_VideoStateSave(void *block);
void Quon_VideoStateLoad(const void *block);
int Quon_VramSize(void);
int Quon_VramSaveCpu(void *buffer);
int Quon_VramLoadCpu(const void *buffer);
int Quon_VramSaveGpu(void);
bool Quon_VramLoadGpu(void);
