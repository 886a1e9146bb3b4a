/*
 * Runs a cycle that PortRunaheadFrame moves on by one step a call: capture the state, count down
 * the hidden frames, present the last one, restore. With N = 2 the first call captures, the second
 * leaves one hidden frame, the third presents and restores, and the fourth captures again. The
 * audio lock is held from the capture to the restore.
 */
#include "port/tools/runahead.h"

#include "platform/plat_env.h"
#include "platform/sdl3_video.h"
#include "port/input.h"
#include "port/tools/control_server.h"
#include "port/tools/env_number.h"
#include "port/tools/tool_ops.h"
#include "quon/libgpu/libgpu.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

static struct {
    int32_t frames; // N; 0 = off
    int32_t hidden; // hidden frames still to run
    bool log;
    SaveState *state;
} g_runahead;

static uint16_t g_picture[PRESENT_HASH_MAX_PIXELS];

void PortRunaheadInit(void)
{
    g_runahead = {};
    int64_t frames = PortEnvNumber("SKV_RUNAHEAD");
    if (frames <= 0) PortEnvIgnored("runahead", "SKV_RUNAHEAD", "a number of frames above 0");
    // The control server is asked only here, so it has to be listening before this runs if it is
    // to keep run-ahead off.
    g_runahead.frames =
        frames > 0 && !PortControlListening() ? static_cast<int32_t>(frames < INT32_MAX ? frames : INT32_MAX) : 0;
    const char *log = Plat_EnvGet("SKV_PRESENT_LOG");
    g_runahead.log = log && *log && *log != '0';
}

int PortRunaheadActive(void)
{
    return g_runahead.hidden > 0;
}

uint64_t PortPresentHash(void)
{
    DisplayEnvironment env;
    ReadDisplayEnvironment(&env);
    RECT area = env.disp;
    if (area.w <= 0 || area.h <= 0 || area.w * area.h > PRESENT_HASH_MAX_PIXELS) return 0;
    StoreImage(&area, g_picture);
    // StoreImage only queues the copy; g_picture is complete once DrawSync(0) returns.
    DrawSync(0);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < area.w * area.h; i++) hash = (hash ^ g_picture[i]) * 0x100000001b3ull;
    return hash;
}

static void log_present(uint64_t hash)
{
    fprintf(stderr, "[present] %" PRIu32 " %016llx\n", PortVblankCount(), static_cast<unsigned long long>(hash));
}

static void turn_off(const char *why)
{
    fprintf(stderr, "[runahead] %s; run-ahead is off\n", why);
    g_runahead.frames = 0;
}

// The last hidden frame's picture is shown, then the real frame runs from the capture.
static void end_hidden_frames(void)
{
    // Hashed before the restore, so that the value belongs to the hidden frame being presented.
    uint64_t hash = g_runahead.log ? PortPresentHash() : 0;
    PortTools.present();
    if (PortTools.state_restore(g_runahead.state, nullptr) != 0) turn_off("restore failed");
    PortTools.audio_unlock();
    PortTools.set_present_flags(PRESENT_SKIP);
    if (g_runahead.log) log_present(hash);
}

// The audio thread mixes nothing the hidden frames produce: it waits until the restore.
static void start_hidden_frames(void)
{
    // Made on first use and kept for later cycles; after a failure turn_off clears frames, so it
    // isn't tried again.
    if (!g_runahead.state) g_runahead.state = PortTools.state_create(1, 2, 0);
    if (!g_runahead.state) {
        turn_off("no state");
        PortTools.set_present_flags(0);
        return;
    }
    PortTools.audio_lock();
    if (PortTools.state_capture(g_runahead.state, nullptr) == 0) {
        g_runahead.hidden = g_runahead.frames;
        // The audio lock stays held on this return; end_hidden_frames releases it.
        PortTools.set_present_flags(PRESENT_SKIP_ALL);
        return;
    }
    PortTools.audio_unlock();
    turn_off("save failed");
    PortTools.set_present_flags(0);
}

void PortRunaheadFrame(void)
{
    if (g_runahead.hidden > 0) {
        if (--g_runahead.hidden == 0) end_hidden_frames();
    } else if (g_runahead.frames > 0) {
        start_hidden_frames();
    } else {
        if (g_runahead.log) log_present(PortPresentHash());
        PortTools.set_present_flags(0);
    }
}
