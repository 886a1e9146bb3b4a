// A capture and a restore of the real program's state, as run-ahead and the state files
// make them: the game started on a private X server and run for a while first.
#include "port/tools/savestate.h"
#include "tests/savestate/live_game.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

// One state of each kind for all repetitions; the timing lines are printed once, at exit.
struct Kind {
    int vram, audio, keep;
    SaveState *state;
    StateTimings save, load;
};

static Kind g_file_kind = {STATE_VRAM_CPU, STATE_AUDIO_ALL, 1, nullptr, {}, {}};
static Kind g_runahead_kind = {STATE_VRAM_GPU, STATE_AUDIO_NO_MUSIC, 0, nullptr, {}, {}};

static void print_last(void)
{
    for (Kind *k : {&g_file_kind, &g_runahead_kind}) {
        if (!k->state) continue;
        PortStatePrintTimings("save", &k->save);
        PortStatePrintTimings("load", &k->load);
    }
}

// The game started and run for a while, once for all benchmarks.
static bool game_running(benchmark::State &bench)
{
    static bool ran;
    if (LiveGameStart() != 0) {
        bench.SkipWithError("no X server or GPU device");
        return false;
    }
    if (!ran) LiveGameFrames(60);
    ran = true;
    return true;
}

static void save_and_restore(benchmark::State &bench, Kind &kind)
{
    if (!kind.state) {
        if (!game_running(bench)) return;
        kind.state = PortStateCreate(kind.vram, kind.audio, kind.keep);
        if (!kind.state) {
            bench.SkipWithError("no state");
            return;
        }
        static const int printed_at_exit = atexit(print_last);
        (void)printed_at_exit;
    }
    for (auto _ : bench) {
        if (PortStateCapture(kind.state, &kind.save) != 0 || PortStateRestore(kind.state, &kind.load) != 0) {
            bench.SkipWithError("capture or restore failed");
            break;
        }
    }
}

// The state files' kind: video memory through a CPU buffer, all audio with the sound RAM.
static void BM_SaveRestoreCpuVramAudio(benchmark::State &bench)
{
    save_and_restore(bench, g_file_kind);
}

// Run-ahead's kind: video memory on the GPU, no music block, no sound RAM.
static void BM_SaveRestoreRunahead(benchmark::State &bench)
{
    save_and_restore(bench, g_runahead_kind);
}

// A whole save of the hotkey's state file, as a test hook makes it and as the hotkey made it
// on the frame before it had a worker: the capture, the file built, written, synced and
// renamed into place in the preferences folder.
static void BM_StateFileSave(benchmark::State &bench)
{
    if (!game_running(bench)) return;
    for (auto _ : bench) {
        if (PortStateSaveFile(PortStateFilePath()) != 0) {
            bench.SkipWithError(SDL_GetError());
            break;
        }
    }
}

// The part of the hotkey's save that stays on the frame: the capture into the file's layout
// and the worker's start. The worker's write and sync are waited for outside the timing.
static void BM_StateFileSaveOnFrame(benchmark::State &bench)
{
    if (!game_running(bench)) return;
    for (auto _ : bench) {
        int started = PortStateSaveFileStart(PortStateFilePath()), result = -1;
        bench.PauseTiming();
        PortStateSaveFileWait();
        if (started != 0 || !PortStateSaveFileDone(&result) || result != 0) {
            bench.SkipWithError(SDL_GetError());
            break;
        }
        bench.ResumeTiming();
    }
}

static double longest(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

BENCHMARK(BM_SaveRestoreCpuVramAudio)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveRestoreRunahead)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
// One save a repetition, as one key press makes it: the median and the worst are the figures.
BENCHMARK(BM_StateFileSave)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->ComputeStatistics("max", longest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StateFileSaveOnFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->ComputeStatistics("max", longest)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
