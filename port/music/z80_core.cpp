// The processor's tick: one dispatch on the step, a few field updates, the pin word.
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "port/music/z80.h"
#include "port/music/z80_alu.h"
#include "port/music/z80_program.h"

static_assert(std::endian::native == std::endian::little, "register pairs are read as little-endian words");

namespace {

constexpr Z80Program PROGRAM = Z80BuildProgram();
static_assert(PROGRAM.size < Z80_PROGRAM_CAPACITY && ZS_FETCH == 0);

constexpr Z80PinWord CONTROL_PINS =
    Z80_PIN_M1 | Z80_PIN_MREQ | Z80_PIN_IORQ | Z80_PIN_RD | Z80_PIN_WR | Z80_PIN_RFSH | Z80_PIN_RETI;
constexpr Z80PinWord MEMORY_READ = Z80_PIN_MREQ | Z80_PIN_RD;
constexpr Z80PinWord MEMORY_WRITE = Z80_PIN_MREQ | Z80_PIN_WR;
constexpr Z80PinWord IO_READ = Z80_PIN_IORQ | Z80_PIN_RD;
constexpr Z80PinWord IO_WRITE = Z80_PIN_IORQ | Z80_PIN_WR;

// Byte offsets in the record. Register number 6 (the memory operand) never reaches a
// register access; it maps to the reserved byte so that a bad caller cannot hit the step.
constexpr unsigned OFFSET_AF = 26, OFFSET_BC = 28, OFFSET_DE = 30, OFFSET_HL = 32, OFFSET_SP = 40, OFFSET_R = 42;
constexpr uint8_t REGISTER_OFFSET[4][8] = {
    {29, 28, 31, 30, 33, 32, 55, 27},
    {29, 28, 31, 30, 35, 34, 55, 27},
    {29, 28, 31, 30, 37, 36, 55, 27},
    {29, 28, 31, 30, 33, 32, 55, 27},
};
constexpr uint8_t HL_OFFSET[4] = {32, 34, 36, 32};

inline uint8_t *Bytes(Z80State *s)
{
    return reinterpret_cast<uint8_t *>(s);
}
inline uint8_t &Reg8(Z80State *s, unsigned n)
{
    return Bytes(s)[REGISTER_OFFSET[s->index_selector & 3][n & 7]];
}
inline uint8_t &RealReg8(Z80State *s, unsigned n)
{
    return Bytes(s)[REGISTER_OFFSET[0][n & 7]];
}
inline uint16_t Get16(Z80State *s, unsigned offset)
{
    uint16_t v;
    std::memcpy(&v, Bytes(s) + offset, 2);
    return v;
}
inline void Set16(Z80State *s, unsigned offset, unsigned v)
{
    uint16_t w = (uint16_t)v;
    std::memcpy(Bytes(s) + offset, &w, 2);
}
inline unsigned HlOffset(Z80State *s)
{
    return HL_OFFSET[s->index_selector & 3];
}
// BC, DE, HL (or IX, IY), SP by bits 4-5; PUSH and POP put AF in SP's place.
inline unsigned PairOffset(Z80State *s, unsigned op)
{
    const uint8_t offsets[4] = {OFFSET_BC, OFFSET_DE, 0, OFFSET_SP};
    unsigned p = (op >> 4) & 3;
    return p == 2 ? HlOffset(s) : offsets[p];
}
inline unsigned StackPairOffset(Z80State *s, unsigned op)
{
    return ((op >> 4) & 3) == 3 ? OFFSET_AF : PairOffset(s, op);
}

// NZ, Z, NC, C, PO, PE, P, M.
inline bool Condition(uint8_t f, unsigned cc)
{
    const uint8_t masks[4] = {Z80_FLAG_Z, Z80_FLAG_C, Z80_FLAG_PV, Z80_FLAG_S};
    bool set = (f & masks[(cc >> 1) & 3]) != 0;
    return (cc & 1) ? set : !set;
}

inline Z80PinWord Drive(Z80PinWord out, unsigned address, Z80PinWord control)
{
    return (out & ~Z80_PIN_ADDRESS) | (uint16_t)address | control;
}
inline Z80PinWord DriveData(Z80PinWord out, unsigned address, uint8_t data, Z80PinWord control)
{
    return (out & ~(Z80_PIN_ADDRESS | Z80_PIN_DATA)) | (uint16_t)address | ((Z80PinWord)data << 16) | control;
}

inline Z80PinWord Refresh(Z80State *s, Z80PinWord out)
{
    unsigned ir = Get16(s, OFFSET_R);
    out = Drive(out, ir, Z80_PIN_MREQ | Z80_PIN_RFSH);
    s->r = (uint8_t)((ir & 0x80) | ((ir + 1) & 0x7F));
    return out;
}

Z80PinWord BeginInterrupt(Z80State *s, Z80PinWord out)
{
    bool nmi = (s->pending_interrupts & Z80_PIN_NMI) != 0;
    // Both cleared; the INT bit mirrors the input again at the tick's end, so it is set
    // here already for a run's held ticks, which skip that end.
    s->pending_interrupts = out & Z80_PIN_INT;
    if (out & Z80_PIN_HALT) {
        s->pc++;
        out &= ~Z80_PIN_HALT;
    }
    s->index_selector = 0;
    s->prefix_active = 0;
    if (nmi) {
        s->step = PROGRAM.nmi;
        return Drive(out, s->pc, Z80_PIN_M1 | MEMORY_READ);
    }
    s->step = PROGRAM.irq;
    return out;
}

// Tick 1 of the opcode fetch that begins an instruction, with the interrupt check.
inline Z80PinWord FetchT1(Z80State *s, Z80PinWord out)
{
    uint64_t pending = s->pending_interrupts;
    if ((pending & Z80_PIN_NMI) || ((pending & Z80_PIN_INT) && s->iff1)) return BeginInterrupt(s, out);
    s->index_selector = 0;
    s->prefix_active = 0;
    s->step = 1;
    return Drive(out, s->pc++, Z80_PIN_M1 | MEMORY_READ);
}

// The fetch of the byte after a prefix: no interrupt check.
inline Z80PinWord FetchAfterPrefix(Z80State *s, Z80PinWord out, uint16_t next)
{
    s->prefix_active = 1;
    s->step = next;
    return Drive(out, s->pc++, Z80_PIN_M1 | MEMORY_READ);
}

// Rotates and shifts, RES and SET of a CB opcode on a value.
inline uint8_t CbResult(Z80State *s, unsigned op, uint8_t v)
{
    unsigned y = (op >> 3) & 7;
    switch (op >> 6) {
    case 0: return Z80Rotate(s, y, v);
    case 2: return (uint8_t)(v & ~(1u << y));
    default: return (uint8_t)(v | (1u << y));
    }
}

inline void RotateDigit(Z80State *s, unsigned op)
{
    uint8_t a = s->a, m = s->data_latch;
    if (((op >> 3) & 7) == 4) {
        s->a = (uint8_t)((a & 0xF0) | (m & 0x0F));
        s->data_latch = (uint8_t)((a << 4) | (m >> 4));
    } else {
        s->a = (uint8_t)((a & 0xF0) | (m >> 4));
        s->data_latch = (uint8_t)((m << 4) | (a & 0x0F));
    }
    s->f = (uint8_t)((s->f & Z80_FLAG_C) | Z80_SZYXP[s->a]);
    s->wz = (uint16_t)(Get16(s, OFFSET_HL) + 1);
}

// Block steps: bit 3 of the opcode counts down, bit 4 repeats. Each returns whether to repeat.
inline int BlockDelta(unsigned op)
{
    return (op & 0x08) ? -1 : 1;
}

bool BlockLoadEnd(Z80State *s, unsigned op)
{
    int delta = BlockDelta(op);
    uint16_t bc = (uint16_t)(Get16(s, OFFSET_BC) - 1);
    Set16(s, OFFSET_BC, bc);
    Set16(s, OFFSET_HL, Get16(s, OFFSET_HL) + delta);
    Set16(s, OFFSET_DE, Get16(s, OFFSET_DE) + delta);
    Z80BlockLoadFlags(s, s->data_latch, bc);
    return (op & 0x10) && bc;
}

bool BlockCompareEnd(Z80State *s, unsigned op)
{
    int delta = BlockDelta(op);
    uint16_t bc = (uint16_t)(Get16(s, OFFSET_BC) - 1);
    Set16(s, OFFSET_BC, bc);
    Set16(s, OFFSET_HL, Get16(s, OFFSET_HL) + delta);
    s->wz = (uint16_t)(s->wz + delta);
    Z80BlockCompareFlags(s, s->data_latch, bc);
    return (op & 0x10) && bc && s->a != s->data_latch;
}

bool BlockInEnd(Z80State *s, unsigned op)
{
    int delta = BlockDelta(op);
    s->wz = (uint16_t)(Get16(s, OFFSET_BC) + delta);
    unsigned k = s->data_latch + (uint8_t)(s->c + delta);
    s->b--;
    Set16(s, OFFSET_HL, Get16(s, OFFSET_HL) + delta);
    Z80BlockIoFlags(s, s->data_latch, k);
    return (op & 0x10) && s->b;
}

bool BlockOutEnd(Z80State *s, unsigned op)
{
    int delta = BlockDelta(op);
    Set16(s, OFFSET_HL, Get16(s, OFFSET_HL) + delta);
    unsigned k = (unsigned)s->data_latch + s->l;
    s->wz = (uint16_t)(Get16(s, OFFSET_BC) + delta);
    Z80BlockIoFlags(s, s->data_latch, k);
    return (op & 0x10) && s->b;
}

void Exchange(Z80State *s, unsigned offset, uint16_t *alternate)
{
    uint16_t v = Get16(s, offset);
    Set16(s, offset, *alternate);
    *alternate = v;
}

void ExchangeDeHl(Z80State *s)
{
    uint16_t de = Get16(s, OFFSET_DE);
    Set16(s, OFFSET_DE, Get16(s, OFFSET_HL));
    Set16(s, OFFSET_HL, de);
}

void LoadAFromSpecial(Z80State *s, uint8_t v)
{
    s->a = v;
    s->f = (uint8_t)((s->f & Z80_FLAG_C) | Z80Szyx(v) | (s->iff2 ? Z80_FLAG_PV : 0));
}

// The rarer last actions, done before the next fetch's tick 1 in the same tick.
inline void LastAction(Z80State *s, unsigned kind, unsigned op)
{
    unsigned y = (op >> 3) & 7;
    switch (kind) {
    case ZS_EX_AF_F: Exchange(s, OFFSET_AF, &s->af_alt); break;
    case ZS_EXX_F:
        Exchange(s, OFFSET_BC, &s->bc_alt);
        Exchange(s, OFFSET_DE, &s->de_alt);
        Exchange(s, OFFSET_HL, &s->hl_alt);
        break;
    case ZS_EX_DE_HL_F: ExchangeDeHl(s); break;
    case ZS_JP_HL_F: s->pc = Get16(s, HlOffset(s)); break;
    case ZS_LD_SP_HL_F: s->sp = Get16(s, HlOffset(s)); break;
    case ZS_DI_F: s->iff1 = s->iff2 = 0; break;
    case ZS_RST_F: s->pc = s->wz = (uint16_t)(op & 0x38); break;
    case ZS_NEG_F: {
        uint8_t v = s->a;
        s->a = 0;
        Z80Sub8(s, v, 0);
        break;
    }
    case ZS_IM_F: {
        const uint8_t modes[8] = {0, 0, 1, 2, 0, 0, 1, 2};
        s->im = modes[y];
        break;
    }
    case ZS_LD_I_A_F: s->i = s->a; break;
    case ZS_LD_R_A_F: s->r = s->a; break;
    case ZS_LD_A_I_F: LoadAFromSpecial(s, s->i); break;
    case ZS_LD_A_R_F: LoadAFromSpecial(s, s->r); break;
    case ZS_ADC16_F: Set16(s, OFFSET_HL, Z80Adc16(s, Get16(s, OFFSET_HL), Get16(s, PairOffset(s, op)))); break;
    case ZS_SBC16_F: Set16(s, OFFSET_HL, Z80Sbc16(s, Get16(s, OFFSET_HL), Get16(s, PairOffset(s, op)))); break;
    case ZS_EX_SP_HL_F: Set16(s, HlOffset(s), s->wz); break;
    case ZS_JP_0066_F: s->pc = s->wz = 0x0066; break;
    case ZS_JP_0038_F: s->pc = s->wz = 0x0038; break;
    default: break;
    }
}

// The end of every tick: the pending bits follow the returned pins. Without an NMI pending
// or driven, they are just the INT input, which spares the edge test on nearly every tick.
inline Z80PinWord EndTick(Z80State *s, Z80PinWord out)
{
    uint64_t pending = s->pending_interrupts;
    if (__builtin_expect(((pending | out) & Z80_PIN_NMI) != 0, 0))
        s->pending_interrupts = ((pending | (out & ~s->previous_pins)) & Z80_PIN_NMI) | (out & Z80_PIN_INT);
    else
        s->pending_interrupts = out & Z80_PIN_INT;
    s->previous_pins = out;
    return out;
}

// The end of a tick after the first of a run with its inputs held: no NMI edge can come and
// the INT bit already mirrors the input, so the pending bits stand, and the previous pins
// are stored once, when the run ends.
inline Z80PinWord EndHeldTick(Z80State *, Z80PinWord out)
{
    return out;
}

// One tick of a step of kind KIND: each kind is its own function, so that the tick reaches
// it through one table jump and only the larger ones need saved registers. HELD: a tick
// after the first of a run whose inputs are held.
template <unsigned KIND, bool HELD>
Z80PinWord Step(Z80State *s, Z80PinWord in, unsigned step)
{
    Z80PinWord out = in & ~CONTROL_PINS;
    unsigned op = s->opcode;
    uint8_t data = Z80PinData(in);
    bool wait = (in & Z80_PIN_WAIT) != 0;
    constexpr unsigned kind = KIND;
    s->step = (uint16_t)(step + 1);
    switch (kind) {
    // Fetch and decode.
    case ZS_FETCH: out = FetchT1(s, out); break;
    case ZS_FETCH_T2:
        if (wait) goto hold;
        s->opcode = data;
        break;
    case ZS_FETCH_T3: out = Refresh(s, out); break;
    case ZS_FETCH_T4:
        s->effective_address = Get16(s, HlOffset(s));
        s->step = (s->index_selector ? PROGRAM.indexed : PROGRAM.main)[op];
        break;
    case ZS_IDLE: break;
    case ZS_FETCH_T4_CB:
        s->effective_address = Get16(s, OFFSET_HL);
        s->step = PROGRAM.cb[op];
        break;
    case ZS_FETCH_T4_ED:
        s->effective_address = Get16(s, OFFSET_HL);
        s->step = PROGRAM.ed[op];
        break;
    case ZS_PREFIX_DD:
        s->index_selector = 1;
        out = FetchAfterPrefix(s, out, 1);
        break;
    case ZS_PREFIX_FD:
        s->index_selector = 2;
        out = FetchAfterPrefix(s, out, 1);
        break;
    case ZS_PREFIX_ED:
        s->index_selector = 0;
        out = FetchAfterPrefix(s, out, PROGRAM.ed_fetch_t2);
        break;
    case ZS_PREFIX_CB:
        // After DD or FD this tick is the first of the displacement read.
        if (s->index_selector)
            s->step = PROGRAM.ddcb_entry;
        else
            out = FetchAfterPrefix(s, out, PROGRAM.cb_fetch_t2);
        break;
    case ZS_LATCH_OPCODE: s->opcode = data; break;
    case ZS_DDCB_DISPATCH: s->step = PROGRAM.ddcb[op]; break;

    // Memory reads.
    case ZS_READ_PC:
        if (wait) goto hold;
        out = Drive(out, s->pc++, MEMORY_READ);
        break;
    case ZS_READ_EA:
        if (wait) goto hold;
        out = Drive(out, s->effective_address, MEMORY_READ);
        break;
    case ZS_READ_SP:
        if (wait) goto hold;
        out = Drive(out, s->sp, MEMORY_READ);
        break;
    case ZS_READ_SP1:
        if (wait) goto hold;
        out = Drive(out, s->sp + 1u, MEMORY_READ);
        break;
    case ZS_READ_SP_INC:
        if (wait) goto hold;
        out = Drive(out, s->sp++, MEMORY_READ);
        break;
    case ZS_READ_SP_INC_RETI:
        if (wait) goto hold;
        out = Drive(out, s->sp++, MEMORY_READ | Z80_PIN_RETI);
        break;
    case ZS_READ_WZ:
        if (wait) goto hold;
        out = Drive(out, s->wz, MEMORY_READ);
        break;
    case ZS_READ_WZ_INC:
        if (wait) goto hold;
        out = Drive(out, s->wz++, MEMORY_READ);
        break;
    case ZS_READ_BC:
    case ZS_READ_DE: {
        if (wait) goto hold;
        uint16_t address = Get16(s, kind == ZS_READ_BC ? OFFSET_BC : OFFSET_DE);
        s->wz = (uint16_t)(address + 1);
        out = Drive(out, address, MEMORY_READ);
        break;
    }
    case ZS_LATCH: s->data_latch = data; break;
    case ZS_LATCH_Z: s->wz = (uint16_t)((s->wz & 0xFF00) | data); break;
    case ZS_LATCH_W: s->wz = (uint16_t)((s->wz & 0x00FF) | data << 8); break;
    case ZS_LATCH_W_PC:
        s->wz = (uint16_t)((s->wz & 0x00FF) | data << 8);
        s->pc = s->wz;
        break;
    case ZS_LATCH_R: Reg8(s, op >> 3) = data; break;
    // Beside an (IX+d) operand, H and L are the real registers.
    case ZS_LATCH_REAL_R: RealReg8(s, op >> 3) = data; break;
    case ZS_LATCH_A: s->a = data; break;
    case ZS_LATCH_RP_LO: Bytes(s)[PairOffset(s, op)] = data; break;
    case ZS_LATCH_RP_HI: Bytes(s)[PairOffset(s, op) + 1] = data; break;
    case ZS_LATCH_RP2_LO: Bytes(s)[StackPairOffset(s, op)] = data; break;
    case ZS_LATCH_RP2_HI: Bytes(s)[StackPairOffset(s, op) + 1] = data; break;
    case ZS_LATCH_DISP:
        s->effective_address = (uint16_t)((s->index_selector == 2 ? s->iy : s->ix) + (int8_t)data);
        s->wz = s->effective_address;
        break;
    case ZS_LATCH_JR_CC:
        s->data_latch = data;
        if (!Condition(s->f, (op >> 3) & 3)) s->step = 0;
        break;
    case ZS_LATCH_DJNZ:
        s->data_latch = data;
        if (--s->b == 0) s->step = 0;
        break;
    case ZS_LATCH_W_CALL_CC:
        s->wz = (uint16_t)((s->wz & 0x00FF) | data << 8);
        if (!Condition(s->f, (op >> 3) & 7)) s->step = 0;
        break;
    case ZS_LATCH_IN_R:
        s->f = (uint8_t)((s->f & Z80_FLAG_C) | Z80_SZYXP[data]);
        if (((op >> 3) & 7) != 6) RealReg8(s, op >> 3) = data;
        s->wz = (uint16_t)(Get16(s, OFFSET_BC) + 1);
        break;
    case ZS_LATCH_VECTOR_PC:
        s->wz = (uint16_t)(data << 8 | s->data_latch);
        s->pc = s->wz;
        break;
    case ZS_RET_CC:
        if (!Condition(s->f, (op >> 3) & 7)) s->step = 0;
        break;

    // Memory writes.
    case ZS_WRITE_EA_DL:
        if (wait) goto hold;
        out = DriveData(out, s->effective_address, s->data_latch, MEMORY_WRITE);
        break;
    case ZS_WRITE_EA_R:
        if (wait) goto hold;
        out = DriveData(out, s->effective_address, RealReg8(s, op), MEMORY_WRITE);
        break;
    case ZS_WRITE_BC_A:
    case ZS_WRITE_DE_A: {
        if (wait) goto hold;
        uint16_t address = Get16(s, kind == ZS_WRITE_BC_A ? OFFSET_BC : OFFSET_DE);
        s->wz = (uint16_t)(((address + 1) & 0xFF) | s->a << 8);
        out = DriveData(out, address, s->a, MEMORY_WRITE);
        break;
    }
    case ZS_WRITE_WZ_A:
        if (wait) goto hold;
        out = DriveData(out, s->wz, s->a, MEMORY_WRITE);
        s->wz = (uint16_t)(((s->wz + 1) & 0xFF) | s->a << 8);
        break;
    case ZS_WRITE_WZ_INC_RP_LO:
        if (wait) goto hold;
        out = DriveData(out, s->wz++, Bytes(s)[PairOffset(s, op)], MEMORY_WRITE);
        break;
    case ZS_WRITE_WZ_RP_HI:
        if (wait) goto hold;
        out = DriveData(out, s->wz, Bytes(s)[PairOffset(s, op) + 1], MEMORY_WRITE);
        break;
    case ZS_PUSH_PC_HI:
        if (wait) goto hold;
        out = DriveData(out, --s->sp, (uint8_t)(s->pc >> 8), MEMORY_WRITE);
        break;
    case ZS_PUSH_PC_LO:
        if (wait) goto hold;
        out = DriveData(out, --s->sp, (uint8_t)s->pc, MEMORY_WRITE);
        break;
    case ZS_PUSH_PC_LO_VECTOR:
        if (wait) goto hold;
        out = DriveData(out, --s->sp, (uint8_t)s->pc, MEMORY_WRITE);
        s->wz = (uint16_t)(s->i << 8 | s->data_latch);
        break;
    case ZS_PUSH_RP2_HI:
        if (wait) goto hold;
        out = DriveData(out, --s->sp, Bytes(s)[StackPairOffset(s, op) + 1], MEMORY_WRITE);
        break;
    case ZS_PUSH_RP2_LO:
        if (wait) goto hold;
        out = DriveData(out, --s->sp, Bytes(s)[StackPairOffset(s, op)], MEMORY_WRITE);
        break;
    case ZS_WRITE_SP1_HI:
        if (wait) goto hold;
        out = DriveData(out, s->sp + 1u, Bytes(s)[HlOffset(s) + 1], MEMORY_WRITE);
        break;
    case ZS_WRITE_SP_LO:
        if (wait) goto hold;
        out = DriveData(out, s->sp, Bytes(s)[HlOffset(s)], MEMORY_WRITE);
        break;
    case ZS_WRITE_DE_DL:
        if (wait) goto hold;
        out = DriveData(out, Get16(s, OFFSET_DE), s->data_latch, MEMORY_WRITE);
        break;

    // I/O cycles: reads drive in their third tick, writes in their second.
    case ZS_IO_READ_N: {
        if (wait) goto hold;
        unsigned port = (unsigned)s->a << 8 | s->data_latch;
        s->wz = (uint16_t)(port + 1);
        out = Drive(out, port, IO_READ);
        break;
    }
    case ZS_IO_READ_BC:
        if (wait) goto hold;
        out = Drive(out, Get16(s, OFFSET_BC), IO_READ);
        break;
    case ZS_IO_WRITE_N_A:
        out = DriveData(out, (unsigned)s->a << 8 | s->data_latch, s->a, IO_WRITE);
        s->wz = (uint16_t)(((s->data_latch + 1) & 0xFF) | s->a << 8);
        break;
    case ZS_IO_WRITE_BC_R: {
        unsigned y = (op >> 3) & 7;
        out = DriveData(out, Get16(s, OFFSET_BC), y == 6 ? 0 : RealReg8(s, y), IO_WRITE);
        s->wz = (uint16_t)(Get16(s, OFFSET_BC) + 1);
        break;
    }
    case ZS_IO_WRITE_BC_DL: out = DriveData(out, Get16(s, OFFSET_BC), s->data_latch, IO_WRITE); break;
    case ZS_IO_WAIT:
        if (wait) goto hold;
        break;

    // Work in idle ticks.
    case ZS_INC_DL: s->data_latch = Z80Inc8(s, s->data_latch); break;
    case ZS_DEC_DL: s->data_latch = Z80Dec8(s, s->data_latch); break;
    case ZS_CB_DL:
        s->data_latch = CbResult(s, op, s->data_latch);
        if ((op & 7) != 6) RealReg8(s, op) = s->data_latch;
        break;
    case ZS_RRD_RLD: RotateDigit(s, op); break;
    case ZS_BLOCK_LOAD_END:
        if (!BlockLoadEnd(s, op)) s->step = 0;
        break;
    case ZS_BLOCK_COMPARE_END:
        if (!BlockCompareEnd(s, op)) s->step = 0;
        break;
    case ZS_BLOCK_IN_END:
        if (!BlockInEnd(s, op)) s->step = 0;
        break;
    case ZS_BLOCK_OUT_START: s->b--; break;
    case ZS_BLOCK_OUT_END:
        if (!BlockOutEnd(s, op)) s->step = 0;
        break;
    case ZS_REPEAT:
        s->pc = (uint16_t)(s->pc - 2);
        s->wz = (uint16_t)(s->pc + 1);
        break;

    // Last actions, each followed by tick 1 of the next opcode fetch.
    case ZS_LD_R_R_F:
        Reg8(s, op >> 3) = Reg8(s, op);
        out = FetchT1(s, out);
        break;
    case ZS_ALU_R_F:
        Z80Alu(s, op >> 3, Reg8(s, op));
        out = FetchT1(s, out);
        break;
    case ZS_ALU_DL_F:
        Z80Alu(s, op >> 3, s->data_latch);
        out = FetchT1(s, out);
        break;
    case ZS_INC_R_F:
        Reg8(s, op >> 3) = Z80Inc8(s, Reg8(s, op >> 3));
        out = FetchT1(s, out);
        break;
    case ZS_DEC_R_F:
        Reg8(s, op >> 3) = Z80Dec8(s, Reg8(s, op >> 3));
        out = FetchT1(s, out);
        break;
    case ZS_ACCUMULATOR_F:
        Z80AccumulatorOp(s, op >> 3);
        out = FetchT1(s, out);
        break;
    case ZS_JR_F:
        s->pc = (uint16_t)(s->pc + (int8_t)s->data_latch);
        s->wz = s->pc;
        out = FetchT1(s, out);
        break;
    case ZS_JP_WZ_F:
        s->pc = s->wz;
        out = FetchT1(s, out);
        break;
    case ZS_JP_CC_F:
        if (Condition(s->f, op >> 3)) s->pc = s->wz;
        out = FetchT1(s, out);
        break;
    case ZS_INC_RP_F:
        Set16(s, PairOffset(s, op), Get16(s, PairOffset(s, op)) + 1);
        out = FetchT1(s, out);
        break;
    case ZS_DEC_RP_F:
        Set16(s, PairOffset(s, op), Get16(s, PairOffset(s, op)) - 1);
        out = FetchT1(s, out);
        break;
    case ZS_ADD16_F:
        Set16(s, HlOffset(s), Z80Add16(s, Get16(s, HlOffset(s)), Get16(s, PairOffset(s, op))));
        out = FetchT1(s, out);
        break;
    case ZS_CB_R_F: {
        uint8_t &r = RealReg8(s, op);
        if ((op >> 6) == 1)
            Z80Bit(s, (op >> 3) & 7, r, r);
        else
            r = CbResult(s, op, r);
        out = FetchT1(s, out);
        break;
    }
    case ZS_BIT_DL_F:
        Z80Bit(s, (op >> 3) & 7, s->data_latch, (uint8_t)(s->wz >> 8));
        out = FetchT1(s, out);
        break;
    // EI, RETN and RETI change the enable state after the next fetch's interrupt check.
    case ZS_EI_F:
        s->iff1 = s->iff2 = 0;
        out = FetchT1(s, out);
        s->iff1 = s->iff2 = 1;
        break;
    case ZS_RETN_F:
        out = FetchT1(s, out);
        s->iff1 = s->iff2;
        break;
    case ZS_HALT_F:
        s->pc--;
        out = FetchT1(s, out | Z80_PIN_HALT);
        break;

    // Interrupt responses.
    case ZS_NMI_T2:
        if (wait) goto hold;
        s->iff1 = 0;
        break;
    case ZS_REFRESH: out = Refresh(s, out); break;
    case ZS_INT_T2: s->iff1 = s->iff2 = 0; break;
    case ZS_INTA_T3: out |= Z80_PIN_M1 | Z80_PIN_IORQ; break;
    case ZS_INTA_T4:
        if (wait) goto hold;
        s->data_latch = data;
        break;
    case ZS_INT_DISPATCH:
        if (s->im == 1) {
            s->step = PROGRAM.im1;
        } else if (s->im == 2) {
            s->step = PROGRAM.im2;
        } else {
            // Mode 0 runs the byte on the bus as the instruction.
            s->opcode = s->data_latch;
            s->index_selector = 0;
            s->effective_address = Get16(s, OFFSET_HL);
            s->step = PROGRAM.main[s->opcode];
        }
        break;

    default:
        LastAction(s, kind, op);
        out = FetchT1(s, out);
        break;
    }
    return HELD ? EndHeldTick(s, out) : EndTick(s, out);
hold:
    s->step = (uint16_t)step;
    return HELD ? EndHeldTick(s, out) : EndTick(s, out);
}

using StepHandler = Z80PinWord (*)(Z80State *s, Z80PinWord in, unsigned step);

template <bool HELD, size_t... KINDS>
constexpr std::array<StepHandler, sizeof...(KINDS)> MakeHandlers(std::index_sequence<KINDS...>)
{
    return {Step<KINDS, HELD>...};
}
// Every byte value has an entry, so that the tables need no bounds check.
constexpr std::array<StepHandler, 256> HANDLERS = MakeHandlers<false>(std::make_index_sequence<256>());
constexpr std::array<StepHandler, 256> HELD_HANDLERS = MakeHandlers<true>(std::make_index_sequence<256>());

// Answers a memory request the map holds; false for a request it leaves to the caller.
inline bool AnswerFromMap(const Z80MemoryMap *map, Z80PinWord *pins)
{
    Z80PinWord p = *pins;
    if (!(p & (Z80_PIN_MREQ | Z80_PIN_IORQ | Z80_PIN_HALT))) return true;
    if (p & (Z80_PIN_IORQ | Z80_PIN_HALT)) return false;
    unsigned address = Z80PinAddress(p);
    if (p & Z80_PIN_RD) {
        const uint8_t *page = map->read[address >> 12];
        if (!page) return false;
        *pins = Z80PinSetData(p, page[address & 0xFFF]);
    } else if (p & Z80_PIN_WR) {
        uint8_t *page = map->write[address >> 12];
        if (!page) return false;
        page[address & 0xFFF] = Z80PinData(p);
    }
    return true;
}

} // namespace

Z80PinWord PortZ80Tick(Z80State *s, Z80PinWord in)
{
    unsigned step = s->step;
    return HANDLERS[PROGRAM.ops[step]](s, in, step);
}

// A memory request the map answers is answered at once; the loop stops after any other
// request, and after a halted tick so that the caller can skip the halt. The first tick
// ends as a lone tick does; the rest see the same inputs.
int PortZ80Run(Z80State *s, Z80PinWord *io, const Z80MemoryMap *map, int max_ticks)
{
    if (max_ticks <= 0) return 0;
    unsigned step = s->step;
    Z80PinWord out = HANDLERS[PROGRAM.ops[step]](s, *io, step);
    Z80PinWord pins = out;
    int t = 1;
    if (AnswerFromMap(map, &pins)) {
        while (t < max_ticks) {
            step = s->step;
            pins = out = HELD_HANDLERS[PROGRAM.ops[step]](s, pins, step);
            t++;
            if (!AnswerFromMap(map, &pins)) break;
        }
        s->previous_pins = out;
    }
    *io = pins;
    return t;
}

// Halted between a refetch's first and second ticks, with the pins the last tick returned
// answered by the HALT opcode itself, every 4-tick cycle repeats the last one but for the
// refresh counter, as long as the inputs hold and no interrupt is taken.
int PortZ80SkipHalt(Z80State *s, Z80PinWord pins, int max_ticks)
{
    const Z80PinWord halted = Z80_PIN_HALT | Z80_PIN_M1 | MEMORY_READ;
    if (s->step != 1 || pins != s->previous_pins || (pins & (halted | Z80_PIN_WAIT)) != halted ||
        Z80PinData(pins) != 0x76 || s->opcode != 0x76 || (uint16_t)(Z80PinAddress(pins) + 1) != s->pc)
        return 0;
    if ((s->pending_interrupts & Z80_PIN_NMI) || ((pins & Z80_PIN_INT) && s->iff1)) return 0;
    int cycles = max_ticks / 4;
    s->r = (uint8_t)((s->r & 0x80) | ((s->r + cycles) & 0x7F));
    return 4 * cycles;
}

void PortZ80Reset(Z80State *cpu)
{
    std::memset(cpu, 0, sizeof *cpu);
    cpu->f = cpu->a = cpu->c = cpu->b = cpu->e = cpu->d = cpu->l = cpu->h = 0xFF;
    cpu->ix = cpu->iy = cpu->wz = cpu->sp = 0xFFFF;
    cpu->af_alt = cpu->bc_alt = cpu->de_alt = cpu->hl_alt = 0xFFFF;
}
