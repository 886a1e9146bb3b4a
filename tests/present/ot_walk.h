#pragma once
// Reads back what a frame linked: the packets of a display buffer's ordering
// table in the order they are drawn (entry 1049 first, within an entry the
// packet linked last first).
#include "game/present/display.h"

#include <cstdint>
#include <vector>

struct LinkedPacket {
    int entry;
    const uint8_t *packet;
    uint8_t code() const
    {
        return packet[19];
    }
    const uint32_t *words() const
    {
        return reinterpret_cast<const uint32_t *>(packet + 16);
    }
};

std::vector<LinkedPacket> walk_ot(const DisplayBufferRecord *buffer);
// The packets of one entry, in drawing order.
std::vector<LinkedPacket> entry_packets(const DisplayBufferRecord *buffer, int entry);
