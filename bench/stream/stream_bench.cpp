// Appending to a recording as the recorders do: one vertical blank's WAV samples (737
// stereo frames) or one input line a call, into a regular file and into /dev/null.
#include "platform/plat_file_stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Ten seconds of recording per round, into a file made afresh for each round.
constexpr int APPENDS_PER_ROUND = 600;

static const std::string &bench_file(void)
{
    static std::string path = [] {
        char name[] = "/tmp/skv-bench-stream-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        static std::string gone_at_exit = name;
        atexit([] { remove(gone_at_exit.c_str()); });
        return std::string(name);
    }();
    return path;
}

static void append(benchmark::State &state, const char *path)
{
    static char piece[4 * 737];
    uint64_t n = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        int fd = Quon_StreamCreate(path);
        state.ResumeTiming();
        if (fd < 0) {
            state.SkipWithError(Quon_StreamError());
            return;
        }
        for (int i = 0; i < APPENDS_PER_ROUND; i++)
            if (!Quon_StreamAppend(fd, piece, n)) state.SkipWithError(Quon_StreamError());
        state.PauseTiming();
        Quon_StreamClose(fd);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * APPENDS_PER_ROUND);
    state.SetBytesProcessed(state.iterations() * APPENDS_PER_ROUND * static_cast<int64_t>(n));
}

static void append_file(benchmark::State &state)
{
    append(state, bench_file().c_str());
}

static void append_null(benchmark::State &state)
{
    append(state, "/dev/null");
}

// A vertical blank's samples, and an input line.
BENCHMARK(append_file)->Arg(4 * 737)->Arg(24);
BENCHMARK(append_null)->Arg(4 * 737)->Arg(24);

BENCHMARK_MAIN();
