#include "port/tools/test_hooks.h"

#include "game/present/display.h"
#include "platform/plat_file_user.h"
#include "platform/plat_path.h"
#include "platform/sdl3_video.h"
#include "port/board_memory.h"
#include "port/input.h"
#include "port/tools/env_number.h"
#include "port/tools/game_view.h"
#include "port/tools/ot_dump.h"
#include "port/tools/runahead.h"
#include "port/tools/savestate.h"
#include "port/tools/screenshot.h"
#include "port/tools/shot_list.h"
#include "port/tools/tool_ops.h"
#include "quon/libgpu/libgpu.h"

#include <SDL3/SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A state file written or read once the count reaches its frame.
struct StateFileAction {
    bool pending;
    int64_t frame;
    const char *path;
};

static struct {
    int64_t otdump, exit_at, save_at, load_at, bench;
    const char *shot_dir;
    ShotList shots;
    StateFileAction out, in;
    int vram_mode, audio_mode, keep_sound_ram;
    int64_t pictures;
    SaveState *state;
    DeterminismHashes saved_hashes;
    bool saved, replaying, reported, mismatch;
    bool shot_folder_tried, shot_failure_said, no_video_said;
} g_test;

// "N:path": the path is everything after the first colon; without one there is no action.
static StateFileAction file_action(const char *name)
{
    const char *text = PortEnvText(name);
    if (!text) return {};
    const char *colon = strchr(text, ':');
    if (!colon) {
        PortEnvReport("savestate", name, "N:PATH", text);
        return {};
    }
    return {true, strtoll(text, nullptr, 10), colon + 1};
}

static void read_shot_list(const char *list)
{
    const char *rest = nullptr;
    int r = PortShotListParse(&g_test.shots, list, &rest);
    if (r == SHOT_LIST_STOPPED)
        PortEnvReport("test", "SKV_SHOT", "frames N, N-M or N-M/STEP separated by commas", rest);
    else if (r == SHOT_LIST_FULL)
        fprintf(stderr, "[test] SKV_SHOT: expected at most %d frames; those after the first %d are ignored\n",
                SHOT_LIST_MAX, SHOT_LIST_MAX);
}

// Values that leave a switch without effect are said to be ignored; a 0 that the settings
// give as "never" or "off" is not.
static void read_determinism_settings(void)
{
    g_test.save_at = PortEnvNumberOrReport("savestate", "SKV_SAVE_AT", "a frame, or 0 for off");
    g_test.load_at = PortEnvNumber("SKV_LOAD_AT");
    if (g_test.save_at == 0 || g_test.load_at == 0)
        PortEnvIgnored("savestate", "SKV_LOAD_AT", "a frame after SKV_SAVE_AT");
    g_test.bench = PortEnvNumber("SKV_STATE_BENCH");
    if (g_test.bench <= 0) PortEnvIgnored("savestate", "SKV_STATE_BENCH", "a number of pairs above 0");
    g_test.vram_mode = PortEnvSwitch("savestate", "SKV_STATE_VRAM", "gpu") ? STATE_VRAM_GPU : STATE_VRAM_CPU;
    g_test.audio_mode = PortEnvSwitch("savestate", "SKV_STATE_AUDIO", "0") ? STATE_AUDIO_NONE : STATE_AUDIO_ALL;
    g_test.keep_sound_ram = PortEnvSwitch("savestate", "SKV_STATE_SPU_RAM", "0") ? 0 : 1;
}

void PortTestEnvInit(void)
{
    g_test.pictures = 0;
    g_test.saved = g_test.replaying = g_test.reported = g_test.mismatch = false;
    g_test.shot_folder_tried = g_test.shot_failure_said = g_test.no_video_said = false;
    if (PortEnvNumberOrReport("test", "SKV_FAST", "a number other than 0") != 0)
        Quon_VideoSetVsyncMode(VSYNC_OFF_UNLIMITED);
    g_test.otdump = PortEnvNumber("SKV_OTDUMP");
    if (g_test.otdump == 0) PortEnvIgnored("test", "SKV_OTDUMP", "a frame other than 0");
    g_test.exit_at = PortEnvNumberOrReport("test", "SKV_EXIT", "a frame, or 0 for never");
    const char *dir = PortEnvText("SKV_SHOT_DIR");
    g_test.shot_dir = dir ? dir : ".";
    g_test.shots.count = 0;
    if (const char *list = PortEnvText("SKV_SHOT")) read_shot_list(list);
    g_test.out = file_action("SKV_STATE_OUT");
    g_test.in = file_action("SKV_STATE_IN");
    read_determinism_settings();
}

static bool due(StateFileAction *action, int64_t v)
{
    if (!action->pending || v < action->frame) return false;
    action->pending = false;
    return true;
}

// A state holds video memory: without a video device none can be captured, and a save that
// fails says so, as screenshots do. (A load reads its file first, whose faults come first.)
static const char *video_reason(void)
{
    return PortTools.video_ready() ? "" : ": states need a video device";
}

static void write_state_file(int64_t v)
{
    if (PortTools.save_file(g_test.out.path) != 0) {
        fprintf(stderr, "[savestate] file save failed: %s%s\n", SDL_GetError(), video_reason());
        exit(1);
    }
    fprintf(stderr, "[savestate] wrote %s at frame %" PRId64 "\n", g_test.out.path, v);
}

static void read_state_file(int64_t v)
{
    if (PortTools.load_file(g_test.in.path) != 0) {
        fprintf(stderr, "[savestate] file load failed: %s\n", SDL_GetError());
        exit(1);
    }
    fprintf(stderr, "[savestate] read %s at frame %" PRId64 ", now frame %" PRId64 "\n", g_test.in.path, v,
            static_cast<int64_t>(PortVblankCount()));
}

static void fail(const char *what, int64_t v)
{
    fprintf(stderr, "[savestate] FAILED to %s at frame %" PRId64 "%s\n", what, v, video_reason());
    exit(1);
}

struct RamScan {
    long first, last, outside;
};

static RamScan scan_ram(void)
{
    RamScan s;
    PortRamScan(&s.first, &s.last, &s.outside);
    return s;
}

struct Spread {
    double min, median, mean, max;
};

static Spread spread(double *us, int64_t n)
{
    qsort(us, static_cast<size_t>(n), sizeof(double), PortCompareDoubles);
    double sum = 0;
    for (int64_t i = 0; i < n; i++) sum += us[i];
    return {us[0], us[n / 2], sum / static_cast<double>(n), us[n - 1]};
}

static void print_bench(int64_t n, double *save_us, double *load_us)
{
    Spread s = spread(save_us, n), l = spread(load_us, n);
    double pair_median = s.median + l.median, pair_mean = s.mean + l.mean;
    fprintf(stderr,
            "[savestate] BENCH %" PRId64 " iters (vram=%s audio=%d spu_ram=%d):\n"
            "  save: min=%.1f us  median=%.1f us  mean=%.1f us  max=%.1f us\n"
            "  load: min=%.1f us  median=%.1f us  mean=%.1f us  max=%.1f us\n"
            "  pair: median=%.1f us (%.3f ms)  mean=%.1f us (%.3f ms)\n",
            n, g_test.vram_mode == STATE_VRAM_GPU ? "gpu" : "cpu", g_test.audio_mode, g_test.keep_sound_ram, s.min,
            s.median, s.mean, s.max, l.min, l.median, l.mean, l.max, pair_median, pair_median / 1000.0, pair_mean,
            pair_mean / 1000.0);
}

// A pair whose copy fails ends the run as the test's own save or restore would: its
// timings would otherwise pass for those of a working state.
static void bench_pair(int64_t v, StateTimings *save, StateTimings *load)
{
    if (PortTools.state_capture(g_test.state, save) != 0) fail("save", v);
    if (PortTools.state_restore(g_test.state, load) != 0) fail("restore", v);
}

static void run_bench(int64_t v)
{
    int64_t n = g_test.bench;
    double *save_us = static_cast<double *>(calloc(static_cast<size_t>(n), sizeof(double)));
    double *load_us = static_cast<double *>(calloc(static_cast<size_t>(n), sizeof(double)));
    if (save_us && load_us) {
        StateTimings save = {}, load = {};
        bench_pair(v, nullptr, nullptr);
        for (int64_t i = 0; i < n; i++) {
            bench_pair(v, &save, &load);
            save_us[i] = save.total_us;
            load_us[i] = load.total_us;
        }
        print_bench(n, save_us, load_us);
        PortTools.print_timings("bench-last-save", &save);
        PortTools.print_timings("bench-last-load", &load);
    }
    free(save_us);
    free(load_us);
}

static void test_save(int64_t v)
{
    StateTimings timings = {};
    g_test.state = PortTools.state_create(g_test.vram_mode, g_test.audio_mode, g_test.keep_sound_ram);
    if (!g_test.state || PortTools.state_capture(g_test.state, &timings) != 0) fail("save", v);
    g_test.saved = true;
    RamScan ram = scan_ram();
    fprintf(stderr, "[savestate] saved at frame %" PRId64 " (ram_nz=0x%zx..0x%zx outside=%zu)\n", v,
            static_cast<size_t>(ram.first), static_cast<size_t>(ram.last), static_cast<size_t>(ram.outside));
    PortTools.print_timings("save", &timings);
    if (g_test.bench > 0) run_bench(v);
}

static void print_hashes(const char *when, int64_t v, const DeterminismHashes *h)
{
    fprintf(stderr,
            "[savestate] %s frame %" PRId64 " hashes: globals=%016llx hw_ram=%016llx coros=%016llx quon=%016llx "
            "music=%016llx combined=%016llx",
            when, v, static_cast<unsigned long long>(h->globals), static_cast<unsigned long long>(h->hw_ram),
            static_cast<unsigned long long>(h->coros), static_cast<unsigned long long>(h->quon),
            static_cast<unsigned long long>(h->music), static_cast<unsigned long long>(h->combined));
}

// Screenshots after the restored frame are taken again, under their "_replay" names.
static void test_restore(int64_t v)
{
    PortTools.state_hashes(&g_test.saved_hashes);
    RamScan ram = scan_ram();
    print_hashes("pre-restore", v, &g_test.saved_hashes);
    fprintf(stderr, " (ram_nz=0x%zx..0x%zx outside=%zu)\n", static_cast<size_t>(ram.first),
            static_cast<size_t>(ram.last), static_cast<size_t>(ram.outside));
    StateTimings timings = {};
    if (PortTools.state_restore(g_test.state, &timings) != 0) fail("restore", v);
    PortTools.print_timings("load", &timings);
    g_test.replaying = true;
    int64_t restored = PortVblankCount();
    for (int i = 0; i < g_test.shots.count; i++)
        if (g_test.shots.kept[i] > restored) g_test.shots.armed[i] = g_test.shots.kept[i];
    fprintf(stderr, "[savestate] restored to frame %" PRId64 "; replaying to %" PRId64 "\n", restored, g_test.load_at);
}

static const char *same(uint64_t a, uint64_t b)
{
    return a == b ? "OK" : "DIFF";
}

// A state without audio leaves the music board running on across the restore: its hash
// moves by design and is no part of the verdict.
static void test_compare(int64_t v)
{
    DeterminismHashes now = {};
    PortTools.state_hashes(&now);
    const DeterminismHashes &was = g_test.saved_hashes;
    bool music_restored = g_test.audio_mode != STATE_AUDIO_NONE;
    g_test.mismatch = now.globals != was.globals || now.hw_ram != was.hw_ram || now.coros != was.coros ||
                      now.quon != was.quon || (music_restored && now.music != was.music);
    print_hashes("post-replay", v, &now);
    fprintf(stderr, "\n[savestate] DETERMINISM %s (globals=%s hw_ram=%s coros=%s quon=%s music=%s)\n",
            g_test.mismatch ? "MISMATCH" : "OK", same(now.globals, was.globals), same(now.hw_ram, was.hw_ram),
            same(now.coros, was.coros), same(now.quon, was.quon),
            music_restored ? same(now.music, was.music) : "not restored");
    g_test.reported = true;
}

// The exit waits for the determinism verdict only when a save and a restore are both set,
// since otherwise none comes; a mismatch must not look like success.
static void exit_when_due(int64_t v)
{
    if (g_test.exit_at == 0 || v < g_test.exit_at) return;
    if (g_test.save_at != 0 && g_test.load_at != 0 && !g_test.reported) return;
    fprintf(stderr, "[test] exiting at frame %" PRId64 " (%" PRId64 " pictures drawn)\n", v, g_test.pictures);
    exit(g_test.mismatch ? 1 : 0);
}

// Save, restore and comparison each come at the first frame that reaches theirs; the
// comparison waits for the replay to reach the restore frame again.
static void determinism_test(int64_t v)
{
    if (!g_test.saved) {
        if (v >= g_test.save_at) test_save(v);
    } else if (g_test.load_at == 0 || g_test.reported) {
        return;
    } else if (!g_test.replaying) {
        if (v >= g_test.load_at) test_restore(v);
    } else if (v >= g_test.load_at) {
        test_compare(v);
        // An exit that waited for the verdict comes at this frame, not at the next picture.
        exit_when_due(v);
    }
}

void PortTestEnvFrame(void)
{
    int64_t v = PortVblankCount();
    if (due(&g_test.out, v)) write_state_file(v);
    if (due(&g_test.in, v)) read_state_file(v);
    if (g_test.save_at != 0) determinism_test(PortVblankCount());
}

static void dump_table(const void *table)
{
    fprintf(stderr, "[otdump] frame %" PRId64 "\n", g_test.otdump);
    const OrderingTableEntry *tables[2] = {};
    for (int i = 0; i < 2; i++)
        if (PortGame.display[i]) tables[i] = PortGame.display[i]->ot;
    PortOtDump(stderr, table, tables, DISPLAY_OT_ENTRIES);
}

// Without a picture every shot would be black: none is taken, and that is said once.
static bool video_ready(void)
{
    if (PortTools.video_ready()) return true;
    if (!g_test.no_video_said) fprintf(stderr, "[test] screenshots need a video device: none are taken\n");
    g_test.no_video_said = true;
    return false;
}

// One message for the run, however many shots follow; later shots try again silently.
static void shot_failed(const char *what, const char *path, const char *why)
{
    if (!g_test.shot_failure_said) fprintf(stderr, "[test] cannot %s %s: %s\n", what, path, why);
    g_test.shot_failure_said = true;
}

// A missing folder for the shots is made (not its parents), as a user expects.
static bool shot_folder_ready(void)
{
    if (g_test.shot_folder_tried) return true;
    g_test.shot_folder_tried = true;
    const char *why = Quon_UserFolderMake(g_test.shot_dir);
    if (why) shot_failed("make the folder", g_test.shot_dir, why);
    return !why;
}

// Shots' paths are kept under 1024 bytes: a longer one is skipped.
constexpr size_t SHOT_PATH_LIMIT = 1024;

static void take_shot(int64_t frame)
{
    if (!PortGame.current_display || !*PortGame.current_display) return;
    const RECT *area = &(*PortGame.current_display)->disp.disp;
    if (area->w <= 0 || area->h <= 0 || !video_ready()) return;
    char name[64];
    snprintf(name, sizeof name, "shot_%" PRId64 "%s.png", frame, g_test.replaying ? "_replay" : "");
    std::string path = Plat_PathJoin(g_test.shot_dir, name);
    if (path.size() >= SHOT_PATH_LIMIT || !shot_folder_ready()) return;
    const char *why = nullptr;
    if (PortScreenshotWrite(area, path.c_str(), &why))
        fprintf(stderr, "[test] frame %" PRId64 " saved to %s\n", frame, path.c_str());
    else
        shot_failed("write", path.c_str(), why);
}

static void take_shots(int64_t v)
{
    for (int i = 0; i < g_test.shots.count; i++) {
        int64_t frame = g_test.shots.armed[i];
        if (frame == 0 || frame > v) continue;
        g_test.shots.armed[i] = 0;
        take_shot(frame);
    }
}

void PortDrawOTagHook(const void *table)
{
    if (PortRunaheadActive()) {
        DrawOTag(table);
        return;
    }
    int64_t v = PortVblankCount();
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
