/*
 * Runs coroutines from a fixed pool in which record i owns stack i, with a separate record for the
 * main context. Creating one builds a first frame at the top of its stack, so that the first
 * switch to it comes out in the trampoline. A switch makes the new record current, moves the stack
 * bounds and changes stacks, and returns to its caller only when something switches back. Nothing
 * here is locked, so one thread must make all the calls.
 */
#include "port/coro.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/coro_switch.h"

#if SKV_SANITIZE
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

static CoroutineRecord g_pool[CORO_COUNT];
alignas(4096) static uint8_t g_stacks[CORO_COUNT][CORO_STACK_SIZE];
static CoroutineRecord g_main_record = {0, nullptr, nullptr, 1};
static CoroutineRecord *g_current = &g_main_record;
// The thread block's words of the main context, as PortCoroTibGet gives them.
static uint64_t g_main_bounds[CORO_TIB_WORDS];

CoroutineRecord *PortCoroMain(void)
{
    return &g_main_record;
}

CoroutineRecord *PortCoroCurrent(void)
{
    return g_current;
}

CoroutineRecord *PortCoroPoolRecord(int index)
{
    return index >= 0 && index < CORO_COUNT ? &g_pool[index] : nullptr;
}

int PortCoroIndex(const CoroutineRecord *record)
{
    // The subtraction is unsigned, so an address below the pool wraps to a huge offset and one
    // comparison rejects both sides; the remainder rejects pointers inside a record. With 32-byte
    // records, offset 96 is index 3 and offset 100 gives -1.
    uintptr_t offset = reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(g_pool);
    if (offset >= sizeof g_pool || offset % sizeof(CoroutineRecord)) return -1;
    return static_cast<int>(offset / sizeof(CoroutineRecord));
}

uint8_t *PortCoroStackStart(int index)
{
    return g_stacks[index];
}

void PortCoroStackReplaced(int index)
{
#if SKV_SANITIZE
    // Frames abandoned on this stack left their poison behind.
    __asan_unpoison_memory_region(g_stacks[index], CORO_STACK_SIZE);
#else
    (void)index;
#endif
}

static void put_word(uint8_t *frame, uint64_t offset, uint64_t value)
{
    memcpy(frame + offset, &value, sizeof value);
}

CoroutineRecord *PortCoroCreate(CoroutineEntry entry, void *argument)
{
    int index = 0;
    while (index < CORO_COUNT && g_pool[index].in_use) ++index;
    if (index == CORO_COUNT) {
        fputs("PortCoroCreate: coroutine pool exhausted\n", stderr);
        abort();
    }
    CoroutineRecord *record = &g_pool[index];
    record->in_use = 1;
    record->entry = entry;
    record->argument = argument;

    // The frame starts at offset 0x80000 - 0x110 = 0x7FEF0. A suspended frame takes 56 or 240 of
    // these 272 bytes, by platform, and the rest lies above it for the trampoline to start on.
    uint8_t *frame = g_stacks[index] + CORO_STACK_SIZE - CORO_FIRST_FRAME_SIZE;
    PortCoroStackReplaced(index);
    memset(frame, 0, CORO_FIRST_FRAME_SIZE);
    // The first switch unwinds this frame as if the coroutine had once been suspended: it returns
    // into the trampoline, with entry and argument in the registers saved at these offsets.
    put_word(frame, CORO_FRAME_RETURN, reinterpret_cast<uint64_t>(&PortCoroTrampoline));
    put_word(frame, CORO_FRAME_ENTRY, reinterpret_cast<uint64_t>(entry));
    put_word(frame, CORO_FRAME_ARGUMENT, reinterpret_cast<uint64_t>(argument));
    record->saved_sp = reinterpret_cast<uint64_t>(frame);
    return record;
}

void PortCoroFree(CoroutineRecord *record)
{
    if (!record || record == g_current || PortCoroIndex(record) < 0) return;
    *record = CoroutineRecord{};
}

void PortCoroEntryReturned(void)
{
    fputs("coroutine entry returned\n", stderr);
    abort();
}

static void point_stack_bounds_at(CoroutineRecord *record)
{
    int index = PortCoroIndex(record);
    if (index < 0) {
        PortCoroTibSet(g_main_bounds);
        return;
    }
    uint64_t start = reinterpret_cast<uint64_t>(g_stacks[index]);
    const uint64_t bounds[CORO_TIB_WORDS] = {start + CORO_STACK_SIZE, start, start, CORO_TIB_NO_FRAMES};
    PortCoroTibSet(bounds);
}

#if SKV_SANITIZE
// The sanitizer must know which stack runs; each context keeps its own fake stack.
static void *g_fake_stacks[CORO_COUNT + 1];
static const void *g_main_stack_bottom;
static size_t g_main_stack_size;
static CoroutineRecord *g_switched_from;

static void **fake_stack_of(CoroutineRecord *record)
{
    int index = PortCoroIndex(record);
    return &g_fake_stacks[index < 0 ? CORO_COUNT : index];
}

static void fiber_leave(CoroutineRecord *outgoing, CoroutineRecord *incoming)
{
    int index = PortCoroIndex(incoming);
    g_switched_from = outgoing;
    if (index < 0)
        __sanitizer_start_switch_fiber(fake_stack_of(outgoing), g_main_stack_bottom, g_main_stack_size);
    else
        __sanitizer_start_switch_fiber(fake_stack_of(outgoing), g_stacks[index], CORO_STACK_SIZE);
}

static void fiber_arrive(void *fake_stack)
{
    const void *bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
    // The first switch of a run leaves the main stack, so its bounds are learned here before any
    // switch back needs them.
    if (g_switched_from == &g_main_record) {
        g_main_stack_bottom = bottom;
        g_main_stack_size = size;
    }
}

extern "C" void PortCoroFiberStarted(void)
{
    fiber_arrive(nullptr);
}
#endif

void PortCoroSwitch(CoroutineRecord *record)
{
    if (record == g_current) return;
    CoroutineRecord *outgoing = g_current;
    // Set before the stacks change, because the incoming code runs next and must find itself
    // current.
    g_current = record;
    // Taken at each leaving: the main stack's limit moves down as the stack grows.
    if (outgoing == &g_main_record) PortCoroTibGet(g_main_bounds);
    point_stack_bounds_at(record);
#if SKV_SANITIZE
    fiber_leave(outgoing, record);
    PortCoroStackSwitch(outgoing, record->saved_sp);
    fiber_arrive(*fake_stack_of(outgoing));
#else
    PortCoroStackSwitch(outgoing, record->saved_sp);
#endif
}
