#include "port/thread.h"

#include <cstdio>
#include <cstring>

#include "quon/known_entries.h"
#include "quon/log/log.h"

struct GameThreadSlot {
    CoroutineRecord *coroutine;
    int32_t in_use;
    GameThreadEntry entry;
};

static GameThreadSlot g_slots[THREAD_SLOT_COUNT];
static int32_t g_current_slot;
// Every body ever opened or declared: a restored slot runs only one of these.
static KnownEntries<GameThreadEntry> g_known_entries;

enum { SLOT_BYTES = 24, SLOT_IN_USE = 8, SLOT_ENTRY = 16, STATE_CURRENT = 96 };

static bool handle_valid(uint32_t handle)
{
    return handle >= THREAD_HANDLE_MAIN && (handle & 0xffff) < THREAD_SLOT_COUNT;
}

// Slot 0 is whichever context first used the thread calls.
static void claim_main_slot(void)
{
    if (g_slots[0].in_use) return;
    g_slots[0].coroutine = PortCoroCurrent();
    g_slots[0].in_use = 1;
}

int PortThreadKnowEntry(GameThreadEntry entry)
{
    if (KnownEntryAdd(g_known_entries, entry)) return 1;
    if (entry)
        QUON_LOGW("thread body %016llx will not survive a restore: too many thread bodies",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(entry)));
    return 0;
}

uint32_t OpenTh(GameThreadEntry entry, uint64_t stack_pointer, uint64_t global_pointer)
{
    // The thread runs on its coroutine's stack; the console's stack and global pointers mean nothing here.
    (void)stack_pointer;
    (void)global_pointer;
    claim_main_slot();
    int k = 1;
    while (k < THREAD_SLOT_COUNT && (g_slots[k].in_use || k == g_current_slot)) ++k;
    if (k == THREAD_SLOT_COUNT) {
        fputs("OpenTh: no free thread\n", stderr);
        return THREAD_OPEN_FAILED;
    }
    GameThreadSlot &slot = g_slots[k];
    PortCoroFree(slot.coroutine);
    PortThreadKnowEntry(entry);
    slot.entry = entry;
    slot.coroutine = PortCoroCreate(PortThreadEntry, reinterpret_cast<void *>(static_cast<intptr_t>(k)));
    slot.in_use = 1;
    return THREAD_HANDLE_MAIN + static_cast<uint32_t>(k);
}

int ChangeTh(uint32_t handle)
{
    claim_main_slot();
    // A closed slot that still holds its coroutine can be switched to.
    if (handle_valid(handle) && g_slots[handle & 0xffff].coroutine) {
        int k = static_cast<int>(handle & 0xffff);
        if (k != g_current_slot) {
            g_current_slot = k;
            PortCoroSwitch(g_slots[k].coroutine);
        }
        return 1;
    }
    fprintf(stderr, "ChangeTh: bad thread %08lx\n", static_cast<unsigned long>(handle));
    return 0;
}

void PortThreadClose(uint32_t handle)
{
    uint32_t k = handle & 0xffff;
    if (handle >= THREAD_HANDLE_MAIN && k >= 1 && k < THREAD_SLOT_COUNT) g_slots[k].in_use = 0;
}

void PortThreadEntry(void *slot)
{
    int k = static_cast<int>(reinterpret_cast<intptr_t>(slot));
    g_slots[k].entry();
    g_slots[k].in_use = 0;
    ChangeTh(THREAD_HANDLE_MAIN);
    // The body is over: nothing may resume this context.
    PortCoroEntryReturned();
}

int PortThreadStateSize(void)
{
    return THREAD_STATE_SIZE;
}

static void put_u64(uint8_t *at, uint64_t value)
{
    memcpy(at, &value, 8);
}

static uint64_t get_u64(const uint8_t *at)
{
    uint64_t value;
    memcpy(&value, at, 8);
    return value;
}

static int32_t get_i32(const uint8_t *at)
{
    int32_t value;
    memcpy(&value, at, 4);
    return value;
}

void PortThreadStateSave(void *block)
{
    uint8_t *b = static_cast<uint8_t *>(block);
    memset(b, 0, THREAD_STATE_SIZE);
    for (int k = 0; k < THREAD_SLOT_COUNT; ++k) {
        uint8_t *at = b + k * SLOT_BYTES;
        put_u64(at, reinterpret_cast<uint64_t>(g_slots[k].coroutine));
        memcpy(at + SLOT_IN_USE, &g_slots[k].in_use, 4);
        put_u64(at + SLOT_ENTRY, reinterpret_cast<uint64_t>(g_slots[k].entry));
    }
    memcpy(b + STATE_CURRENT, &g_current_slot, 4);
}

// Slot 0 runs on the main context or the pool record that first used the thread calls; an
// opened slot's coroutine was made for that very slot. The pool is judged as `after` leaves it.
static bool switchable(const CoroutineRecord *coroutine, int k, const CoroutineSnapshot *after)
{
    if (coroutine == PortCoroMain()) return k == 0;
    int index = PortCoroIndex(coroutine);
    if (index < 0) return false;
    const CoroutineRecord pool = PortCoroRecordAfter(after, index);
    if (!pool.in_use) return false;
    // Slot 0 is claimed before any thread exists, so it never runs on a thread's coroutine.
    if (k == 0) return pool.entry != PortThreadEntry;
    return pool.entry == PortThreadEntry && pool.argument == reinterpret_cast<void *>(intptr_t{k});
}

static const char *slot_fault(const GameThreadSlot &slot, int k, const CoroutineSnapshot *after)
{
    if (slot.in_use != 0 && slot.in_use != 1) return "an in-use flag other than 0 or 1";
    if (slot.entry && !KnownEntryHas(g_known_entries, slot.entry)) return "a body the program never opened";
    if (!slot.coroutine) return slot.in_use ? "no coroutine for a thread in use" : nullptr;
    if (!switchable(slot.coroutine, k, after)) return "a coroutine not made for it";
    return k == 0 || slot.entry ? nullptr : "a coroutine without a body";
}

// The block's slots and current slot, or -1 with a message when a load must refuse it.
static int read_block(const void *block, GameThreadSlot slots[THREAD_SLOT_COUNT], int32_t *current,
                      const CoroutineSnapshot *after)
{
    const uint8_t *b = static_cast<const uint8_t *>(block);
    for (int k = 0; k < THREAD_SLOT_COUNT; ++k) {
        const uint8_t *at = b + k * SLOT_BYTES;
        slots[k].coroutine = reinterpret_cast<CoroutineRecord *>(get_u64(at));
        slots[k].in_use = get_i32(at + SLOT_IN_USE);
        slots[k].entry = reinterpret_cast<GameThreadEntry>(get_u64(at + SLOT_ENTRY));
        if (const char *fault = slot_fault(slots[k], k, after)) {
            QUON_LOGE("thread block refused: slot %d holds %s", k, fault);
            return -1;
        }
    }
    *current = get_i32(b + STATE_CURRENT);
    if (*current < 0 || *current >= THREAD_SLOT_COUNT || (*current != 0 && !slots[*current].coroutine)) {
        QUON_LOGE("thread block refused: current slot %d", *current);
        return -1;
    }
    return 0;
}

int PortThreadStateCheck(const void *block, const CoroutineSnapshot *after)
{
    GameThreadSlot slots[THREAD_SLOT_COUNT];
    int32_t current;
    return read_block(block, slots, &current, after);
}

int PortThreadStateLoad(const void *block)
{
    GameThreadSlot slots[THREAD_SLOT_COUNT];
    int32_t current;
    if (read_block(block, slots, &current, nullptr) != 0) return -1;
    memcpy(g_slots, slots, sizeof slots);
    g_current_slot = current;
    return 0;
}
