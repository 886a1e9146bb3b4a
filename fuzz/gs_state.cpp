// The double-buffer layer's block: whatever a load takes in, the next buffer swap and table
// clear run on it, and the state saves, loads and saves to the same bytes before and after.
#include "fuzz/fuzz_support.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/screen_layer.h"

static FuzzBytes g_start;

static void save(void *block)
{
    Quon_GsStateSave(block);
}

static bool load(const void *block)
{
    Quon_GsStateLoad(block);
    return true;
}

void FuzzSetUp(void)
{
    ResetGraph(0);
    g_start.resize(static_cast<size_t>(Quon_GsStateSize()));
    Quon_GsStateSave(g_start.data());
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(g_start);
    InitScreenBuffers(320, 240, 0, 0, 0);
    DefineScreenBuffers(0, 0, 0, 240);
    FuzzBytes block(g_start.size());
    for (int swaps = 0; swaps < 2; swaps++) {
        SwapScreenBuffers();
        Quon_GsStateSave(block.data());
        seeds.push_back(block);
    }
    InitScreenBuffers(512, 480, 4, 1, 1);
    Quon_GsStateSave(block.data());
    seeds.push_back(block);
    Quon_GsStateLoad(g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < g_start.size()) return 0;
    Quon_GsStateLoad(data);
    FuzzCheckSaveLoadSave(g_start.size(), save, load);
    SwapScreenBuffers();
    ApplyScreenOffset();
    FuzzCheckSaveLoadSave(g_start.size(), save, load);
    return 0;
}
