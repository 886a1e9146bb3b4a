/*
 * Records each wrapped call in g_trace before it goes on to the real function, so a test can check
 * what was asked while the library still does its work. The recorded lists grow until TraceClear
 * empties them, and the query functions only read the writes.
 */
#include "tests/sound/sound_trace.h"

#include "quon/kernel/kernel.h"

SoundTrace g_trace;

extern "C" {
// The linker's wrap option sends calls for a symbol to __wrap_ plus its name and reaches the
// original through __real_; extern "C" keeps these already mangled names from being mangled again.
void __real__Z13Quon_SpuWritejt(uint32_t offset, uint16_t value);
int __real__Z16StartRootCounterjtj(uint32_t counter, uint16_t target, uint32_t mode);
QuonCallback __real__Z19SetInterruptHandleriPFvvE(int line, QuonCallback handler);

void __wrap__Z13Quon_SpuWritejt(uint32_t offset, uint16_t value)
{
    g_trace.writes.push_back({offset, value});
    __real__Z13Quon_SpuWritejt(offset, value);
}

int __wrap__Z16StartRootCounterjtj(uint32_t counter, uint16_t target, uint32_t mode)
{
    g_trace.counters.push_back({counter, target, mode});
    return __real__Z16StartRootCounterjtj(counter, target, mode);
}

QuonCallback __wrap__Z19SetInterruptHandleriPFvvE(int line, QuonCallback handler)
{
    g_trace.handlers.push_back({line, handler});
    // The caller gets nullptr as if no handler had been set before.
    if (line == IRQ_ROOT_COUNTER_2 && g_trace.keep_counter_handlers) return nullptr;
    return __real__Z19SetInterruptHandleriPFvvE(line, handler);
}
}

// Leaves keep_counter_handlers as the test set it.
void TraceClear(void)
{
    g_trace.writes.clear();
    g_trace.counters.clear();
    g_trace.handlers.clear();
}

std::vector<uint16_t> TraceWritesTo(uint32_t offset)
{
    std::vector<uint16_t> values;
    for (const RegisterWrite &w : g_trace.writes)
        if (w.offset == offset) values.push_back(w.value);
    return values;
}

int TraceFind(uint32_t offset, size_t from)
{
    for (size_t i = from; i < g_trace.writes.size(); i++)
        if (g_trace.writes[i].offset == offset) return (int)i;
    return -1;
}
