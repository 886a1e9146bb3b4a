#pragma once
// The one-time ordering-table dump: one line per non-empty packet of a chain.
#include "quon/libgpu/packet.h"

#include <cstdio>

constexpr int OT_DUMP_MAX_PACKETS = 50000;

// Packets inside one of the two tables (each `entries` long) name their entry; the
// packets after them keep that entry's number (-1 before the first).
void PortOtDump(FILE *out, const void *chain, const OrderingTableEntry *const tables[2], int entries);
