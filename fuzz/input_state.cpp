// The input block: whatever a load takes in, the replay position stays inside this run's steps
// through the next polls, and the state saves, loads and saves to the same bytes around them.
#include "fuzz/fuzz_support.h"
#include "port/input.h"

#include <cstdlib>
#include <cstring>

static FuzzBytes g_start(INPUT_STATE_SIZE);

static void save(void *block)
{
    PortInputStateSave(block);
}

static bool load(const void *block)
{
    PortInputStateLoad(block);
    return true;
}

static const char k_replay[] = "10 a\n+5 start coin\n40 p2.b\n+1000\n";

void FuzzSetUp(void)
{
    const char *path = FuzzTempPath("replay.txt");
    if (!FuzzWriteFile(path, reinterpret_cast<const uint8_t *>(k_replay), strlen(k_replay)) ||
        PortInputReadReplay(path) != 0)
        abort();
    PortInputStateSave(g_start.data());
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(g_start);
    FuzzBytes block(INPUT_STATE_SIZE);
    for (int polls = 0; polls < 3; polls++) {
        for (int i = 0; i < 12; i++) PortInputPoll();
        PortInputStateSave(block.data());
        seeds.push_back(block);
    }
    PortInputStateLoad(g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < INPUT_STATE_SIZE) return 0;
    PortInputStateLoad(data);
    FuzzCheckSaveLoadSave(INPUT_STATE_SIZE, save, load);
    for (int i = 0; i < 3; i++) PortInputPoll();
    FuzzBytes block(INPUT_STATE_SIZE);
    PortInputStateSave(block.data());
    int32_t position;
    memcpy(&position, block.data() + 4, 4);
    FUZZ_CHECK(position >= 0 && position <= PortInputReplaySteps());
    FuzzCheckSaveLoadSave(INPUT_STATE_SIZE, save, load);
    return 0;
}
