#pragma once
// The model renderer: model packet lists transformed through the geometry engine
// and linked into the display buffers' ordering tables, with per-buffer arenas
// for packets copied out of console-format models.
#include "quon/libgpu/packet.h"

#include <cstdint>

constexpr uint64_t MODEL_ARENA_SIZE = 0x100000u;
constexpr int MODEL_STATE_SIZE = 0x200010;
// The game's two display buffers' ordering tables in the console RAM image.
constexpr uint32_t MODEL_OT_BUFFER0 = 0x1e80c0u;
constexpr uint32_t MODEL_OT_BUFFER1 = 0x1ec320u;
constexpr int MODEL_OT_LINKED = 1008;

void PortModelDraw(const void *list, OrderingTableEntry *ot, int buffer);
OrderingTableEntry *PortClearOTagHook(OrderingTableEntry *ot, int n);
uint64_t PortLinkPrimitive(OrderingTableEntry *entry, void *packet);
uint64_t PortModelArenaFill(int buffer);

int PortModelStateSize(void);
int PortModelStateSave(void *block);
// 0, or -1 with a message and nothing changed when a fill count is past its arena.
int PortModelStateLoad(const void *block);
// The load's judgement alone: 0, or -1 with the load's message.
int PortModelStateCheck(const void *block);

// A 56-byte record: Init clears it with its bytes 26-41 and 44-51 at 0xFF; Set stores a
// 16-bit value at 24 and 0 at 0; Test gives byte 7 with bit 0 flipped when the 32-bit
// word at 8 has both bits 0x9000000, else 0. Init and Set answer 0.
constexpr int MODEL_RECORD_SIZE = 56;
int PortModelRecordInit(uint8_t *record);
int PortModelRecordSet(uint8_t *record, uint16_t value);
int PortModelRecordTest(const uint8_t *record);
