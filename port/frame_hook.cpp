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

// Room for a reason that names a long preference path whole.
static constexpr size_t k_message_room = 4608;

static void save_verdict(char *message, int result)
{
    if (result == 0)
        snprintf(message, k_message_room, "state saved");
    else
        snprintf(message, k_message_room, "state not saved: %s", SDL_GetError());
}

// A save the worker has finished is reported on the first frame that sees it; one under way
// is waited for only when asked. Whether there was one to report.
static bool report_save(bool wait)
{
    if (wait) PortStateSaveFileWait();
    int result;
    if (!PortStateSaveFileDone(&result)) return false;
    char message[k_message_room];
    save_verdict(message, result);
    state_message(message);
    return true;
}

// The title may be gone by then: standard error only.
static void report_save_at_exit(void)
{
    PortStateSaveFileWait();
    int result;
    if (!PortStateSaveFileDone(&result)) return;
    char message[k_message_room];
    save_verdict(message, result);
    fprintf(stderr, "[state] %s\n", message);
}

// A second save waits for the first, so both are reported and the second is on the disk.
static void start_save(void)
{
    static bool reported_at_exit;
    report_save(true);
    if (!reported_at_exit) reported_at_exit = atexit(report_save_at_exit) == 0;
    if (PortStateSaveFileStart(PortStateFilePath()) == 0) return;
    char message[k_message_room];
    save_verdict(message, -1);
    state_message(message);
}

// The load waits for a save still under way, so that it reads the file just saved.
static void load(void)
{
    report_save(true);
    char message[k_message_room];
    if (PortStateLoadFile(PortStateFilePath()) == 0)
        snprintf(message, sizeof message, "state loaded");
    else
        snprintf(message, sizeof message, "state not loaded: %s", SDL_GetError());
    state_message(message);
}

void PortStateHotkeys(void)
{
    const bool *keys = PortKeyboardState();
    int s = PortBindingPressed(ROW_SAVE_STATE, keys);
    int l = PortBindingPressed(ROW_LOAD_STATE, keys);
    if (s && !g_save_key_down)
        start_save();
    else if (l && !g_load_key_down)
        load();
    else if (!report_save(false) && g_message_countdown > 0 && --g_message_countdown == 0)
        PortTitleUpdate();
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
        if (Quon_VideoQuitRequested()) Quon_VideoQuit();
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
