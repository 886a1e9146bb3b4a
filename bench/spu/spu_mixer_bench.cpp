// Mixed frames per second with all 24 voices playing and the reverb writing
// its work area; real time is 44100 frames a second.

#include "quon/spu/spu.h"

#include <benchmark/benchmark.h>

#include <cstdint>

static void PlayAllVoices()
{
    Quon_SpuInit();
    Quon_SpuReset(0);
    uint8_t block[2][16];
    for (int b = 0; b < 2; b++) {
        block[b][0] = (uint8_t)(0x24 + b); // filter 2, shifts 4 and 5
        block[b][1] = b ? 0x03 : 0x04;     // loop start, then end with repeat
        for (int i = 2; i < 16; i++) block[b][i] = (uint8_t)(i * 37 + b * 11);
    }
    Quon_SpuRamWrite(0x1010, block, sizeof block);
    Quon_SpuWrite(0x1AA, 0xC080);
    Quon_SpuWrite(0x180, 0x3FFF);
    Quon_SpuWrite(0x182, 0x3FFF);
    Quon_SpuWrite(0x184, 0x2000);
    Quon_SpuWrite(0x186, 0x2000);
    Quon_SpuWrite(0x1A2, 0xC000);
    for (uint32_t off = 0x1C0; off < 0x200; off += 2) Quon_SpuWrite(off, (uint16_t)(0x0400 + 3 * off));
    Quon_SpuWrite(0x198, 0xFFFF);
    Quon_SpuWrite(0x19A, 0x00FF);
    for (int v = 0; v < 24; v++) {
        Quon_SpuWrite(16 * v + 0x0, 0x1000);
        Quon_SpuWrite(16 * v + 0x2, 0x0800);
        Quon_SpuWrite(16 * v + 0x4, (uint16_t)(0x0600 + 0x90 * v)); // pitches around 1.0, a few above
        Quon_SpuWrite(16 * v + 0x6, 0x1010 / 8);
        Quon_SpuWrite(16 * v + 0xE, 0x1010 / 8);
        Quon_SpuWrite(16 * v + 0x8, 0x000F); // fast attack, then sustain
        Quon_SpuWrite(16 * v + 0xA, 0x0000);
    }
    Quon_SpuWrite(0x188, 0xFFFF);
    Quon_SpuWrite(0x18A, 0x00FF);
}

static void BM_Mix24VoicesReverb(benchmark::State &state)
{
    PlayAllVoices();
    static int16_t buffer[2048 * 2];
    for (auto _ : state) {
        Quon_SpuMix(buffer, 2048);
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations() * 2048, benchmark::Counter::kIsRate);
    state.counters["x realtime"] =
        benchmark::Counter((double)state.iterations() * 2048 / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix24VoicesReverb);

BENCHMARK_MAIN();
