// A window with a 320x240 display, paced frame after frame, for tests that end it from outside
// (a real key under the private X server) or from inside (a pushed quit event).
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_video.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    bool push_quit = argc > 1 && strcmp(argv[1], "quit") == 0;
    Quon_VideoSetTitle("video harness");
    Quon_VideoSetRefreshRate(60.0);
    Quon_VideoSetVsyncMode(VSYNC_OFF_LIMITED);
    Draw_SetDisplayMode(0x01);
    Draw_SetHorizontalRange(608, 3168);
    Draw_SetDisplayEnable(1);
    if (!VideoPlatform.ready) return 2;
    printf("ready\n");
    fflush(stdout);
    // About 20 s; a harness still running then was never told to quit.
    for (int frame = 0; frame < 1200; frame++) {
        if (push_quit && frame == 5) {
            SDL_Event quit = {};
            quit.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&quit);
        }
        WaitVerticalBlank(0);
    }
    return 3;
}
