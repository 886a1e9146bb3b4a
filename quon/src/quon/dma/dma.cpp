/*
 * Keeps the registers of two DMA channels and moves their data to and from the motion decoder. A
 * control write to either channel sets things going: Quon_DmaWrite stores it, then offers both
 * channels to run_channel until neither moves. Address and block therefore have to be written
 * before control. A finished transfer is reported through Quon_DmaChannelDone, whose callbacks may
 * write these registers again.
 */
#include "quon/dma/dma.h"

#include "quon/dma/motion_decoder.h"
#include "quon/kernel/kernel.h"
#include "quon/log/log.h"

struct DmaChannel {
    uintptr_t address;
    uint32_t block; // words per block in bits 0-15, blocks in bits 16-31
    uint32_t control;
};

static uint32_t g_control;
static DmaChannel g_channels[2];
static bool g_transferring;

uint32_t Quon_DmaGetControl(void)
{
    return g_control;
}

void Quon_DmaSetControl(uint32_t control)
{
    g_control = control;
}

uintptr_t Quon_DmaRead(uint32_t channel, uint32_t reg)
{
    if (channel > 1 || reg > 2) return 0;
    const DmaChannel &c = g_channels[channel];
    return reg == DMA_ADDRESS ? c.address : reg == DMA_BLOCK ? c.block : c.control;
}

// Channel 0 carries memory into the decoder, channel 1 the decoder's pixels into memory.
static bool run_channel(int k)
{
    static const uint32_t k_ready[2] = {DMA_START | DMA_BLOCK_MODE | DMA_FROM_MEMORY, DMA_START | DMA_BLOCK_MODE};
    static const uint32_t k_enable[2] = {DMA_CONTROL_ENABLE_0, DMA_CONTROL_ENABLE_1};
    DmaChannel &c = g_channels[k];
    // A block value of 0x00020020 means 2 blocks of 32 words: 64 words, so the address later
    // advances by 256 bytes. A zero in either half gives no words, and the channel does not run.
    uint64_t words = static_cast<uint64_t>(c.block >> 16) * (c.block & 0xFFFF);
    // The mask keeps the start bit, bits 9-10 and bits 0-1; other control bits have no say in
    // whether the channel runs.
    if ((c.control & 0x01000603) != k_ready[k] || !(g_control & k_enable[k]) || words == 0) return false;
    int r = k == 0 ? MotionDecoderDmaIn(reinterpret_cast<const uint32_t *>(c.address), words)
                   : MotionDecoderDmaOut(reinterpret_cast<uint32_t *>(c.address), words);
    // A refused transfer keeps its registers and start bit, so the next control write to either
    // channel tries it again. Output started before its input waits this way.
    if (r != 0) return false;
    c.address += 4 * words;
    c.block &= 0xFFFF;
    // The registers are settled before the completion is reported, because its callback may
    // program the next transfer here and later changes would overwrite it.
    c.control &= ~DMA_START;
    Quon_DmaChannelDone(k);
    return true;
}

static void DmaSpu(uint32_t reg, uintptr_t value)
{
    if (reg == DMA_CHANNEL_CONTROL) QUON_LOGW("SyncMode %d is invalid for SPU", static_cast<int>(value >> 9 & 3));
}

void Quon_DmaWrite(uint32_t channel, uint32_t reg, uintptr_t value)
{
    if (reg > 2) {
        QUON_LOGW("offset %d invalid for DMA channel %d", static_cast<int>(reg), static_cast<int>(channel));
        return;
    }
    if (channel > 6) {
        QUON_LOGW("DMA channel %d is invalid", static_cast<int>(channel));
        return;
    }
    if (channel == 4) DmaSpu(reg, value);
    if (channel > 1) return;
    DmaChannel &c = g_channels[channel];
    if (reg == DMA_ADDRESS) c.address = value;
    if (reg == DMA_BLOCK) c.block = static_cast<uint32_t>(value);
    if (reg != DMA_CHANNEL_CONTROL) return;
    c.control = static_cast<uint32_t>(value);
    // A completion may start the other channel's transfer; it runs in the same loop.
    if (g_transferring) return;
    g_transferring = true;
    for (bool moved = true; moved;) {
        moved = run_channel(0);
        // The call stands first so that channel 1 is tried even when channel 0 has just moved.
        moved = run_channel(1) || moved;
    }
    g_transferring = false;
}
