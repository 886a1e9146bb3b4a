// The chip reset, sample transfers into sound RAM (a direct copy, or through
// the transfer FIFO with the console's wait loops), the registers holding one
// bit per voice and the reverb switch.
#include "sdklib/sound/sound_lib.h"

#include "quon/kernel/kernel.h"
#include "quon/spu/spu.h"

#include <cstdio>

// Resets the chip and moves samples between main memory and sound RAM. SoundRamSetTransferStart
// stores a start address in g_sound_ram, and SoundRamWrite or SoundRamRead then uses it; the mode
// from SoundRamSetTransferMode decides whether a write is a direct copy or goes through the FIFO.
// Transfers do not advance the stored address, so it must be set again before the next piece.
// Completion is reported by an event or by the transfer callback. SoundChipReset has to come
// first, because it sets the shift and mask that address conversion needs.
enum : uint32_t {
    REG_MAIN_LEFT = 0x180,
    REG_MAIN_RIGHT = 0x182,
    REG_REVERB_OUT_LEFT = 0x184,
    REG_REVERB_OUT_RIGHT = 0x186,
    REG_KEY_ON = 0x188,
    REG_KEY_ON_HIGH = 0x18A,
    REG_KEY_OFF = 0x18C,
    REG_KEY_OFF_HIGH = 0x18E,
    REG_REVERB_SEND = 0x198,
    REG_REVERB_SEND_HIGH = 0x19A,
    REG_TRANSFER_ADDRESS = 0x1A6,
    REG_FIFO = 0x1A8,
    REG_CONTROL = 0x1AA,
    REG_TRANSFER_CONTROL = 0x1AC,
    REG_STATUS = 0x1AE,
};
enum : uint16_t { CONTROL_MODE_BITS = 0x30, CONTROL_REVERB = 0x80, STATUS_BUSY = 0x400, STATUS_BITS = 0x7FF };
enum : int { WAIT_READS = 3841, SPU_AUX_WORDS = 10, FIFO_BURST = 64 };

// Only reports: a wait that runs out returns to its caller, which carries on, so a stuck status
// bit cannot hang the program.
void SoundWaitTimedOut(const char *what)
{
    printf("SPU:T/O [%s]\n", what);
}

// Reads the status register until pred holds, at most reads times; running out
// prints the time-out line when the wait has one.
template <typename Pred>
static uint16_t WaitStatus(int reads, const char *what, Pred pred)
{
    uint16_t status = 0;
    for (int i = 0; i < reads; i++) {
        status = Quon_SpuRead(REG_STATUS);
        if (pred(status)) return status;
    }
    // A null text marks a wait that ends quietly. The value returned is then the last one read,
    // for which pred does not hold.
    if (what) SoundWaitTimedOut(what);
    return status;
}

// Replaces bits 4 and 5 of the control register and keeps the rest, such as the reverb switch. In
// this file bits is 0 to stop or 0x10 for a manual FIFO write.
static void SetControlMode(uint16_t bits)
{
    Quon_SpuWrite(REG_CONTROL, (uint16_t)((Quon_SpuRead(REG_CONTROL) & ~CONTROL_MODE_BITS) | bits));
}

static void ClearVoicesAndRam(void)
{
    for (uint32_t r = 0x190; r <= 0x196; r += 2) Quon_SpuWrite(r, 0);
    for (uint32_t r = 0x1B0; r <= 0x1B6; r += 2) Quon_SpuWrite(r, 0);
    // 0x200 * 8 is byte address 0x1000. The block goes there, and the voices below get the same
    // 0x200 as their start address, so keying them on plays this block and nothing left over in
    // RAM.
    g_sound_ram.transfer_value = 0x200;
    static const uint8_t k_silent_block[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    SoundRamFifoWrite(k_silent_block, sizeof k_silent_block);
    static const SoundVoiceWrite k_cleared_voice[] = {{0x0, 0},     {0x2, 0}, {0x4, 0x3FFF},
                                                      {0x6, 0x200}, {0x8, 0}, {0xA, 0}};
    for (uint32_t v = 0; v < SOUND_VOICES; v++) SoundWriteVoice(v, k_cleared_voice);
    // The 24 voices are split into 16 low bits and 8 high bits, hence 0xFFFF and 0x00FF. The key
    // off comes last, so the voices end up released.
    Quon_SpuWrite(REG_KEY_ON, 0xFFFF);
    Quon_SpuWrite(REG_KEY_ON_HIGH, 0x00FF);
    Quon_SpuWrite(REG_KEY_OFF, 0xFFFF);
    Quon_SpuWrite(REG_KEY_OFF_HIGH, 0x00FF);
}

int SoundChipReset(int keep_ram)
{
    Quon_SpuWrite(REG_MAIN_LEFT, 0);
    Quon_SpuWrite(REG_MAIN_RIGHT, 0);
    Quon_SpuWrite(REG_CONTROL, 0);
    g_sound_ram.fifo = 0;
    g_sound_ram.fifo_spare = 0;
    g_sound_ram.transfer_value = 0;
    Quon_SpuWrite(REG_MAIN_LEFT, 0);
    Quon_SpuWrite(REG_MAIN_RIGHT, 0);
    // With the control register at 0, the low 11 status bits should fall to 0 as well. The reset
    // goes on and returns 0 even when this wait times out.
    WaitStatus(WAIT_READS, "wait (reset)", [](uint16_t s) { return (s & STATUS_BITS) == 0; });
    // These four values belong together: a unit of 8 bytes is a shift of 3 and a mask of 7.
    g_sound_ram.alignment = 2;
    g_sound_ram.shift = 3;
    g_sound_ram.unit = 8;
    g_sound_ram.mask = 7;
    Quon_SpuWrite(REG_TRANSFER_CONTROL, 4);
    Quon_SpuWrite(REG_REVERB_OUT_LEFT, 0);
    Quon_SpuWrite(REG_REVERB_OUT_RIGHT, 0);
    Quon_SpuWrite(REG_KEY_OFF, 0xFFFF);
    Quon_SpuWrite(REG_KEY_OFF_HIGH, 0xFFFF);
    Quon_SpuWrite(REG_REVERB_SEND, 0);
    Quon_SpuWrite(REG_REVERB_SEND_HIGH, 0);
    for (unsigned i = 0; i < SPU_AUX_WORDS; i++) Quon_SpuAuxWrite(i, 0);
    if (!keep_ram) ClearVoicesAndRam();
    // Bit 15 enables the chip and bit 14 unmutes it, done only after volumes, keys and reverb
    // sends have been silenced.
    Quon_SpuWrite(REG_CONTROL, 0xC000);
    g_sound_ram.transfer_idle = 1;
    g_sound_ram.transfer_callback = nullptr;
    return 0;
}

// Rounds a byte address up to the next 8-byte unit: 0x1003 becomes 0x1008, or 0x201 in units. An
// index of -1 returns the units, -2 returns the rounded byte address, and other indexes also write
// the units to the register at index * 2.
uint32_t SoundRamAddressSet(int index, uint32_t address)
{
    if (g_sound_ram.alignment == 2 && (address & g_sound_ram.mask))
        address = (address + g_sound_ram.unit) & ~g_sound_ram.mask;
    uint16_t value = (uint16_t)(address >> g_sound_ram.shift);
    if (index == -1) return value;
    if (index != -2) Quon_SpuWrite((uint32_t)index * 2, value);
    return address;
}

// shift is a yes-or-no switch; the distance comes from g_sound_ram.shift.
void SoundRegWriteShifted(int index, uint32_t value, int shift)
{
    Quon_SpuWrite((uint32_t)index * 2, (uint16_t)(shift ? value >> g_sound_ram.shift : value));
}

// Returns the rounded byte address that will be used, or 0 when the address is out of range; in
// that case the earlier start address stays in force.
uint32_t SoundRamSetTransferStart(uint32_t address)
{
    if (address < SOUND_RAM_FIRST || address > SOUND_RAM_LAST_TRANSFER) return 0;
    g_sound_ram.transfer_value = (uint16_t)SoundRamAddressSet(-1, address);
    return (uint32_t)g_sound_ram.transfer_value << g_sound_ram.shift;
}

// Only mode 1 selects the FIFO; other values are stored but leave writes as direct copies.
void SoundRamSetTransferMode(int mode)
{
    g_sound_ram.transfer_mode = mode;
    g_sound_ram.fifo = mode == 1;
}

// The field is the inverse of the argument: 1 stores 0 and anything else stores 1.
// SoundRamTransferIdle inverts it again, so after a call with 1 it returns 1.
int SoundRamSetTransferIdle(int value)
{
    g_sound_ram.transfer_idle = value != 1;
    return g_sound_ram.transfer_idle;
}

int SoundRamTransferIdle(void)
{
    return g_sound_ram.transfer_idle != 1;
}

// A direct copy has finished by the time it returns, so the event is raised here. With a callback
// set, neither the event nor the callback is triggered.
void SoundRaiseTransferDone(void)
{
    if (!g_sound_ram.transfer_callback) Quon_KernelRaise(EVENT_SOUND_TRANSFER, 0x20);
}

// An odd byte count ends with a word whose high byte is 0, never a byte read
// past the source.
uint16_t SoundRamFifoWrite(const uint8_t *source, uint32_t length)
{
    // Kept so the end of the transfer can be recognised by the low 11 bits returning to this
    // value.
    uint16_t start = Quon_SpuRead(REG_STATUS);
    Quon_SpuWrite(REG_TRANSFER_ADDRESS, g_sound_ram.transfer_value);
    while (length > 0) {
        // The FIFO holds 32 halfwords, so 70 bytes go out as bursts of 64 and 6, each drained
        // before the next is filled.
        uint32_t n = length < (uint32_t)FIFO_BURST ? length : (uint32_t)FIFO_BURST;
        for (uint32_t i = 0; i < n; i += 2)
            Quon_SpuWrite(REG_FIFO, (uint16_t)(source[i] | (i + 1 < n ? source[i + 1] << 8 : 0)));
        SetControlMode(0x10);
        WaitStatus(WAIT_READS, "wait (wrdy H -> L)", [](uint16_t s) { return (s & STATUS_BUSY) == 0; });
        source += n;
        length -= n;
    }
    // The status register mirrors the transfer mode, so the mode must be cleared before the status
    // can match a start value read while stopped.
    SetControlMode(0);
    uint16_t status = Quon_SpuRead(REG_STATUS);
    if ((status & STATUS_BITS) == (start & STATUS_BITS)) return status;
    return WaitStatus(WAIT_READS - 1, "wait (dmaf clear/W)",
                      [start](uint16_t s) { return (s & STATUS_BITS) == (start & STATUS_BITS); });
}

uint32_t SoundRamWrite(const uint8_t *source, uint32_t length)
{
    if (g_sound_ram.fifo) {
        SoundRamFifoWrite(source, length);
        return length;
    }
    Quon_SpuWrite(REG_TRANSFER_ADDRESS, g_sound_ram.transfer_value);
    Quon_SpuRamWrite((uint32_t)g_sound_ram.transfer_value << g_sound_ram.shift, source, length);
    SoundRaiseTransferDone();
    return length;
}

// Sends at most SOUND_RAM_BODY_MAX bytes and returns how many, which can be fewer than length.
uint32_t SoundRamWriteBody(const uint8_t *source, uint32_t length)
{
    uint32_t n = length < SOUND_RAM_BODY_MAX ? length : SOUND_RAM_BODY_MAX;
    SoundRamWrite(source, n);
    if (!g_sound_ram.transfer_callback) g_sound_ram.transfer_idle = 0;
    return n;
}

uint32_t SoundRamRead(uint8_t *destination, uint32_t length)
{
    Quon_SpuWrite(REG_TRANSFER_ADDRESS, g_sound_ram.transfer_value);
    Quon_SpuRamRead((uint32_t)g_sound_ram.transfer_value << g_sound_ram.shift, destination, length);
    SoundRaiseTransferDone();
    return length;
}

// SoundTransferEventInit installs this on DMA channel 4. It stops the transfer mode before telling
// anyone, and uses either the callback or the event, not both.
void SoundRamTransferDone(void)
{
    SetControlMode(0);
    WaitStatus(WAIT_READS - 1, nullptr, [](uint16_t s) { return (s & CONTROL_MODE_BITS) == 0; });
    if (g_sound_ram.transfer_callback)
        g_sound_ram.transfer_callback();
    else
        SignalEvent(EVENT_SOUND_TRANSFER, 0x20);
}

void SoundSetTransferDmaCallback(void (*callback)(void))
{
    SetDmaChannelCallback(4, callback);
}

// The two indexes are register offsets divided by 2. A mask of 0x030001 touches bit 0 of the low
// register and bits 0 and 1 of the high one, for voices 0, 16 and 17. The result is the mask after
// the change, computed and not read back; an on value other than 0 or 1 changes nothing and
// returns the current mask.
uint32_t SoundVoiceBitsSet(int on, uint32_t mask, int low_index, int high_index)
{
    uint32_t low_reg = (uint32_t)low_index * 2, high_reg = (uint32_t)high_index * 2;
    uint16_t low = Quon_SpuRead(low_reg), high = Quon_SpuRead(high_reg);
    uint32_t old = low | (uint32_t)(high & 0xFF) << 16;
    mask &= 0xFFFFFF;
    if (on == 1) {
        Quon_SpuWrite(low_reg, (uint16_t)(low | mask));
        Quon_SpuWrite(high_reg, (uint16_t)(high | mask >> 16));
        return old | mask;
    }
    if (on == 0) {
        Quon_SpuWrite(low_reg, (uint16_t)(low & ~mask));
        Quon_SpuWrite(high_reg, (uint16_t)(high & ~(mask >> 16)));
        return old & ~mask;
    }
    return old;
}

uint32_t SoundSetNoiseVoices(int on, uint32_t mask)
{
    return SoundVoiceBitsSet(on, mask, 0x194 / 2, 0x196 / 2);
}

// Values other than 0 and 1 only query the state. Turning reverb on is refused, and the switch
// cleared, when its work area is not reserved and overlaps an allocation, so the return value has
// to be checked after asking for 1.
int SoundSetReverbEnabled(int on)
{
    if (on != 0 && on != 1) return g_sound_ram.reverb_on;
    bool allowed =
        on == 1 && (g_sound_ram.reverb_reserved || !SoundAddressOverlapsAllocation(g_sound_ram.reverb_start));
    g_sound_ram.reverb_on = allowed;
    uint16_t control = Quon_SpuRead(REG_CONTROL);
    Quon_SpuWrite(REG_CONTROL, (uint16_t)(allowed ? control | CONTROL_REVERB : control & ~CONTROL_REVERB));
    return g_sound_ram.reverb_on;
}

void SoundSpuIdle(void) {}
