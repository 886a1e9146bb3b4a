/*
 * Brings the real game up inside a test process and steps it frame by frame. The start-up runs
 * once: it gets a private display and a temporary folder for the game's files, binds the state
 * owners and port services, then lets the game start and lifts the frame limit. LiveGameFrames
 * relies on that having succeeded and checks nothing itself.
 */
#include "tests/savestate/live_game.h"

#include "game/main/game_main.h"
#include "game/main/game_threads.h"
#include "game/main/vblank.h"
#include "platform/sdl3_video.h"
#include "port/frame_hook.h"
#include "port/frame_stats.h"
#include "port/input.h"
#include "port/port_main.h"
#include "port/tools/savestate.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "tests/support/temp_folders.h"
#include "tests/support/xvfb.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// 0 before the first try, 1 once the game runs, -1 after a failure.
static int g_started;

// SDL keeps its own copy of the environment once it has read it.
static void set_environment(const char *name, const char *value)
{
    setenv(name, value, 1);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
}

int LiveGameStart(void)
{
    if (g_started) return g_started > 0 ? 0 : -1;
    // Set before any step can fail, so every early return leaves the failure on record and later
    // calls do not start a half-made game again.
    g_started = -1;
    if (TestXvfbStart() < 0) return -1;
    char dir[] = "/tmp/skv-live-game-XXXXXX";
    if (!TempFolderMake(dir)) return -1;
    set_environment("XDG_DATA_HOME", dir);
    set_environment("SKV_EEPROM", (std::string(dir) + "/eeprom.bin").c_str());
    PortStateBindOwners(PortStateOwners, &CurrentGameThread);
    PortStatsInit();
    PortQuirksInit();
    PortInputInit();
    static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
    Quon_GpuSetKernelHooks(&hooks);
    PortFrameHookBind(&VblankFlag);
    Quon_VideoInstall();
    game_start_up();
    Quon_VideoSetVsyncMode(VSYNC_OFF_UNLIMITED);
    if (!Quon_VideoGetGpuDevice()) {
        fputs("live game: no GPU device\n", stderr);
        return -1;
    }
    g_started = 1;
    return 0;
}

void LiveGameFrames(int n)
{
    for (int i = 0; i < n; ++i) game_frame();
}
