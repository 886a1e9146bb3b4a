#pragma once
// The music board's processor, advanced one clock per call through its pin word.
#include <cstddef>
#include <cstdint>

using Z80PinWord = uint64_t;

constexpr Z80PinWord Z80_PIN_ADDRESS = 0xFFFFull;
constexpr Z80PinWord Z80_PIN_DATA = 0xFFull << 16;
constexpr Z80PinWord Z80_PIN_M1 = 1ull << 24;
constexpr Z80PinWord Z80_PIN_MREQ = 1ull << 25;
constexpr Z80PinWord Z80_PIN_IORQ = 1ull << 26;
constexpr Z80PinWord Z80_PIN_RD = 1ull << 27;
constexpr Z80PinWord Z80_PIN_WR = 1ull << 28;
constexpr Z80PinWord Z80_PIN_HALT = 1ull << 29;
constexpr Z80PinWord Z80_PIN_INT = 1ull << 30;
constexpr Z80PinWord Z80_PIN_NMI = 1ull << 32;
constexpr Z80PinWord Z80_PIN_WAIT = 1ull << 33;
constexpr Z80PinWord Z80_PIN_RFSH = 1ull << 34;
constexpr Z80PinWord Z80_PIN_RETI = 1ull << 38;

inline uint16_t Z80PinAddress(Z80PinWord pins)
{
    return (uint16_t)(pins & Z80_PIN_ADDRESS);
}
inline uint8_t Z80PinData(Z80PinWord pins)
{
    return (uint8_t)(pins >> 16);
}
inline Z80PinWord Z80PinSetData(Z80PinWord pins, uint8_t data)
{
    return (pins & ~Z80_PIN_DATA) | ((Z80PinWord)data << 16);
}

// Field order is the save-state layout (little-endian): pairs sit low byte first,
// so AF, BC, DE and HL can be read as 16-bit words at f, c, e and l.
struct Z80State {
    uint16_t step;
    uint16_t effective_address;
    uint8_t data_latch;
    uint8_t opcode;
    uint8_t index_selector;
    uint8_t prefix_active;
    uint64_t previous_pins;
    uint64_t pending_interrupts;
    uint16_t pc;
    uint8_t f, a, c, b, e, d, l, h;
    uint16_t ix, iy, wz, sp;
    uint8_t r, i;
    uint16_t af_alt, bc_alt, de_alt, hl_alt;
    uint8_t im, iff1, iff2;
    uint8_t reserved;
};

static_assert(sizeof(Z80State) == 56);
static_assert(offsetof(Z80State, previous_pins) == 8);
static_assert(offsetof(Z80State, pc) == 24);
static_assert(offsetof(Z80State, f) == 26);
static_assert(offsetof(Z80State, h) == 33);
static_assert(offsetof(Z80State, ix) == 34);
static_assert(offsetof(Z80State, sp) == 40);
static_assert(offsetof(Z80State, r) == 42);
static_assert(offsetof(Z80State, af_alt) == 44);
static_assert(offsetof(Z80State, im) == 52);
static_assert(offsetof(Z80State, reserved) == 55);

// One clock: takes the pin word the last call returned (answered by the caller) and
// returns the pins this clock drives.
Z80PinWord PortZ80Tick(Z80State *cpu, Z80PinWord pins);

// The processor's memory in 4 KB pages, for PortZ80Run: a page with no read (or write)
// pointer is left to the caller.
struct Z80MemoryMap {
    const uint8_t *read[16];
    uint8_t *write[16];
};

// Up to max_ticks ticks from *pins, as that many PortZ80Tick calls would run them with the
// inputs (INT, NMI, WAIT) held, answering the memory reads and writes the map holds. It
// stops early after a tick with any other request (I/O, an interrupt acknowledge, a page
// the map leaves out) or with HALT set. Returns the ticks run, with the last tick's pins in
// *pins; answering that tick's request again is harmless for memory the map holds, and
// needed for any other.
int PortZ80Run(Z80State *cpu, Z80PinWord *pins, const Z80MemoryMap *map, int max_ticks);

// While halted with no interrupt to take, skips whole 4-tick cycles (at most max_ticks),
// leaving the record as ticking them would with the same pins answered (the HALT opcode
// on the data bus, the inputs unchanged); returns the ticks skipped, 0 when not halted.
int PortZ80SkipHalt(Z80State *cpu, Z80PinWord pins, int max_ticks);

// The board's reset: all zero, the register pairs, index registers, WZ and SP 0xFFFF.
void PortZ80Reset(Z80State *cpu);
