#pragma once
// What the library asks of the processor and the kernel, recorded through link-time
// wrappers around Quon_SpuWrite, StartRootCounter and SetInterruptHandler.
#include <cstddef>
#include <cstdint>
#include <vector>

struct RegisterWrite {
    uint32_t offset;
    uint16_t value;
    bool operator==(const RegisterWrite &) const = default;
};

struct CounterStart {
    uint32_t counter;
    uint16_t target;
    uint32_t mode;
    bool operator==(const CounterStart &) const = default;
};

struct HandlerSet {
    int line;
    void (*handler)(void);
    bool operator==(const HandlerSet &) const = default;
};

struct SoundTrace {
    std::vector<RegisterWrite> writes;
    std::vector<CounterStart> counters;
    std::vector<HandlerSet> handlers;
    // Handlers for root counter 2 are recorded only, so no timer thread starts.
    bool keep_counter_handlers = true;
};

extern SoundTrace g_trace;

void TraceClear(void);
// The writes to one register, in order.
std::vector<uint16_t> TraceWritesTo(uint32_t offset);
// Index of the first write to offset at or after from, or -1.
int TraceFind(uint32_t offset, size_t from = 0);
