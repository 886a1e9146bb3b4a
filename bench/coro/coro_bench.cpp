#include "port/coro.h"
#include "port/sched.h"

#include <benchmark/benchmark.h>

static void ping(void *)
{
    for (;;) PortCoroSwitch(PortCoroMain());
}

// One iteration is two switches: into the coroutine and back.
static void BM_SwitchRoundTrip(benchmark::State &state)
{
    CoroutineRecord *c = PortCoroCreate(ping, nullptr);
    for (auto _ : state) PortCoroSwitch(c);
    PortCoroFree(c);
    state.counters["switches_per_second"] =
        benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SwitchRoundTrip);

static void yield_forever(uint64_t, uint64_t, uint64_t, uint64_t)
{
    for (;;) PortSchedYield();
}

// A scheduler pass over tasks that all yield: each task costs two switches per pass.
static void BM_SchedPass(benchmark::State &state)
{
    PortSchedReset();
    const int tasks = static_cast<int>(state.range(0));
    for (int i = 0; i < tasks; ++i) PortSchedAdd(yield_forever, 0, 0, 0, 0, 0);
    for (auto _ : state) PortSchedRun();
    PortSchedReset();
    state.counters["switches_per_second"] =
        benchmark::Counter(2.0 * tasks * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SchedPass)->Arg(1)->Arg(30);

BENCHMARK_MAIN();
