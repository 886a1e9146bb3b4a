// The whole music board per emulated frame (Z80, DSP and the stream's queueing): on the
// synthetic set's program playing a tune, and on one that never halts.
#include <benchmark/benchmark.h>

#include "port/board_memory.h"
#include "port/music/music_board.h"
#include "tests/fixtures/romset_parts.h"
#include "tests/fixtures/romset_z80_asm.h"

#include <cstdlib>
#include <cstring>

namespace {

uint8_t *Copy(const std::vector<uint8_t> &v)
{
    uint8_t *p = static_cast<uint8_t *>(malloc(v.size()));
    std::memcpy(p, v.data(), v.size());
    return p;
}

void SetLatch(uint16_t word)
{
    uint8_t *latch = static_cast<uint8_t *>(PortBoardToHost(BOARD_SOUND_LATCH));
    latch[0] = (uint8_t)word;
    latch[1] = (uint8_t)(word >> 8);
}

// Queues into a stream that forgets, as a device that keeps up would.
int Queued(SDL_AudioStream *)
{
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

// A program that never halts: it writes DSP registers as fast as the chip takes them and
// counts in RAM between, so every one of the blank's ticks runs.
std::vector<uint8_t> BusyProgram(void)
{
    Z80Asm a;
    a.di();
    a.ld(SP, (uint16_t)0xFFF0);
    a.ld(HL, (uint16_t)0xF000);
    a.label("loop");
    a.inc(AT_HL);
    a.ld_a_mem(0xD007);
    a.and_(0x80);
    a.jr(Z, "loop");
    a.ld(A, AT_HL);
    a.ld_mem_a(0xD000);
    a.ld_mem_a(0xD001);
    a.ld(A, (uint8_t)0x02);
    a.ld_mem_a(0xD002);
    a.jr("loop");
    std::vector<uint8_t> image = a.assemble();
    image.resize(MUSIC_PROGRAM_ROM, 0);
    return image;
}

void RunBoard(benchmark::State &state, const std::vector<uint8_t> &program)
{
    std::vector<uint8_t> samples = romset_music_samples(), dsp = romset_dsp_rom();
    PortMusicInit(Copy(program), program.size(), Copy(samples), Copy(dsp), dsp.size());
    PortMusicSetStreamOps(&k_ops);
    static int stream;
    g_music.device = reinterpret_cast<SDL_AudioStream *>(&stream);
    for (uint16_t byte : {0x04, 0x09}) {
        SetLatch(byte);
        PortMusicFrame();
    }
    for (auto _ : state) PortMusicFrame();
    state.counters["frames_per_second"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["real_time_x"] =
        benchmark::Counter((double)state.iterations() / 59.8260978565, benchmark::Counter::kIsRate);
    g_music.device = nullptr;
}

void BM_MusicBoardFrame(benchmark::State &state)
{
    RunBoard(state, romset_music_program());
}
BENCHMARK(BM_MusicBoardFrame)->Unit(benchmark::kMillisecond);

void BM_MusicBoardFrameNeverHalted(benchmark::State &state)
{
    RunBoard(state, BusyProgram());
}
BENCHMARK(BM_MusicBoardFrameNeverHalted)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
