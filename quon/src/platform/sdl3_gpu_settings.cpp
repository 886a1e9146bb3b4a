/*
 * Holds the video layer's three global records and the plain functions that set and read
 * VideoPlatform. Most setters only store a value for other code to pick up. The title goes to a
 * window as soon as there is one, and the refresh rate and vsync mode reach ConfigureVSync at once
 * only when a window exists and the ready flag is set. Setters that check a range answer -1 and
 * leave the old value alone. Those that take a hook or callback return the previous one, so a
 * caller can chain to it or put it back.
 */
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"

#include <cstring>

// Constant-initialised: the port's start-up may set a title before any constructor here runs.
constinit VideoPlatformState VideoPlatform;
constinit DisplayRegisters VideoDisplay;
constinit CanvasSet VideoCanvases;

static bool WindowReady(void)
{
    return VideoPlatform.window && VideoPlatform.ready;
}

// Cut at a character boundary so a long UTF-8 title never ends in half a character.
static size_t TitleLength(const char *text, size_t limit)
{
    // Looking one byte past the limit tells a text that just fits from one that is too long,
    // without scanning the rest of a long one.
    size_t n = strnlen(text, limit + 1);
    if (n <= limit) return n;
    // text[n] is the first byte to be dropped, and while it is a continuation byte the cut moves
    // back. With limit 5 and "abcd" plus a two-byte character, text[5] is a continuation byte and
    // text[4] is not, so 4 bytes are kept.
    n = limit;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    return n;
}

void Quon_VideoSetTitle(const char *text)
{
    if (!text) text = "";
    size_t n = TitleLength(text, sizeof VideoPlatform.title - 1);
    memcpy(VideoPlatform.title, text, n);
    VideoPlatform.title[n] = 0;
    if (VideoPlatform.window) SDL_SetWindowTitle(VideoPlatform.window, VideoPlatform.title);
}

const char *Quon_VideoGetTitle(void)
{
    // This is the live buffer, not a copy: the next Quon_VideoSetTitle changes the text behind the
    // pointer.
    return VideoPlatform.title;
}

void Quon_VideoSetRefreshRate(double rate)
{
    // Written as a negated test so that NaN is refused along with zero and negative rates.
    if (!(rate > 0)) return;
    VideoPlatform.targetRate = VideoPlatform.ntscRate = rate;
    // Microseconds per frame: a rate of 50 gives 20000.
    VideoPlatform.periodUs = 1e6 / rate;
    if (WindowReady()) {
        PacingRestart();
        ConfigureVSync(VideoPlatform.targetRate);
    }
}

double Quon_VideoGetRefreshRate(void)
{
    return VideoPlatform.targetRate;
}

// Negative modes are refused too: stored, they would act as AUTO while reading back as something else.
int Quon_VideoSetVsyncMode(int mode)
{
    if (mode < VSYNC_AUTO || mode > VSYNC_OFF_UNLIMITED) return -1;
    VideoPlatform.vsyncMode = mode;
    if (WindowReady()) ConfigureVSync(VideoPlatform.targetRate);
    return 0;
}

int Quon_VideoGetVsyncMode(void)
{
    return VideoPlatform.vsyncMode;
}

void Quon_VideoSetPresentFlags(int flags)
{
    VideoPlatform.presentFlags = flags;
}

int Quon_VideoGetPresentFlags(void)
{
    return VideoPlatform.presentFlags;
}

void Quon_VideoSetHotkeys(int full_screen, int viewer, int quit)
{
    VideoPlatform.hotkeys[HOTKEY_FULL_SCREEN] = full_screen;
    VideoPlatform.hotkeys[HOTKEY_VIEWER] = viewer;
    VideoPlatform.hotkeys[HOTKEY_QUIT] = quit;
}

void Quon_VideoGetHotkeys(int *full_screen, int *viewer, int *quit)
{
    *full_screen = VideoPlatform.hotkeys[HOTKEY_FULL_SCREEN];
    *viewer = VideoPlatform.hotkeys[HOTKEY_VIEWER];
    *quit = VideoPlatform.hotkeys[HOTKEY_QUIT];
}

PlatformEventHook Quon_VideoSetEventHook(PlatformEventHook hook)
{
    PlatformEventHook previous = VideoPlatform.eventHook;
    VideoPlatform.eventHook = hook;
    return previous;
}

PlatformEventHook Quon_VideoGetEventHook(void)
{
    return VideoPlatform.eventHook;
}

int Quon_VideoQuitRequested(void)
{
    return SDL_GetAtomicInt(&VideoPlatform.quit);
}

void Quon_VideoRequestQuit(void)
{
    // The flag is atomic, so the request may come from a different thread than the one that polls
    // it.
    SDL_SetAtomicInt(&VideoPlatform.quit, 1);
}

int Quon_VideoSetAspectMode(int mode)
{
    if (mode != 0 && mode != 1) return -1;
    VideoPlatform.aspectMode = mode;
    return 0;
}

int Quon_VideoGetAspectMode(void)
{
    return VideoPlatform.aspectMode;
}

int Quon_VideoSetCentering(int centering)
{
    if (centering < 0 || centering > 3) return -1;
    VideoPlatform.centering = centering;
    return 0;
}

int Quon_VideoGetCentering(void)
{
    return VideoPlatform.centering;
}

int Quon_VideoSetOutputSize(int w, int h)
{
    // Both sizes must be zero or both positive: 0 x 0 and 640 x 480 pass, 640 x 0 does not.
    if (w < 0 || h < 0 || ((w == 0) != (h == 0))) return -1;
    VideoPlatform.outputSize[0] = w;
    VideoPlatform.outputSize[1] = h;
    return 0;
}

int Quon_VideoSetOutputResolution(int w, int h)
{
    // 0 x 0 is the one pair allowed outside 1 to 8192, so 0 x 480 is refused.
    if (!(w == 0 && h == 0) && (w < 1 || w > 8192 || h < 1 || h > 8192)) return -1;
    VideoPlatform.outputResolution[0] = w;
    VideoPlatform.outputResolution[1] = h;
    return 0;
}

void Quon_VideoGetDisplayRect(int *x1, int *y1, int *x2, int *y2)
{
    OutputLayout layout = ComputeOutputLayout();
    *x1 = layout.displayX1;
    *y1 = layout.displayY1;
    *x2 = layout.displayX2;
    *y2 = layout.displayY2;
}

int Quon_VideoGetPacingStats(PacingStats *out)
{
    // Before the platform is ready the caller gets -1 and *out keeps its old contents.
    if (!out || !VideoPlatform.ready) return -1;
    *out = VideoPlatform.pacingStats;
    return 0;
}

QuonVideoInitFn Quon_VideoSetInitCallback(QuonVideoInitFn fn)
{
    QuonVideoInitFn previous = VideoPlatform.initCallback;
    VideoPlatform.initCallback = fn;
    return previous;
}

QuonVideoPresentFn Quon_VideoSetPresentCallback(QuonVideoPresentFn fn)
{
    QuonVideoPresentFn previous = VideoPlatform.presentCallback;
    VideoPlatform.presentCallback = fn;
    return previous;
}

QuonVideoPassFn Quon_VideoSetSwapchainPassCallback(QuonVideoPassFn fn)
{
    QuonVideoPassFn previous = VideoPlatform.swapchainPassCallback;
    VideoPlatform.swapchainPassCallback = fn;
    return previous;
}

QuonVideoShutdownFn Quon_VideoSetShutdownCallback(QuonVideoShutdownFn fn)
{
    QuonVideoShutdownFn previous = VideoPlatform.shutdownCallback;
    VideoPlatform.shutdownCallback = fn;
    return previous;
}

SDL_GPUDevice *Quon_VideoGetGpuDevice(void)
{
    return VideoPlatform.device;
}
