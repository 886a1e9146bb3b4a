#include "port/frame_hook.h"

#include "platform/sdl3_video.h"
#include "port/board_io.h"
#include "port/controls.h"
#include "port/frame_stats.h"
#include "port/tools/control_server.h"
#include "port/tools/runahead.h"
#include "port/tools/savestate.h"
#include "port/tools/test_hooks.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const volatile int32_t *g_vblank_word;
static int32_t g_last_seen = -1;
static int32_t g_skip;
static int32_t g_saved_pacing;
static int32_t g_fast_key_down;
static int32_t g_save_key_down, g_load_key_down;
static int32_t g_message_countdown;

void PortFrameHookBind(const volatile int32_t *vblank_word)
{
    g_vblank_word = vblank_word;
}

static int32_t vblank_word(void)
{
    return g_vblank_word ? *g_vblank_word : 0;
}

static void state_message(const char *message)
{
    PortTitleMessage(message);
    fprintf(stderr, "[state] %s\n", message);
    g_message_countdown = 179;
}

void PortStateHotkeys(void)
{
    const bool *keys = PortKeyboardState();
    int s = PortBindingPressed(ROW_SAVE_STATE, keys);
    int l = PortBindingPressed(ROW_LOAD_STATE, keys);
    // Room for a reason that names a long preference path whole.
    char message[4608];
    if (s && !g_save_key_down) {
        if (PortStateSaveFile(PortStateFilePath()) == 0)
            snprintf(message, sizeof message, "state saved");
        else
            snprintf(message, sizeof message, "state not saved: %s", SDL_GetError());
        state_message(message);
    } else if (l && !g_load_key_down) {
        if (PortStateLoadFile(PortStateFilePath()) == 0)
            snprintf(message, sizeof message, "state loaded");
        else
            snprintf(message, sizeof message, "state not loaded: %s", SDL_GetError());
        state_message(message);
    } else if (g_message_countdown > 0 && --g_message_countdown == 0) {
        PortTitleUpdate();
    }
    g_save_key_down = s;
    g_load_key_down = l;
}

static void fast_forward_key(void)
{
    int k = PortBindingPressed(ROW_FAST_FORWARD, PortKeyboardState());
    if (k && !g_fast_key_down) {
        if (!PortFastForward()) {
            g_saved_pacing = Quon_VideoGetVsyncMode();
            Quon_VideoSetVsyncMode(VSYNC_OFF_UNLIMITED);
            PortFastForwardSet(1);
        } else {
            Quon_VideoSetVsyncMode(g_saved_pacing);
            PortFastForwardSet(0);
        }
        if (g_message_countdown == 0) PortTitleUpdate();
    }
    g_fast_key_down = k;
}

static void run_tools(void)
{
    // Before the control server may hold the frame: the last frame's EEPROM writes as one update.
    PortEepromFlush();
    if (!PortRunaheadActive()) {
        if (!PortControlListening()) PortStateHotkeys();
        PortTestEnvFrame();
        PortControlPoll();
    }
    PortRunaheadFrame();
}

int PortFrameHook(int mode)
{
    if (mode == 0) return DrawSync(0);
    int32_t v = vblank_word();
    if (g_skip) {
        g_skip = 0;
    } else if (v == 0 || v == g_last_seen) {
        if (v == 0) run_tools();
        g_skip = 1;
        if (!PortRunaheadActive()) PortStatsWork();
        VerticalSync(0);
        // The exit handlers (statistics, WAV header) still run.
        if (Quon_VideoQuitRequested()) exit(0);
        if (!PortRunaheadActive()) fast_forward_key();
    }
    g_last_seen = vblank_word();
    return DrawSync(mode);
}

int PortFrameStateSize(void)
{
    return FRAME_STATE_SIZE;
}

void PortFrameStateSave(void *block)
{
    memcpy(block, &g_last_seen, 4);
    memcpy(static_cast<uint8_t *>(block) + 4, &g_skip, 4);
}

void PortFrameStateLoad(const void *block)
{
    memcpy(&g_last_seen, block, 4);
    memcpy(&g_skip, static_cast<const uint8_t *>(block) + 4, 4);
}
