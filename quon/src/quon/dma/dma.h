#pragma once
// DMA channels 0 and 1, which feed the motion decoder and read its pixels out. A channel
// control write that starts a channel runs its transfer at once; each finished transfer is
// reported to the kernel as that channel's completion. The addresses are the caller's host
// memory, which must hold the whole transfer.
#include <cstdint>

enum : uint32_t {
    DMA_CONTROL_ENABLE_0 = 0x08,
    DMA_CONTROL_ENABLE_1 = 0x80,
    DMA_START = 0x01000000,
    DMA_BLOCK_MODE = 0x00000200,
    DMA_FROM_MEMORY = 0x00000001,
};
enum { DMA_ADDRESS = 0, DMA_BLOCK = 1, DMA_CHANNEL_CONTROL = 2 };

uint32_t Quon_DmaGetControl(void);
void Quon_DmaSetControl(uint32_t control);
// Channels 0 and 1, registers 0 to 2; 0 for anything else.
uintptr_t Quon_DmaRead(uint32_t channel, uint32_t reg);
void Quon_DmaWrite(uint32_t channel, uint32_t reg, uintptr_t value);
