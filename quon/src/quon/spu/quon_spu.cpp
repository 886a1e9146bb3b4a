/*
 * Handles accesses to the sound processor's registers and sound RAM. Quon_SpuWrite checks the
 * offset, stores the word, then lets ApplyWrite act on key on, key off, reverb start, transfer
 * address and FIFO writes; other registers only hold their value until something reads them. Block
 * copies and FIFO writes share g_spu.transfer_address, so a transfer can continue across calls.
 * Paths that change voices or RAM hold the audio lock against the mixer, and a FIFO register write
 * takes it twice on one thread, so the lock must nest.
 */
#include "quon/spu/spu_core.h"

#include "platform/sdl3_audio.h"
#include "quon/log/log.h"

#include <cstring>

SpuCore g_spu;
// 0x10000 is a gain of 1.0.
uint32_t g_spu_output_gain = 0x10000;

static bool BadOffset(uint32_t offset)
{
    // The mask rejects odd offsets and those from 0x200 up, so offset >> 1 stays within the 256
    // registers: 0x1FE passes as index 255.
    return (offset & 0xFFFFFE01u) != 0;
}

// Leaves the registers, sound RAM and aux words alone; both callers here hold the audio lock.
void SpuClearProcessor()
{
    std::memset(g_spu.voices, 0, sizeof g_spu.voices);
    g_spu.transfer_address = 0;
    g_spu.capture_index = 0;
    g_spu.sample_counter = 0;
    g_spu.reverb_address = 0;
    std::memset(g_spu.reverb_in, 0, sizeof g_spu.reverb_in);
    std::memset(g_spu.reverb_out, 0, sizeof g_spu.reverb_out);
    std::memset(g_spu.reverb_out_count, 0, sizeof g_spu.reverb_out_count);
    std::memset(g_spu.cd_ring, 0, sizeof g_spu.cd_ring);
    g_spu.cd_read = 0;
    g_spu.cd_count = 0;
}

void Quon_SpuInit()
{
    if (g_spu.initialised) return;
    Quon_AudioLock();
    std::memset(g_spu.ram, 0, sizeof g_spu.ram);
    SpuClearProcessor();
    g_spu.initialised = 1;
    Quon_AudioUnlock();
    QUON_LOGI("SPU emulation initialized");
}

void Quon_SpuReset(int keep_ram)
{
    Quon_AudioLock();
    SpuSetReg(REG_STATUS, 0);
    // Offset 0xC in a voice's 16 bytes is its envelope level, which would otherwise still show the
    // old one.
    for (int v = 0; v < SPU_VOICES; v++) SpuSetReg(16 * v + 0xC, 0);
    SpuClearProcessor();
    if (!keep_ram) std::memset(g_spu.ram, 0, sizeof g_spu.ram);
    g_spu.initialised = 1;
    Quon_AudioUnlock();
}

void SpuKeyOn(int voice)
{
    SpuVoice &v = g_spu.voices[voice];
    uint32_t p = g_spu.sample_counter & 1;
    uint32_t base = 16 * voice;
    v.block_address = (uint32_t)SpuReg(base + 0x6) * 8;
    // Set before the steps below, because a first block flagged BLOCK_LOOP_START replaces it with
    // its own address.
    v.repeat_address = (uint32_t)SpuReg(base + 0xE) * 8;
    v.history[0] = v.history[1] = 0;
    v.block_flags = 0;
    v.next_sample = SPU_BLOCK_SAMPLES;
    // Already set, this makes the first step decode at the start address instead of following an
    // end flag to repeat_address.
    v.block_needed = 1;
    v.phase = 0;
    v.ring_pos = 0;
    v.active = 1;
    v.start_delay = 3;
    // Four steps fill the interpolation ring and bring ring_pos back to 0. The first block is
    // decoded here, so its data must already be in sound RAM.
    for (int i = 0; i < 4; i++) Quon_SpuVoiceStep(voice);
    v.adsr1 = SpuReg(base + 0x8);
    v.adsr2 = SpuReg(base + 0xA);
    v.env_level = 0;
    v.env_phase = ENV_ATTACK;
    v.released = 0;
    // Cancels a key off still counting down.
    v.keyoff_delay = 0;
    SpuSetReg(base + 0xC, 0);
    v.start_delay = 3 + p;
    v.env_hold = 5 + p;
    v.env_counter = g_spu.sample_counter + 41;
}

// Voices 0-15 take the low register's bits, 16-23 the low byte of the high one.
static void ForEachVoiceBit(uint32_t offset, uint16_t value, uint32_t low_offset, void (*fn)(int))
{
    int first = offset == low_offset ? 0 : 16;
    // The high register's upper byte is ignored, keeping voice numbers below 24: 0x0081 there
    // selects voices 16 and 23.
    int count = offset == low_offset ? 16 : 8;
    for (int i = 0; i < count; i++)
        if (value & (1u << i)) fn(first + i);
}

static void KeyOff(int voice)
{
    // One or two by the counter's parity, never 0, which would mean no key off is pending.
    g_spu.voices[voice].keyoff_delay = 1 + (g_spu.sample_counter & 1);
}

static void ApplyWrite(uint32_t offset, uint16_t value)
{
    switch (offset) {
    case REG_KEY_ON_LO:
    case REG_KEY_ON_HI: ForEachVoiceBit(offset, value, REG_KEY_ON_LO, SpuKeyOn); break;
    case REG_KEY_OFF_LO:
    case REG_KEY_OFF_HI: ForEachVoiceBit(offset, value, REG_KEY_OFF_LO, KeyOff); break;
    case REG_REVERB_START: g_spu.reverb_address = (uint32_t)value * 8; break;
    // Registers count in units of 8 bytes: 0x1000 becomes 0x8000, and even 0xFFFF gives 0x7FFF8,
    // inside sound RAM.
    case REG_TRANSFER_ADDRESS: g_spu.transfer_address = (uint32_t)value * 8; break;
    case REG_TRANSFER_FIFO: Quon_SpuFifoWrite(value); break;
    default: break;
    }
}

void Quon_SpuWrite(uint32_t offset, uint16_t value)
{
    if (BadOffset(offset)) {
        QUON_LOGW("Quon_SpuWrite: bad offset 0x%X", offset);
        return;
    }
    // Status is read-only to callers; its capture-half bit is kept by the emulation.
    if (offset == REG_STATUS) return;
    Quon_AudioLock();
    SpuSetReg(offset, value);
    ApplyWrite(offset, value);
    Quon_AudioUnlock();
}

uint16_t Quon_SpuRead(uint32_t offset)
{
    if (BadOffset(offset)) {
        QUON_LOGW("Quon_SpuRead: bad offset 0x%X", offset);
        return 0;
    }
    if (offset == REG_STATUS)
        return (uint16_t)((SpuReg(REG_CONTROL) & 0x3F) | (SpuReg(REG_STATUS) & STATUS_CAPTURE_HALF));
    // Gives the live address, not the word last written; the division drops the low three bits, so
    // 0x1006 reads as 0x200.
    if (offset == REG_TRANSFER_ADDRESS) return (uint16_t)((g_spu.transfer_address & SPU_RAM_MASK) / 8);
    return SpuReg(offset);
}

void Quon_SpuAuxWrite(unsigned index, uint16_t value)
{
    if (index >= 10) {
        QUON_LOGW("Quon_SpuAuxWrite: bad index %u", index);
        return;
    }
    Quon_AudioLock();
    g_spu.aux[index] = value;
    Quon_AudioUnlock();
}

// Copies wrap at the end of sound RAM. They take the audio mutex so that the
// mixer never reads a block or the capture area half-written.
static void CopyIn(uint32_t address, const uint8_t *src, uint32_t length)
{
    address &= SPU_RAM_MASK;
    while (length > 0) {
        // Copies up to the end of RAM, then goes on from 0: 0x20 bytes at 0x7FFF0 split into 16
        // and 16.
        uint32_t n = SPU_RAM_SIZE - address < length ? SPU_RAM_SIZE - address : length;
        std::memcpy(g_spu.ram + address, src, n);
        src += n;
        length -= n;
        address = 0;
    }
}

void Quon_SpuRamWrite(uint32_t address, const void *source, uint32_t length)
{
    if (!source || length == 0) return;
    Quon_AudioLock();
    CopyIn(address, (const uint8_t *)source, length);
    Quon_AudioUnlock();
}

void Quon_SpuRamRead(uint32_t address, void *destination, uint32_t length)
{
    if (!destination || length == 0) return;
    Quon_AudioLock();
    uint8_t *dst = (uint8_t *)destination;
    address &= SPU_RAM_MASK;
    while (length > 0) {
        uint32_t n = SPU_RAM_SIZE - address < length ? SPU_RAM_SIZE - address : length;
        std::memcpy(dst, g_spu.ram + address, n);
        dst += n;
        length -= n;
        address = 0;
    }
    Quon_AudioUnlock();
}

// Access through this pointer neither locks nor wraps; both are up to the caller.
uint8_t *Quon_SpuRamPointer()
{
    return g_spu.ram;
}

void Quon_SpuSetTransferAddress(uint32_t address)
{
    g_spu.transfer_address = address & SPU_RAM_MASK;
}

uint32_t Quon_SpuGetTransferAddress()
{
    return g_spu.transfer_address & SPU_RAM_MASK;
}

uint32_t Quon_SpuFifoWrite(uint16_t value)
{
    Quon_AudioLock();
    uint32_t a = g_spu.transfer_address & SPU_RAM_MASK;
    SpuRamStoreSample(a, (int16_t)value);
    // Moves on one 16-bit sample, so 0x7FFFE is followed by 0.
    g_spu.transfer_address = (a + 2) & SPU_RAM_MASK;
    Quon_AudioUnlock();
    return g_spu.transfer_address;
}

void Quon_SpuTransferWrite(const void *source, uint32_t length)
{
    if (!source || length == 0) return;
    Quon_AudioLock();
    CopyIn(g_spu.transfer_address, (const uint8_t *)source, length);
    // Advances by the full length, wrapping as CopyIn did, so the next transfer continues where
    // this one ended.
    g_spu.transfer_address = (g_spu.transfer_address + length) & SPU_RAM_MASK;
    Quon_AudioUnlock();
}
