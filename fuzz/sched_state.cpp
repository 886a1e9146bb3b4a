// The scheduler block: a load that is accepted leaves lists that one pass walks to the end,
// running only the program's own task functions on coroutines made for them, and a state that
// saves, loads and saves to the same bytes before and after that pass.
#include "fuzz/fuzz_support.h"
#include "port/coro.h"
#include "port/sched.h"

#include <cstdlib>

static CoroutineSnapshot *g_pool;
static FuzzBytes g_start(SCHED_STATE_SIZE);

static void yield_forever(uint64_t, uint64_t, uint64_t, uint64_t)
{
    for (;;) PortSchedYield();
}

static void sleep_then_exit(uint64_t passes, uint64_t, uint64_t, uint64_t)
{
    PortSchedSleep(static_cast<int32_t>(passes & 3));
    PortSchedExit();
}

static void return_at_once(uint64_t, uint64_t, uint64_t, uint64_t) {}

static void add_another(uint64_t task_class, uint64_t, uint64_t, uint64_t)
{
    PortSchedAdd(yield_forever, static_cast<int32_t>(task_class % 6), 0, 0, 0, 0);
    PortSchedYield();
}

static void reset_then_exit(uint64_t, uint64_t, uint64_t, uint64_t)
{
    PortSchedReset();
    PortSchedExit();
}

static void save(void *block)
{
    PortSchedStateSave(block);
}

static bool load(const void *block)
{
    return PortSchedStateLoad(block) == 0;
}

// Tasks of every class, some suspended on their coroutines, some not yet run.
static void fill(void)
{
    PortSchedAdd(yield_forever, 0, 0, 0, 0, 0);
    PortSchedAdd(sleep_then_exit, 0, 2, 0, 0, 0);
    PortSchedAdd(add_another, 1, 3, 0, 0, 0);
    PortSchedAdd(yield_forever, 2, 0, 0, 0, 0);
    PortSchedAdd(return_at_once, 3, 0, 0, 0, 0);
    PortSchedAdd(sleep_then_exit, 4, 1, 0, 0, 0);
    PortSchedRun();
    PortSchedAdd(yield_forever, 4, 0, 0, 0, 0);
    PortSchedAdd(reset_then_exit, 3, 0, 0, 0, 0);
}

void FuzzSetUp(void)
{
    g_pool = PortCoroSnapshotNew();
    if (!g_pool) abort();
    PortSchedReset();
    fill();
    PortSchedStateSave(g_start.data());
    PortCoroSnapshotCapture(g_pool, nullptr, nullptr);
}

// Every input starts from the same pool and lists.
static void start_over(void)
{
    PortCoroSnapshotRestore(g_pool);
    PortSchedStateLoad(g_start.data());
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    start_over();
    seeds.push_back(g_start);
    FuzzBytes block(SCHED_STATE_SIZE);
    for (int passes = 0; passes < 3; passes++) {
        PortSchedRun();
        PortSchedStateSave(block.data());
        seeds.push_back(block);
    }
    start_over();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < SCHED_STATE_SIZE) return 0;
    start_over();
    if (PortSchedStateLoad(data) == 0) {
        FuzzCheckSaveLoadSave(SCHED_STATE_SIZE, save, load);
        PortSchedRun();
        FuzzCheckSaveLoadSave(SCHED_STATE_SIZE, save, load);
    }
    return 0;
}
