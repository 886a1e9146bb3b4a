/*
 * Chains packets through their next fields and builds the ordering tables that hold the chains. A
 * table entry is a header with no body, so packets can be spliced in behind it with the same link
 * writes. Cleared tables end in the shared GpuEmptyPacket, whose own link is the end marker that
 * stops the queue's walk.
 */
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgpu/packet.h"
#include "quon/log/log.h"

#include <cstring>

FourSlotPacket GpuEmptyPacket = {{PACKET_END, 4}, {0, 0, 0, 0}};

static PacketHeader *Head(void *packet)
{
    return static_cast<PacketHeader *>(packet);
}

static uint64_t Address(const void *p)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// The old link is read before it is replaced. New packets go directly behind the entry, so those
// added later to the same entry are drawn earlier.
uint64_t AddPrimitive(void *entry, void *packet)
{
    uint64_t previous = Head(entry)->next;
    Head(packet)->next = previous;
    Head(entry)->next = Address(packet);
    return previous;
}

// The packets from first to last must already be linked together, since just the two ends are
// joined here.
void AddPrimitives(void *entry, void *first, void *last)
{
    Head(last)->next = Head(entry)->next;
    Head(entry)->next = Address(first);
}

void LinkPrimitive(void *packet, void *other)
{
    Head(packet)->next = Address(other);
}
void TerminatePrimitive(void *packet)
{
    Head(packet)->next = PACKET_END;
}
uint64_t NextPrimitive(const void *packet)
{
    return static_cast<const PacketHeader *>(packet)->next;
}
int IsEndPrimitive(const void *packet)
{
    return NextPrimitive(packet) == PACKET_END;
}

// The gap between the bodies (the second header included) becomes no-op words.
// A merge that would not fit the 8-bit length, or whose second packet does not
// lie after the first's body, is refused: the length would wrap and the queue
// would read the wrong words.
int MergePrimitives(void *first, void *second)
{
    // The length is scaled as 32-bit words, so both packets need packed bodies.
    uint8_t *gap = reinterpret_cast<uint8_t *>(PacketWords(first) + Head(first)->length);
    uint8_t *second_body = reinterpret_cast<uint8_t *>(PacketWords(second));
    uint8_t *start = static_cast<uint8_t *>(first);
    if (second_body < gap + sizeof(PacketHeader)) {
        QUON_LOGW("second packet does not follow the first");
        return -1;
    }
    // Headers are equal in size, so the packet distance is also the body distance. With a 4-word
    // first body and the second packet right behind it, 32 / 4 + 3 gives 11 words: 4 body, 4
    // header, 3 body.
    uint64_t length = static_cast<uint64_t>(static_cast<uint8_t *>(second) - start) / 4 + Head(second)->length;
    if (length > 0xFF) {
        QUON_LOGW("merged length %u exceeds 255 words", static_cast<unsigned>(length));
        return -1;
    }
    // This wipes the second header, so its length had to be read before.
    memset(gap, 0, static_cast<size_t>(second_body - gap));
    Head(first)->length = length;
    return 0;
}

OrderingTableEntry *ClearOTag(OrderingTableEntry *table, int n)
{
    GPU_TRACE("ClearOTag(%08x,%d)...\n", GPU_ADDR(table), n);
    if (n <= 0) return table;
    for (int i = 0; i < n - 1; i++) table[i] = {Address(&table[i + 1]), 0};
    table[n - 1] = {Address(&GpuEmptyPacket), 0};
    return &table[n - 1];
}

OrderingTableEntry *ClearOTagR(OrderingTableEntry *table, int n)
{
    GPU_TRACE("ClearOTagR(%08x,%d)...\n", GPU_ADDR(table), n);
    if (n <= 0) return table;
    // Entry 0 is written after this call, so it leads to the empty packet whatever the call stored
    // there.
    jtb.clearOTagReverse(table, n);
    table[0] = {Address(&GpuEmptyPacket), 0};
    return table;
}
