// The table that hands sound RAM out to banks: allocated blocks, free blocks
// and one end entry holding the free space up to the end of RAM, kept sorted
// and merged after every change.
#include "sdklib/sound/sound_lib.h"

SoundRamState g_sound_ram;
SoundRamEntry g_sound_ram_table[SOUND_RAM_TABLE_ENTRIES];

static uint32_t Address(const SoundRamEntry &e)
{
    return e.start & SOUND_RAM_ADDRESS;
}
static bool IsFree(const SoundRamEntry &e)
{
    return (e.start & SOUND_RAM_FREE) != 0;
}
static bool IsEnd(const SoundRamEntry &e)
{
    return (e.start & SOUND_RAM_END) != 0 && !IsFree(e);
}
static bool IsDeleted(const SoundRamEntry &e)
{
    return e.start == SOUND_RAM_DELETED;
}
static bool IsAllocated(const SoundRamEntry &e)
{
    return !IsDeleted(e) && (e.start & (SOUND_RAM_FREE | SOUND_RAM_END)) == 0;
}

int SoundRamTableSetup(int count, SoundRamEntry *table)
{
    if (count <= 0 || !table) return 0;
    g_sound_ram.table = table;
    g_sound_ram.capacity = count;
    table[0].start = SOUND_RAM_FIRST | SOUND_RAM_END;
    table[0].size = (0x10000u << g_sound_ram.shift) - SOUND_RAM_FIRST;
    g_sound_ram.end_index = 0;
    return count;
}

static void MergeFreeNeighbours(SoundRamEntry *t, int e)
{
    for (int i = 0; i <= e; i++) {
        while (IsFree(t[i])) {
            int j = i + 1;
            while (j <= e && IsDeleted(t[j])) j++;
            if (j > e || !IsFree(t[j]) || Address(t[j]) != Address(t[i]) + t[i].size) break;
            t[i].size += t[j].size;
            t[j].start = SOUND_RAM_DELETED;
        }
    }
}

// Deleted entries carry all-ones address bits, so they sort last.
static void SortByAddress(SoundRamEntry *t, int e)
{
    for (int j = 0; j < e; j++)
        for (int k = j + 1; k < e; k++)
            if (Address(t[k]) < Address(t[j])) {
                SoundRamEntry swap = t[j];
                t[j] = t[k];
                t[k] = swap;
            }
}

void SoundRamTableCompact(void)
{
    SoundRamEntry *t = g_sound_ram.table;
    int e = g_sound_ram.end_index;
    if (!t || e < 0) return;
    MergeFreeNeighbours(t, e);
    for (int i = 0; i <= e; i++)
        if (t[i].size == 0) t[i].start = SOUND_RAM_DELETED;
    SortByAddress(t, e);
    for (int i = 0; i < e; i++)
        if (IsDeleted(t[i])) {
            t[i] = t[e];
            e = i;
            break;
        }
    while (e > 0 && IsFree(t[e - 1])) {
        t[e - 1].start = (t[e - 1].start & ~SOUND_RAM_FREE) | SOUND_RAM_END;
        t[e - 1].size += t[e].size;
        e--;
    }
    g_sound_ram.end_index = e;
}

// The end entry splits into the block and a new end entry after it, which must
// still lie inside the table.
static int32_t TakeEnd(int i, uint32_t size, int64_t reserve)
{
    SoundRamEntry *t = g_sound_ram.table;
    if (i + 1 >= g_sound_ram.capacity || (int64_t)t[i].size + reserve < (int64_t)size) return -1;
    uint32_t address = Address(t[i]);
    t[i + 1].start = (address + size) | SOUND_RAM_END;
    t[i + 1].size = t[i].size - size;
    t[i].start = address;
    t[i].size = size;
    g_sound_ram.end_index = i + 1;
    return (int32_t)address;
}

// The rest of a larger free block becomes a free entry where the end entry
// stood, the end entry moving up one place; without room it is dropped.
static int32_t TakeFree(int i, uint32_t size)
{
    SoundRamEntry *t = g_sound_ram.table;
    int e = g_sound_ram.end_index;
    uint32_t address = Address(t[i]);
    if (t[i].size > size && e + 1 < g_sound_ram.capacity) {
        t[e + 1] = t[e];
        t[e].start = (address + size) | SOUND_RAM_FREE;
        t[e].size = t[i].size - size;
        g_sound_ram.end_index = e + 1;
    }
    t[i].start = address;
    t[i].size = size;
    return (int32_t)address;
}

int32_t SoundRamAlloc(uint32_t size)
{
    SoundRamEntry *t = g_sound_ram.table;
    // A block below the unit would be deleted at once by the compaction.
    if (!t || g_sound_ram.capacity <= 0 || size < g_sound_ram.unit) return -1;
    size = (size + g_sound_ram.mask) & ~g_sound_ram.mask;
    // With the reverb's work area reserved, the end entry keeps its last bytes free.
    int64_t reserve = g_sound_ram.reverb_reserved ? ((int64_t)g_sound_ram.reverb_start - 0x10000) * 8 : 0;
    int i = 0;
    if (!IsEnd(t[0])) {
        SoundRamTableCompact();
        int last = g_sound_ram.end_index < g_sound_ram.capacity ? g_sound_ram.end_index : g_sound_ram.capacity - 1;
        while (i <= last && !IsEnd(t[i]) && !(IsFree(t[i]) && t[i].size >= size)) i++;
        if (i > last) return -1;
    }
    int32_t address = IsEnd(t[i]) ? TakeEnd(i, size, reserve) : TakeFree(i, size);
    if (address < 0) return -1;
    SoundRamTableCompact();
    return address;
}

void SoundRamFree(uint32_t address)
{
    SoundRamEntry *t = g_sound_ram.table;
    if (!t) return;
    for (int i = 0; i < g_sound_ram.capacity; i++) {
        if (t[i].start == address) {
            t[i].start |= SOUND_RAM_FREE;
            break;
        }
        if (IsEnd(t[i])) break;
    }
    SoundRamTableCompact();
}

int SoundAddressOverlapsAllocation(uint32_t address_8)
{
    const SoundRamEntry *t = g_sound_ram.table;
    if (!t) return 0;
    uint32_t a = address_8 << 3;
    for (int i = 0; i < g_sound_ram.end_index && i < g_sound_ram.capacity; i++)
        if (IsAllocated(t[i]) && (Address(t[i]) >= a || a < Address(t[i]) + t[i].size)) return 1;
    return 0;
}

int SoundRawAddressOverlapsAllocation(uint32_t address)
{
    return SoundAddressOverlapsAllocation(address >> 3);
}
