/*
 * Follows the next links from the table's last entry to the empty packet, tagging each packet with
 * the entry slot passed most recently, and picks out one entry's packets by filtering that same
 * full walk.
 */
#include "tests/present/ot_walk.h"

#include <gtest/gtest.h>

std::vector<LinkedPacket> walk_ot(const DisplayBufferRecord *buffer)
{
    std::vector<LinkedPacket> out;
    const uint8_t *first = reinterpret_cast<const uint8_t *>(&buffer->ot[0]);
    const uint8_t *end = reinterpret_cast<const uint8_t *>(&buffer->ot[DISPLAY_OT_ENTRIES]);
    int entry = DISPLAY_OT_ENTRIES - 1;
    uint64_t next = buffer->ot[entry].next;
    // A packet linked twice can make the chain circle, so the walk gives up after 1 << 20 steps
    // and fails the test.
    for (int guard = 0; guard < 1 << 20; guard++) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(next);
        if (p == reinterpret_cast<const uint8_t *>(&GpuEmptyPacket)) return out;
        if (p >= first && p < end)
            entry = static_cast<int>((p - first) / sizeof(OrderingTableEntry));
        else
            out.push_back({entry, p});
        next = reinterpret_cast<const PacketHeader *>(p)->next;
    }
    ADD_FAILURE() << "ordering table does not end";
    return out;
}

std::vector<LinkedPacket> entry_packets(const DisplayBufferRecord *buffer, int entry)
{
    std::vector<LinkedPacket> out;
    for (const LinkedPacket &p : walk_ot(buffer))
        if (p.entry == entry) out.push_back(p);
    return out;
}
