#include "port/port_main.h"

#include "game/flow/boot.h"
#include "game/main/game_main.h"
#include "game/main/game_threads.h"
#include "game/main/vblank.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "platform/plat_console.h"
#include "platform/plat_signal.h"
#include "platform/plat_spawn.h"
#include "platform/sdl3_video.h"
#include "port/frame_hook.h"
#include "port/frame_stats.h"
#include "port/input.h"
#include "port/music/sound_start.h"
#include "port/record_file.h"
#include "port/rom_set.h"
#include "port/tools/control_server.h"
#include "port/tools/game_view.h"
#include "port/tools/runahead.h"
#include "port/tools/savestate.h"
#include "port/tools/test_hooks.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"

#include <cstdio>
#include <cstring>

// Both players' name-entry records until the game aims the pointers at its own.
static unsigned char QuirksBlock[52];

int PortMain(int argc, char **argv)
{
    Plat_FileSizeLimitFailsWrites();
    Plat_BrokenPipesFailWrites();
    Plat_StartedProgramsTakeDefaults();
    PortRecordFilesClaimStandardOutput();
    Plat_ConsoleQuitInstall(Quon_VideoRequestQuit);
    // Each line goes out as it is written, as C's standard error does on Linux: Windows' runtime
    // buffers it whole when it is a file, and a log read while the program runs missed lines.
    setvbuf(stderr, nullptr, _IONBF, 0);
    const char *path = nullptr;
    int check = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--check-rom") == 0)
            check = 1;
        else
            path = argv[i];
    }
    if (PortRomSetFind(path) != 0) return 1;
    if (check) {
        fputs("ROM set OK\n", stdout);
        return 0;
    }
    PortStateBindOwners(PortStateOwners, &CurrentGameThread);
    if (PortControlStart() != 0) return 1;
    PortStatsInit();
    PortQuirksInit();
    PortInputInit();
    PortTestEnvInit();
    PortRunaheadInit();
    PortSoundInit();
    // The layer's hooks: the graphics library's kernel calls, the word the frame hook
    // watches, and the window, pacing and presentation behind VerticalSync.
    static const GpuKernelHooks k_gpu_kernel = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
    Quon_GpuSetKernelHooks(&k_gpu_kernel);
    PortFrameHookBind(&VblankFlag);
    PortGame = {&current_display_buffer,
                {display_buffer(0), display_buffer(1)},
                &PlayerRecords[0],
                &AttractActive,
                &PieceShapeTable};
    Quon_VideoInstall();
    game_main();
    return 0;
}

// The game writes through these pointers (clearing the record's active byte at each game
// start) before it first aims them at its own records.
void PortQuirksInit(void)
{
    PlayerRecords[0].name_entry = QuirksBlock;
    PlayerRecords[1].name_entry = QuirksBlock + 26;
}

int PortQuirksStateSize(void)
{
    return sizeof QuirksBlock;
}

void PortQuirksStateSave(void *block)
{
    memcpy(block, QuirksBlock, sizeof QuirksBlock);
}

void PortQuirksStateLoad(const void *block)
{
    memcpy(QuirksBlock, block, sizeof QuirksBlock);
}
