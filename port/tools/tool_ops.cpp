#include "port/tools/tool_ops.h"

#include "platform/sdl3_audio.h"
#include "platform/sdl3_video.h"

#include <SDL3/SDL.h>

// Save states arrive with their own issue; until then no state can be made.
static SaveState *no_state(int, int, int)
{
    SDL_SetError("save states are not available yet");
    return nullptr;
}

static int no_copy(SaveState *, StateTimings *)
{
    return -1;
}

PortToolOps PortTools = {
    no_state, no_copy, no_copy, Quon_AudioLock, Quon_AudioUnlock, Quon_VideoSetPresentFlags, Quon_VideoPresent,
};
