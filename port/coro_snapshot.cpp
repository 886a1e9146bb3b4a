/*
 * Copies the pool's records and the live part of each used stack into one buffer, and puts them
 * back, writes them to a stream or reads them from one. Live bytes are packed in index order
 * without gaps, so only the lengths in the header tell where each stack's share begins. Capture
 * and restore need the main context to be current, as every pool stack is then suspended. Stacks
 * hold raw addresses, so a snapshot whose addresses have moved must be rebased after the read and
 * before the check or restore.
 */
#include <SDL3/SDL_iostream.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "port/coro.h"
#include "port/coro_switch.h"
#include "quon/log/log.h"

// The header is written as it lies in memory.
static_assert(std::endian::native == std::endian::little, "snapshot files are little-endian");
static_assert(sizeof(CoroutineSnapshot::header) == CORO_SNAPSHOT_HEADER_SIZE, "snapshot header size");

static constexpr uint64_t k_fnv_basis = 0xcbf29ce484222325ull;
static constexpr uint64_t k_fnv_prime = 0x100000001b3ull;

static uint64_t stack_top(int index)
{
    return reinterpret_cast<uint64_t>(PortCoroStackStart(index)) + CORO_STACK_SIZE;
}

// A saved stack pointer outside its stack means a corrupt record: all of the stack counts as live.
static uint64_t live_length(int index)
{
    uint64_t sp = PortCoroPoolRecord(index)->saved_sp;
    uint64_t start = reinterpret_cast<uint64_t>(PortCoroStackStart(index));
    // Stacks grow down, so what lies between the saved pointer and the top is live: a coroutine
    // created but not yet run, 0x110 below its top, has 272 live bytes.
    return sp >= start && sp <= stack_top(index) ? stack_top(index) - sp : CORO_STACK_SIZE;
}

static const uint8_t *live_start(int index, uint64_t length)
{
    return PortCoroStackStart(index) + (CORO_STACK_SIZE - length);
}

// Suspended frames carry the sanitizer's poisoned red zones; read them unchecked.
__attribute__((no_sanitize_address)) static void copy_from_stack(uint8_t *out, const uint8_t *in, uint64_t n)
{
#if SKV_SANITIZE
    // Reading through volatile keeps the compiler from turning the loop into a memcpy call, which
    // the sanitizer would check after all.
    const volatile uint8_t *from = in;
    for (uint64_t i = 0; i < n; ++i) out[i] = from[i];
#else
    memcpy(out, in, n);
#endif
}

CoroutineSnapshot *PortCoroSnapshotNew(void)
{
    CoroutineSnapshot *snapshot = static_cast<CoroutineSnapshot *>(calloc(1, sizeof(CoroutineSnapshot)));
    if (!snapshot) return nullptr;
    // Room for the worst case, 68 full stacks of 512 KB or 34 MB, so a capture needs no bounds
    // check as it packs. The zeroed header and length already describe an empty pool, which passes
    // the check.
    snapshot->data = static_cast<uint8_t *>(malloc(CORO_SNAPSHOT_DATA_SIZE));
    if (!snapshot->data) {
        free(snapshot);
        return nullptr;
    }
    return snapshot;
}

void PortCoroSnapshotFree(CoroutineSnapshot *snapshot)
{
    if (!snapshot) return;
    free(snapshot->data);
    free(snapshot);
}

int PortCoroSnapshotCapture(CoroutineSnapshot *snapshot, uint64_t *data_length, int *used_count)
{
    if (!snapshot || PortCoroCurrent() != PortCoroMain()) return -1;
    uint64_t length = 0;
    int used = 0;
    for (int i = 0; i < CORO_COUNT; ++i) {
        const CoroutineRecord *record = PortCoroPoolRecord(i);
        CoroutineSnapshotEntry &entry = snapshot->header[i];
        entry = CoroutineSnapshotEntry{};
        entry.saved_sp = record->saved_sp;
        entry.entry = reinterpret_cast<uint64_t>(record->entry);
        entry.argument = reinterpret_cast<uint64_t>(record->argument);
        entry.in_use = record->in_use;
        // An unused record keeps live length 0 and takes no data. The check also wants its other
        // fields zero, which holds because PortCoroFree clears the whole record.
        if (!record->in_use) continue;
        ++used;
        entry.live_length = live_length(i);
        copy_from_stack(snapshot->data + length, live_start(i, entry.live_length), entry.live_length);
        length += entry.live_length;
    }
    snapshot->data_length = length;
    if (data_length) *data_length = length;
    if (used_count) *used_count = used;
    return 0;
}

// Checks that need no stack addresses, so they hold before a rebase too.
static bool entries_are_sound(const CoroutineSnapshotEntry *header, uint64_t data_length)
{
    // Each length is bounded before it is added, so the sum stays within 68 stacks and cannot
    // overflow.
    uint64_t sum = 0;
    for (int i = 0; i < CORO_COUNT; ++i) {
        const CoroutineSnapshotEntry &e = header[i];
        if (e.live_length > CORO_STACK_SIZE) {
            QUON_LOGE("coroutine %d: live length %llu is above the stack size", i,
                      static_cast<unsigned long long>(e.live_length));
            return false;
        }
        if (e.in_use != 0 && e.in_use != 1) {
            QUON_LOGE("coroutine %d: in-use flag %d", i, e.in_use);
            return false;
        }
        // A capture always writes the pad as zero: anything else would not write back as read.
        if (e.zero) {
            QUON_LOGE("coroutine %d: pad word %08x is not zero", i, e.zero);
            return false;
        }
        if (!e.in_use && (e.saved_sp || e.entry || e.argument || e.live_length)) {
            QUON_LOGE("coroutine %d: unused but not empty", i);
            return false;
        }
        // The switch will pop a whole frame from these bytes, so fewer would run past the top of
        // the stack. Multiples of 8 also keep each stack's words on 8-byte offsets in the packed
        // data, where the rebase looks for them.
        if (e.in_use && (e.live_length < CORO_FRAME_SIZE || e.live_length % 8)) {
            QUON_LOGE("coroutine %d: live length %llu cannot hold a suspended frame", i,
                      static_cast<unsigned long long>(e.live_length));
            return false;
        }
        sum += e.live_length;
    }
    if (sum != data_length) {
        QUON_LOGE("live lengths add up to %llu, not to the data length %llu", static_cast<unsigned long long>(sum),
                  static_cast<unsigned long long>(data_length));
        return false;
    }
    return true;
}

// Every resumed context starts from its saved stack pointer: it must be the start of the
// live bytes that the restore puts at the top of that record's own stack.
static bool stack_pointers_fit(const CoroutineSnapshotEntry *header)
{
    for (int i = 0; i < CORO_COUNT; ++i) {
        const CoroutineSnapshotEntry &e = header[i];
        // With a stack top of 0x580000 and 272 live bytes, only 0x57FEF0 is accepted.
        if (e.in_use && e.saved_sp != stack_top(i) - e.live_length) {
            QUON_LOGE("coroutine %d: saved stack pointer %016llx is not the start of its live stack", i,
                      static_cast<unsigned long long>(e.saved_sp));
            return false;
        }
    }
    return true;
}

int PortCoroSnapshotCheck(const CoroutineSnapshot *snapshot)
{
    if (!snapshot) return -1;
    return entries_are_sound(snapshot->header, snapshot->data_length) && stack_pointers_fit(snapshot->header) ? 0 : -1;
}

int PortCoroSnapshotRestore(CoroutineSnapshot *snapshot)
{
    if (!snapshot || PortCoroCurrent() != PortCoroMain()) return -1;
    // The whole snapshot is judged before the first record changes, so a refusal never leaves the
    // pool half restored.
    if (PortCoroSnapshotCheck(snapshot) != 0) {
        QUON_LOGE("coroutine snapshot refused; the coroutines are left as they were");
        return -1;
    }
    uint64_t offset = 0;
    for (int i = 0; i < CORO_COUNT; ++i) {
        const CoroutineSnapshotEntry &e = snapshot->header[i];
        CoroutineRecord *record = PortCoroPoolRecord(i);
        record->saved_sp = e.saved_sp;
        record->entry = reinterpret_cast<CoroutineEntry>(e.entry);
        record->argument = reinterpret_cast<void *>(e.argument);
        record->in_use = e.in_use;
        if (!e.in_use) continue;
        // Must come before the copy: frames being overwritten may have left poison that the
        // sanitizer would report on the memcpy.
        PortCoroStackReplaced(i);
        // The offset moves only for used records, in the same order as the capture packed them.
        // Bytes below the live part keep their old contents, since a suspended context does not
        // rely on them.
        memcpy(PortCoroStackStart(i) + (CORO_STACK_SIZE - e.live_length), snapshot->data + offset, e.live_length);
        offset += e.live_length;
    }
    return 0;
}

CoroutineRecord PortCoroRecordAfter(const CoroutineSnapshot *snapshot, int index)
{
    // The index is not checked, so the caller must keep it in range.
    if (!snapshot) return *PortCoroPoolRecord(index);
    const CoroutineSnapshotEntry &e = snapshot->header[index];
    return {e.saved_sp, reinterpret_cast<CoroutineEntry>(e.entry), reinterpret_cast<void *>(e.argument), e.in_use};
}

int PortCoroSnapshotWrite(const CoroutineSnapshot *snapshot, SDL_IOStream *stream)
{
    if (!snapshot || !stream || snapshot->data_length > CORO_SNAPSHOT_DATA_SIZE) return -1;
    if (SDL_WriteIO(stream, snapshot->header, CORO_SNAPSHOT_HEADER_SIZE) != CORO_SNAPSHOT_HEADER_SIZE) return -1;
    if (!SDL_WriteU64LE(stream, snapshot->data_length)) return -1;
    if (SDL_WriteIO(stream, snapshot->data, snapshot->data_length) != snapshot->data_length) return -1;
    return 0;
}

// The header and length change only once the whole snapshot has been read and checked.
int PortCoroSnapshotRead(CoroutineSnapshot *snapshot, SDL_IOStream *stream)
{
    if (!snapshot || !stream) return -1;
    CoroutineSnapshotEntry header[CORO_COUNT];
    if (SDL_ReadIO(stream, header, CORO_SNAPSHOT_HEADER_SIZE) != CORO_SNAPSHOT_HEADER_SIZE) {
        QUON_LOGE("coroutine snapshot: the header is cut short");
        return -1;
    }
    Uint64 length = 0;
    if (!SDL_ReadU64LE(stream, &length)) {
        QUON_LOGE("coroutine snapshot: the data length is missing");
        return -1;
    }
    // Must precede the data read, because the snapshot's buffer has exactly this fixed size.
    if (length > CORO_SNAPSHOT_DATA_SIZE) {
        QUON_LOGE("coroutine snapshot: data length %llu is above %llu", static_cast<unsigned long long>(length),
                  static_cast<unsigned long long>(CORO_SNAPSHOT_DATA_SIZE));
        return -1;
    }
    // Saved stack pointers are not compared with the stacks yet, since they may still need a
    // rebase; the restore does that.
    if (!entries_are_sound(header, length)) return -1;
    if (SDL_ReadIO(stream, snapshot->data, length) != length) {
        QUON_LOGE("coroutine snapshot: the stack data is cut short");
        return -1;
    }
    memcpy(snapshot->header, header, sizeof header);
    snapshot->data_length = length;
    return 0;
}

__attribute__((no_sanitize_address)) static uint64_t hash_bytes(uint64_t hash, const uint8_t *bytes, uint64_t n)
{
    // This is FNV-1a: xor the byte in, then multiply, wrapping at 64 bits. The order of bytes
    // therefore matters to the result.
    for (uint64_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * k_fnv_prime;
    return hash;
}

uint64_t PortCoroStackHash(void)
{
    uint64_t hash = k_fnv_basis;
    for (int i = 0; i < CORO_COUNT; ++i) {
        int32_t in_use = PortCoroPoolRecord(i)->in_use;
        // The flag is hashed for unused slots too, so the same stack in another slot gives another
        // sequence.
        hash = (hash ^ static_cast<uint64_t>(static_cast<int64_t>(in_use))) * k_fnv_prime;
        if (!in_use) continue;
        // Only live bytes count: leftovers below the saved pointer can differ between runs in the
        // same state.
        uint64_t length = live_length(i);
        hash = hash_bytes(hash, live_start(i, length), length);
    }
    return hash;
}

static void rebase_word(uint64_t &word, uint64_t start, uint64_t end, int64_t delta)
{
    // The end is exclusive. For the range 0x1000 to 0x2000 and a delta of 0x500, 0x1800 becomes
    // 0x1D00 while 0x2000 stays. A negative delta works through unsigned wraparound.
    if (word >= start && word < end) word += static_cast<uint64_t>(delta);
}

void PortCoroSnapshotRebase(CoroutineSnapshot *snapshot, uint64_t start, uint64_t end, int64_t delta)
{
    if (!snapshot) return;
    for (CoroutineSnapshotEntry &e : snapshot->header) {
        rebase_word(e.saved_sp, start, end, delta);
        rebase_word(e.entry, start, end, delta);
        rebase_word(e.argument, start, end, delta);
    }
    uint64_t length = snapshot->data_length < CORO_SNAPSHOT_DATA_SIZE ? snapshot->data_length : CORO_SNAPSHOT_DATA_SIZE;
    // Stack words carry no types, so each aligned eight bytes whose value lies in the range is
    // taken for an address and moved.
    for (uint64_t offset = 0; offset + 8 <= length; offset += 8) {
        uint64_t word;
        memcpy(&word, snapshot->data + offset, 8);
        rebase_word(word, start, end, delta);
        memcpy(snapshot->data + offset, &word, 8);
    }
}
