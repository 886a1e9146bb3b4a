// The sound processor's block (without sound RAM): whatever a load takes in, one mixer call
// runs within sound RAM and the state saves, loads and saves to the same bytes before and after.
#include "fuzz/fuzz_support.h"
#include "quon/spu/spu.h"

static size_t g_size;
static FuzzBytes g_start;

static void save(void *block)
{
    Quon_SpuStateSave(block, 0);
}

static bool load(const void *block)
{
    Quon_SpuStateLoad(block, 0);
    return true;
}

// Voice v's registers: pitch, start address, envelope, then key on.
static void play_voices(void)
{
    for (uint32_t v = 0; v < 24; v += 5) {
        uint32_t base = v * 16;
        Quon_SpuWrite(base + 0x0, 0x3FFF);
        Quon_SpuWrite(base + 0x2, 0x3FFF);
        Quon_SpuWrite(base + 0x4, static_cast<uint16_t>(0x1000 + 0x800 * v));
        Quon_SpuWrite(base + 0x6, static_cast<uint16_t>(0x200 + v * 0x40));
        Quon_SpuWrite(base + 0x8, 0x80FF);
        Quon_SpuWrite(base + 0xA, 0x1FC0);
    }
    Quon_SpuWrite(0x188, 0xFFFF);
    Quon_SpuWrite(0x18A, 0x00FF);
}

void FuzzSetUp(void)
{
    Quon_SpuInit();
    g_size = Quon_SpuStateSize(0);
    g_start.resize(g_size);
    // Sound RAM holds made-up ADPCM blocks whose flags loop, end and repeat.
    uint8_t block[16];
    for (uint32_t address = 0x1000; address < 0x40000; address += 16) {
        for (int i = 0; i < 16; i++) block[i] = static_cast<uint8_t>(address * 7 + i * 13);
        block[1] = static_cast<uint8_t>((address >> 4) % 7);
        Quon_SpuRamWrite(address, block, sizeof block);
    }
    Quon_SpuStateSave(g_start.data(), 0);
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    Quon_SpuStateLoad(g_start.data(), 0);
    seeds.push_back(g_start);
    play_voices();
    int16_t out[2 * 256];
    FuzzBytes block(g_size);
    for (int round = 0; round < 3; round++) {
        Quon_SpuMix(out, 256);
        Quon_SpuStateSave(block.data(), 0);
        seeds.push_back(block);
    }
    Quon_SpuWrite(0x1AA, 0xC080); // reverb on
    Quon_SpuMix(out, 256);
    Quon_SpuStateSave(block.data(), 0);
    seeds.push_back(block);
    Quon_SpuStateLoad(g_start.data(), 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < g_size) return 0;
    Quon_SpuStateLoad(data, 0);
    int16_t out[2 * 128];
    FuzzCheckSaveLoadSave(g_size, save, load);
    Quon_SpuMix(out, 128);
    FuzzCheckSaveLoadSave(g_size, save, load);
    return 0;
}
