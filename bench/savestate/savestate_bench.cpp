// A capture and a restore of the real program's state, as run-ahead and the state files
// make them: the game started on a private X server and run for a while first.
#include "port/tools/savestate.h"
#include "tests/savestate/live_game.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>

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

static void save_and_restore(benchmark::State &bench, Kind &kind)
{
    if (!kind.state) {
        if (LiveGameStart() != 0) {
            bench.SkipWithError("no X server or GPU device");
            return;
        }
        LiveGameFrames(60);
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

BENCHMARK(BM_SaveRestoreCpuVramAudio)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveRestoreRunahead)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
