// The thread block: a load that is accepted leaves slots that switch only to the program's own
// bodies on coroutines made for them, and a state that saves, loads and saves to the same bytes
// before and after a round of switches.
#include "fuzz/fuzz_support.h"
#include "port/coro.h"
#include "port/thread.h"

#include <cstdlib>

static CoroutineSnapshot *g_pool;
static FuzzBytes g_start(THREAD_STATE_SIZE);

static void switch_back_forever(void)
{
    for (;;) ChangeTh(THREAD_HANDLE_MAIN);
}

// Closes its own slot and waits, as the game's threads end (a body that returned is never
// switched to again, which no block can show).
static void close_and_wait(void)
{
    ChangeTh(THREAD_HANDLE_MAIN);
    PortThreadClose(0xff000002);
    switch_back_forever();
}

static void save(void *block)
{
    PortThreadStateSave(block);
}

static bool load(const void *block)
{
    return PortThreadStateLoad(block) == 0;
}

void FuzzSetUp(void)
{
    g_pool = PortCoroSnapshotNew();
    if (!g_pool) abort();
    OpenTh(switch_back_forever, 0, 0);
    OpenTh(close_and_wait, 0, 0);
    OpenTh(switch_back_forever, 0, 0);
    ChangeTh(0xff000001);
    PortThreadStateSave(g_start.data());
    PortCoroSnapshotCapture(g_pool, nullptr, nullptr);
}

static void start_over(void)
{
    PortCoroSnapshotRestore(g_pool);
    PortThreadStateLoad(g_start.data());
}

// Switches to every slot that has a coroutine, from the main context, as the game's frame does.
static void round_of_switches(void)
{
    for (uint32_t k = 1; k < THREAD_SLOT_COUNT; k++) ChangeTh(THREAD_HANDLE_MAIN + k);
    ChangeTh(THREAD_HANDLE_MAIN);
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    start_over();
    seeds.push_back(g_start);
    FuzzBytes block(THREAD_STATE_SIZE);
    for (int round = 0; round < 2; round++) {
        round_of_switches();
        PortThreadStateSave(block.data());
        seeds.push_back(block);
    }
    start_over();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < THREAD_STATE_SIZE) return 0;
    start_over();
    if (PortThreadStateLoad(data) == 0) {
        FuzzCheckSaveLoadSave(THREAD_STATE_SIZE, save, load);
        round_of_switches();
        FuzzCheckSaveLoadSave(THREAD_STATE_SIZE, save, load);
    }
    return 0;
}
