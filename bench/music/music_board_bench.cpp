// The whole music board per emulated frame (Z80, DSP and the stream's queueing): on the
// synthetic set's program playing a tune, and on one that never halts.
#include <benchmark/benchmark.h>

#include "bench/music/busy_program.h"
#include "port/board_memory.h"
#include "port/music/music_board.h"
#include "tests/fixtures/romset_parts.h"

#include <cstdlib>
#include <cstring>

namespace {

// The malloc block outlives the vector it came from, which matters for RunBoard's locals, gone
// when it returns.
uint8_t *Copy(const std::vector<uint8_t> &v)
{
    uint8_t *p = static_cast<uint8_t *>(malloc(v.size()));
    std::memcpy(p, v.data(), v.size());
    return p;
}

// Stores the word low byte first: 0x0409 becomes 09 04.
void SetLatch(uint16_t word)
{
    uint8_t *latch = static_cast<uint8_t *>(PortBoardToHost(BOARD_SOUND_LATCH));
    latch[0] = (uint8_t)word;
    latch[1] = (uint8_t)(word >> 8);
}

// Queues into a stream that forgets, as a device that keeps up would.
int Queued(SDL_AudioStream *)
{
    // A constant 4800 bytes, whatever Put was given, so the queue looks neither starved nor
    // growing.
    return 4 * 1200;
}
bool Put(SDL_AudioStream *, const void *, int)
{
    return true;
}
bool Clear(SDL_AudioStream *)
{
    return true;
}
bool Ratio(SDL_AudioStream *, float)
{
    return true;
}
int Get(SDL_AudioStream *, void *, int)
{
    return 0;
}
const MusicStreamOps k_ops = {Queued, Put, Clear, Ratio, Get};

void RunBoard(benchmark::State &state, const std::vector<uint8_t> &program)
{
    std::vector<uint8_t> samples = romset_music_samples(), dsp = romset_dsp_rom();
    PortMusicInit(Copy(program), program.size(), Copy(samples), Copy(dsp), dsp.size());
    PortMusicSetStreamOps(&k_ops);
    // Only the address is used, as a non-null handle; the operations in k_ops never look behind
    // it.
    static int stream;
    g_music.device = reinterpret_cast<SDL_AudioStream *>(&stream);
    // Each command gets a frame of its own, so the next one does not overwrite it in the latch
    // first. Both frames run before timing starts.
    for (uint16_t byte : {0x04, 0x09}) {
        SetLatch(byte);
        PortMusicFrame();
    }
    for (auto _ : state) PortMusicFrame();
    state.counters["frames_per_second"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    // Emulated seconds per wall second: about 598 frames a second gives 10.
    state.counters["real_time_x"] =
        benchmark::Counter((double)state.iterations() / 59.8260978565, benchmark::Counter::kIsRate);
    // The handle points at no real stream, so it must not stay behind in g_music.
    g_music.device = nullptr;
}

void BM_MusicBoardFrame(benchmark::State &state)
{
    RunBoard(state, romset_music_program());
}
BENCHMARK(BM_MusicBoardFrame)->Unit(benchmark::kMillisecond);

void BM_MusicBoardFrameNeverHalted(benchmark::State &state)
{
    RunBoard(state, BusyMusicProgram());
}
BENCHMARK(BM_MusicBoardFrameNeverHalted)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
