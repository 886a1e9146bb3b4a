/*
 * Walks a linked chain of packets and prints each one that has a body. PortOtDump follows the next
 * links and carries the index along, because a packet outside both tables takes the index of the
 * last one found inside.
 */
#include "port/tools/ot_dump.h"

#include <cstdint>

constexpr uint64_t OT_DUMP_MAX_WORDS = 11;

static int entry_index(const PacketHeader *packet, const OrderingTableEntry *const tables[2], int entries, int index)
{
    // Compared as integers, since pointers into different arrays have no defined order.
    uintptr_t p = reinterpret_cast<uintptr_t>(packet);
    for (int t = 0; t < 2; t++) {
        uintptr_t start = reinterpret_cast<uintptr_t>(tables[t]);
        if (tables[t] && p >= start && p < start + static_cast<uintptr_t>(entries) * sizeof(OrderingTableEntry))
            return static_cast<int>((p - start) / sizeof(OrderingTableEntry));
    }
    return index;
}

// The words after the first, never past the body: a slotted body holds two 32-bit
// words per slot, a packed one a word per count.
static void print_packet(FILE *out, int index, const PacketHeader *packet)
{
    const uint32_t *words = reinterpret_cast<const uint32_t *>(packet + 1);
    uint32_t first = words[0];
    uint8_t code = static_cast<uint8_t>(first >> 24);
    fprintf(out, "  ot[%03x] %s+0x%lx len %2lu code %02x rgb %02x%02x%02x :", static_cast<unsigned>(index), "?", 0ul,
            static_cast<unsigned long>(packet->length), code, first & 0xFF, (first >> 8) & 0xFF, (first >> 16) & 0xFF);
    uint64_t count = packet->length < OT_DUMP_MAX_WORDS ? packet->length : OT_DUMP_MAX_WORDS;
    // A packed body of 4 words has 3 after the first, so count drops from 4 to 3. PortOtDump
    // passes over length 0, so the subtraction can't wrap.
    if (!PacketIsSlotted(code) && count > packet->length - 1) count = packet->length - 1;
    for (uint64_t i = 1; i <= count; i++) fprintf(out, " %08x", words[i]);
    fputc('\n', out);
}

void PortOtDump(FILE *out, const void *chain, const OrderingTableEntry *const tables[2], int entries)
{
    const PacketHeader *packet = static_cast<const PacketHeader *>(chain);
    int index = -1;
    // The cap also ends the walk when the links form a loop.
    for (int n = 0; n < OT_DUMP_MAX_PACKETS && packet; n++) {
        index = entry_index(packet, tables, entries, index);
        if (packet->length != 0) print_packet(out, index, packet);
        if (packet->next == PACKET_END) break;
        packet = reinterpret_cast<const PacketHeader *>(packet->next);
    }
}
