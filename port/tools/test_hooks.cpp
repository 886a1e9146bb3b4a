#include "port/tools/test_hooks.h"

#include "game/present/display.h"
#include "platform/sdl3_video.h"
#include "port/input.h"
#include "port/tools/env_number.h"
#include "port/tools/game_view.h"
#include "port/tools/ot_dump.h"
#include "port/tools/runahead.h"
#include "port/tools/screenshot.h"
#include "port/tools/shot_list.h"
#include "quon/libgpu/libgpu.h"

#include <cstdio>
#include <cstdlib>

static struct {
    long otdump, exit_at, save_at, load_at;
    const char *shot_dir;
    ShotList shots;
    long pictures;
    bool replaying, reported, mismatch;
} g_test;

void PortTestEnvInit(void)
{
    g_test.pictures = 0;
    g_test.replaying = g_test.reported = g_test.mismatch = false;
    if (PortEnvNumber("SKV_FAST") != 0) Quon_VideoSetVsyncMode(VSYNC_OFF_UNLIMITED);
    g_test.otdump = PortEnvNumber("SKV_OTDUMP");
    g_test.exit_at = PortEnvNumber("SKV_EXIT");
    const char *dir = getenv("SKV_SHOT_DIR");
    g_test.shot_dir = dir ? dir : ".";
    g_test.shots.count = 0;
    if (const char *list = PortEnvText("SKV_SHOT")) PortShotListParse(&g_test.shots, list);
    g_test.save_at = PortEnvNumber("SKV_SAVE_AT");
    g_test.load_at = PortEnvNumber("SKV_LOAD_AT");
}

void PortTestEnvFrame(void) {}

static void dump_table(const void *table)
{
    fprintf(stderr, "[otdump] frame %ld\n", g_test.otdump);
    const OrderingTableEntry *tables[2] = {};
    for (int i = 0; i < 2; i++)
        if (PortGame.display[i]) tables[i] = PortGame.display[i]->ot;
    PortOtDump(stderr, table, tables, DISPLAY_OT_ENTRIES);
}

// A name that does not fit is skipped rather than written to a cut one.
static void take_shot(long frame)
{
    if (!PortGame.current_display || !*PortGame.current_display) return;
    char path[1024];
    int n = snprintf(path, sizeof path, "%s/shot_%ld%s.png", g_test.shot_dir, frame, g_test.replaying ? "_replay" : "");
    if (n < 0 || n >= static_cast<int>(sizeof path)) return;
    if (PortScreenshotWrite(&(*PortGame.current_display)->disp.disp, path))
        fprintf(stderr, "[test] frame %ld saved to %s\n", frame, path);
}

static void take_shots(long v)
{
    for (int i = 0; i < g_test.shots.count; i++) {
        long frame = g_test.shots.armed[i];
        if (frame == 0 || frame > v) continue;
        g_test.shots.armed[i] = 0;
        take_shot(frame);
    }
}

// The exit waits for the determinism verdict only when a save and a restore are both set,
// since otherwise none comes; a mismatch must not look like success.
static void exit_when_due(long v)
{
    if (g_test.exit_at == 0 || v < g_test.exit_at) return;
    if (g_test.save_at != 0 && g_test.load_at != 0 && !g_test.reported) return;
    fprintf(stderr, "[test] exiting at frame %ld (%ld pictures drawn)\n", v, g_test.pictures);
    exit(g_test.mismatch ? 1 : 0);
}

void PortDrawOTagHook(const void *table)
{
    if (PortRunaheadActive()) {
        DrawOTag(table);
        return;
    }
    long v = PortVblankCount();
    g_test.pictures++;
    if (g_test.otdump != 0 && v >= g_test.otdump) {
        dump_table(table);
        g_test.otdump = 0;
    }
    take_shots(v);
    DrawOTag(table);
    exit_when_due(v);
}

int PortCompareDoubles(const void *a, const void *b)
{
    double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
    return x > y ? 1 : x < y ? -1 : 0;
}

void PortBreakPrint(int n)
{
    fprintf(stderr, "[break] %d\n", n);
}
