#pragma once
// Coroutines on the main thread: a static pool of records and 512 KB stacks,
// switched by the port's own stack switch, and snapshots of their live stacks.
#include <cstdint>

struct SDL_IOStream;

constexpr int CORO_COUNT = 68;
constexpr uint64_t CORO_STACK_SIZE = 0x80000u;
constexpr uint64_t CORO_FIRST_FRAME_SIZE = 0x110u;
constexpr uint64_t CORO_SNAPSHOT_DATA_SIZE = CORO_COUNT * CORO_STACK_SIZE;
constexpr int CORO_SNAPSHOT_ENTRY_SIZE = 40;
constexpr int CORO_SNAPSHOT_HEADER_SIZE = CORO_COUNT * CORO_SNAPSHOT_ENTRY_SIZE;

typedef void (*CoroutineEntry)(void *argument);

struct CoroutineRecord {
    uint64_t saved_sp;
    CoroutineEntry entry;
    void *argument;
    int32_t in_use;
};
static_assert(sizeof(CoroutineRecord) == 32, "coroutine record layout");

// One header entry as it is stored in a snapshot file (little-endian).
struct CoroutineSnapshotEntry {
    uint64_t saved_sp;
    uint64_t entry;
    uint64_t argument;
    int32_t in_use;
    uint32_t zero;
    uint64_t live_length;
};
static_assert(sizeof(CoroutineSnapshotEntry) == CORO_SNAPSHOT_ENTRY_SIZE, "snapshot entry layout");

struct CoroutineSnapshot {
    CoroutineSnapshotEntry header[CORO_COUNT];
    uint8_t *data;
    uint64_t data_length;
};

CoroutineRecord *PortCoroCreate(CoroutineEntry entry, void *argument);
void PortCoroSwitch(CoroutineRecord *record);
CoroutineRecord *PortCoroCurrent(void);
void PortCoroFree(CoroutineRecord *record);
// Reached from the trampoline when an entry returns.
extern "C" [[noreturn]] void PortCoroEntryReturned(void);

// The pool's layout, for the snapshot and for checks of pointers read from state blocks.
CoroutineRecord *PortCoroMain(void);
CoroutineRecord *PortCoroPoolRecord(int index);
int PortCoroIndex(const CoroutineRecord *record);
uint8_t *PortCoroStackStart(int index);
// Sanitizer bookkeeping for a stack whose bytes were replaced behind the running code's back.
void PortCoroStackReplaced(int index);

CoroutineSnapshot *PortCoroSnapshotNew(void);
void PortCoroSnapshotFree(CoroutineSnapshot *snapshot);
int PortCoroSnapshotCapture(CoroutineSnapshot *snapshot, uint64_t *data_length, int *used_count);
// 0 when a restore would take the snapshot: its records consistent and every used one's
// saved stack pointer at the start of its live bytes in its own stack.
int PortCoroSnapshotCheck(const CoroutineSnapshot *snapshot);
int PortCoroSnapshotRestore(CoroutineSnapshot *snapshot);
// Pool record `index` (0 to CORO_COUNT - 1) as a restore of the snapshot would leave it, or
// as it is now for a null snapshot: owners judge their blocks against it before a restore.
CoroutineRecord PortCoroRecordAfter(const CoroutineSnapshot *snapshot, int index);
int PortCoroSnapshotWrite(const CoroutineSnapshot *snapshot, SDL_IOStream *stream);
int PortCoroSnapshotRead(CoroutineSnapshot *snapshot, SDL_IOStream *stream);
uint64_t PortCoroStackHash(void);
void PortCoroSnapshotRebase(CoroutineSnapshot *snapshot, uint64_t start, uint64_t end, int64_t delta);
