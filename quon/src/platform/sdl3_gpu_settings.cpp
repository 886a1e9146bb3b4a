#include "platform/sdl3_video.h"

#include <atomic>
#include <cstring>

// The settings part of the video platform's state; the window applies them once it exists.
static struct {
    char title[256] = "QUON";
    double targetRate = 59.94;
    int vsyncMode = VSYNC_AUTO;
    int presentFlags = 0;
    int hotkeys[3] = {SDL_SCANCODE_F4, SDL_SCANCODE_F6, SDL_SCANCODE_ESCAPE};
    PlatformEventHook eventHook = nullptr;
    std::atomic<int> quit{0};
} g_video;

void Quon_VideoSetTitle(const char *text)
{
    strncpy(g_video.title, text ? text : "", sizeof g_video.title - 1);
    g_video.title[sizeof g_video.title - 1] = 0;
}

const char *Quon_VideoGetTitle(void)
{
    return g_video.title;
}

void Quon_VideoSetRefreshRate(double rate)
{
    if (rate <= 0) return;
    g_video.targetRate = rate;
}

double Quon_VideoGetRefreshRate(void)
{
    return g_video.targetRate;
}

int Quon_VideoSetVsyncMode(int mode)
{
    if (mode > VSYNC_OFF_UNLIMITED) return -1;
    g_video.vsyncMode = mode;
    return 0;
}

int Quon_VideoGetVsyncMode(void)
{
    return g_video.vsyncMode;
}

void Quon_VideoSetPresentFlags(int flags)
{
    g_video.presentFlags = flags;
}

int Quon_VideoGetPresentFlags(void)
{
    return g_video.presentFlags;
}

void Quon_VideoSetHotkeys(int full_screen, int viewer, int quit)
{
    g_video.hotkeys[0] = full_screen;
    g_video.hotkeys[1] = viewer;
    g_video.hotkeys[2] = quit;
}

void Quon_VideoGetHotkeys(int *full_screen, int *viewer, int *quit)
{
    *full_screen = g_video.hotkeys[0];
    *viewer = g_video.hotkeys[1];
    *quit = g_video.hotkeys[2];
}

PlatformEventHook Quon_VideoSetEventHook(PlatformEventHook hook)
{
    PlatformEventHook previous = g_video.eventHook;
    g_video.eventHook = hook;
    return previous;
}

PlatformEventHook Quon_VideoGetEventHook(void)
{
    return g_video.eventHook;
}

int Quon_VideoQuitRequested(void)
{
    return g_video.quit.load();
}

void Quon_VideoRequestQuit(void)
{
    g_video.quit.store(1);
}
