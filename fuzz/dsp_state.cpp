// The DSP chip's block: whatever a load takes in is brought into range, so the next samples run
// within the ROMs and the echo and filter lines, and the state saves, loads and saves to the
// same bytes before and after them.
#include "fuzz/fuzz_support.h"
#include "port/music/dsp.h"

static DspState g_dsp;
static FuzzBytes g_start(sizeof(DspState));
static uint8_t g_samples[0x10000];
static uint16_t g_rom[DSP_ROM_WORDS];

static void save(void *block)
{
    PortDspStateSave(&g_dsp, block);
}

static bool load(const void *block)
{
    return PortDspStateLoad(&g_dsp, block) == 0;
}

static void write_register(int reg, int value)
{
    PortDspWrite(&g_dsp, DSP_WRITE_DATA_HIGH, static_cast<uint8_t>(value >> 8));
    PortDspWrite(&g_dsp, DSP_WRITE_DATA_LOW, static_cast<uint8_t>(value));
    PortDspWrite(&g_dsp, DSP_WRITE_REGISTER, static_cast<uint8_t>(reg));
}

static void run(int samples)
{
    int16_t out[2];
    for (int i = 0; i < samples; i++) PortDspSample(&g_dsp, out);
}

void FuzzSetUp(void)
{
    for (uint32_t a = 0; a < sizeof g_samples; a++) g_samples[a] = static_cast<uint8_t>(a * 37 + (a >> 9));
    for (int i = 0; i < DSP_ROM_WORDS; i++) g_rom[i] = static_cast<uint16_t>(i * 0x9E37 >> 3);
    PortDspInit(&g_dsp, g_samples, sizeof g_samples, g_rom);
    run(4);
    PortDspStateSave(&g_dsp, g_start.data());
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    PortDspStateLoad(&g_dsp, g_start.data());
    seeds.push_back(g_start);
    // A few voices at different rates and volumes, then the echo.
    for (int c = 0; c < 4; c++) {
        write_register(8 * c + 1, 0x100 * c);
        write_register(8 * c + 2, 0x800 + 0x300 * c);
        write_register(8 * c + 5, 0x7FFF);
        write_register(8 * c + 6, 0x4000 - 0x800 * c);
    }
    FuzzBytes block(sizeof(DspState));
    for (int round = 0; round < 3; round++) {
        run(300);
        PortDspStateSave(&g_dsp, block.data());
        seeds.push_back(block);
    }
    PortDspStateLoad(&g_dsp, g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < sizeof(DspState)) return 0;
    PortDspStateLoad(&g_dsp, g_start.data());
    PortDspStateLoad(&g_dsp, data);
    FuzzCheckSaveLoadSave(sizeof(DspState), save, load);
    run(64);
    FuzzCheckSaveLoadSave(sizeof(DspState), save, load);
    return 0;
}
