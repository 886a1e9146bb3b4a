// Samples per second with every voice, the echo and the filters busy.
// "realtime" is emulated seconds per second at 24038.46 samples a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "port/music/dsp.h"

namespace {

constexpr uint32_t kSampleRomSize = 0x400000;
constexpr int kSamplesPerBlank = 402;

std::vector<uint8_t> g_samples(kSampleRomSize);
std::vector<uint16_t> g_rom(DSP_ROM_WORDS);
DspState g_dsp;

void Write(int reg, int value)
{
    PortDspWrite(&g_dsp, DSP_WRITE_DATA_HIGH, static_cast<uint8_t>(value >> 8));
    PortDspWrite(&g_dsp, DSP_WRITE_DATA_LOW, static_cast<uint8_t>(value));
    PortDspWrite(&g_dsp, DSP_WRITE_REGISTER, static_cast<uint8_t>(reg));
}

void StartAdpcm()
{
    for (int a = 0; a < DSP_ADPCM_VOICES; ++a) Write(0xD6 + a, 1);
}

void SetUp(int mode)
{
    std::minstd_rand rng(7);
    for (auto &b : g_samples) b = static_cast<uint8_t>(rng() >> 8);
    // Small made-up gains and taps, so the mix stays mostly below the clamp.
    for (auto &w : g_rom) w = static_cast<uint16_t>(static_cast<int>(rng() % 0x800) - 0x400);
    PortDspInit(&g_dsp, g_samples.data(), kSampleRomSize, g_rom.data());
    int16_t out[2];
    PortDspSample(&g_dsp, out);
    if (mode == 2) Write(0xE3, DSP_STATE_INIT_2);
    while (g_dsp.state != DSP_STATE_NORMAL_1 && g_dsp.state != DSP_STATE_NORMAL_2) PortDspSample(&g_dsp, out);
    for (int c = 0; c < DSP_PCM_VOICES; ++c) {
        Write(8 * ((c + 15) % 16), c);
        Write(8 * c + 1, 0x1000 * c);
        Write(8 * c + 2, 0x0400 + 0x0123 * c);
        Write(8 * c + 4, 0x0800);
        Write(8 * c + 5, 0x1000 * c + 0x0C00);
        Write(8 * c + 6, 0x1000 + 0x100 * c);
        Write(0x80 + c, 0x100 + 8 * c);
        Write(0xBA + c, 0x0200);
    }
    for (int a = 0; a < DSP_ADPCM_VOICES; ++a) {
        Write(0xCA + 4 * a, 0);
        Write(0xCB + 4 * a, 0xFFFF);
        Write(0xCC + 4 * a, 16 + a);
        Write(0xCD + 4 * a, 0x3000);
        Write(0x90 + a, 0x110 + a);
    }
    Write(0x93, 0x3000);
    StartAdpcm();
}

void BM_DspSample(benchmark::State &state)
{
    SetUp(static_cast<int>(state.range(0)));
    int16_t out[2];
    int64_t samples = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSamplesPerBlank; ++i) {
            PortDspSample(&g_dsp, out);
            benchmark::DoNotOptimize(out);
        }
        samples += kSamplesPerBlank;
        // Each ADPCM voice runs out after 0x10000 bytes; start them again now and then.
        if (samples % (kSamplesPerBlank * 600) == 0) StartAdpcm();
    }
    state.SetItemsProcessed(samples);
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(samples) / 24038.46, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_DspSample)->Arg(1)->Arg(2);
BENCHMARK_MAIN();
