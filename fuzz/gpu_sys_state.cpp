// The graphics library's block: a load that is accepted leaves a library whose next frame
// (an ordering table drawn, its environment put back, a sync) ends, and a state that saves,
// loads and saves to the same bytes.
#include "fuzz/fuzz_support.h"
#include "quon/libgpu/libgpu.h"

static FuzzBytes g_start(GPU_SYS_STATE_SIZE);
static OrderingTableEntry g_table[8];
static int g_syncs;

static void count_sync(void)
{
    g_syncs++;
}

static void save(void *block)
{
    Quon_GpuSysStateSave(block);
}

static bool load(const void *block)
{
    return Quon_GpuSysStateLoad(block) == 1;
}

void FuzzSetUp(void)
{
    ResetGraph(0);
    DrawSyncCallback(count_sync);
    DrawSyncCallback(nullptr);
    Quon_GpuSysStateSave(g_start.data());
}

static void next_frame(void)
{
    ClearOTagR(g_table, 8);
    DrawOTag(g_table + 7);
    DrawEnvironment env;
    PutDrawEnv(ReadDrawEnvironment(&env));
    DisplayEnvironment disp;
    PutDispEnv(ReadDisplayEnvironment(&disp));
    DrawSync(0);
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    Quon_GpuSysStateLoad(g_start.data());
    seeds.push_back(g_start);
    DrawEnvironment env = {};
    env.clip = {0, 0, 320, 240};
    env.dtd = 1;
    PutDrawEnv(&env);
    DisplayEnvironment disp = {};
    disp.disp = {0, 240, 320, 240};
    PutDispEnv(&disp);
    DrawSyncCallback(count_sync);
    SetGraphDebug(1);
    FuzzBytes block(GPU_SYS_STATE_SIZE);
    Quon_GpuSysStateSave(block.data());
    seeds.push_back(block);
    SetGraphDebug(0);
    Quon_GpuSysStateLoad(g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < GPU_SYS_STATE_SIZE) return 0;
    Quon_GpuSysStateLoad(g_start.data());
    if (Quon_GpuSysStateLoad(data) == 1) {
        FuzzCheckSaveLoadSave(GPU_SYS_STATE_SIZE, save, load);
        next_frame();
        FuzzCheckSaveLoadSave(GPU_SYS_STATE_SIZE, save, load);
    }
    return 0;
}
