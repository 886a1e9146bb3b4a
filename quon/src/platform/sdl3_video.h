#pragma once
// The video platform's settings as the port and tools change them: title, pacing, present
// flags, hotkeys, the event hook and the quit request.
#include <SDL3/SDL.h>

#include <cstdint>

enum VsyncMode { VSYNC_AUTO = 0, VSYNC_ON = 1, VSYNC_OFF_LIMITED = 2, VSYNC_OFF_UNLIMITED = 3 };
enum PresentFlags { PRESENT_SKIP = 1, PRESENT_SKIP_ALL = 2 };

typedef void (*PlatformEventHook)(const SDL_Event *event);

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
void Quon_VideoRequestQuit(void);
