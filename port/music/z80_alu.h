/*
 * Turns operands into results and the matching F byte, writing nothing in the processor record but
 * A, F and WZ. The tick in z80_core.cpp has already latched the operands; it calls in here and
 * stores the values that are returned, such as those of the 8-bit increments, the rotates and the
 * 16-bit sums. Two compile-time tables hold per-byte facts, and the flag code looks up sign, zero
 * and parity there. The incoming carry lives in F, so it has to be read before F is overwritten.
 * The block-instruction helpers also rely on the caller having already counted BC or B down.
 */
#pragma once
// What the processor's instructions compute: arithmetic, logic, rotates and their flags.
// Inline so that the tick sequencer keeps them in its own loop.
#include <array>
#include <cstdint>

#include "port/music/z80.h"

// S, Y and X sit at bits 7, 5 and 3, so masking a result byte yields them directly. C is bit 0, so
// `f & Z80_FLAG_C` is a carry of 0 or 1 ready to add.
enum : uint8_t {
    Z80_FLAG_C = 0x01,
    Z80_FLAG_N = 0x02,
    Z80_FLAG_PV = 0x04,
    Z80_FLAG_X = 0x08,
    Z80_FLAG_H = 0x10,
    Z80_FLAG_Y = 0x20,
    Z80_FLAG_Z = 0x40,
    Z80_FLAG_S = 0x80,
};

constexpr uint8_t Z80_FLAGS_SZ_PV = Z80_FLAG_S | Z80_FLAG_Z | Z80_FLAG_PV;
constexpr uint8_t Z80_FLAGS_YX = Z80_FLAG_Y | Z80_FLAG_X;
constexpr uint8_t Z80_FLAGS_SZYX = Z80_FLAG_S | Z80_FLAG_Z | Z80_FLAGS_YX;

// Sign, zero, bits 5 and 3, and even parity of every byte value.
constexpr std::array<uint8_t, 256> Z80MakeSzyxp()
{
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; v++) {
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (v >> b) & 1;
        uint8_t f = (uint8_t)(v & (Z80_FLAG_S | Z80_FLAGS_YX));
        if (v == 0) f |= Z80_FLAG_Z;
        // An even count of set bits sets PV: 0x03 has two, so it does, while 0x01 does not. Zero
        // counts as even, so entry 0 holds both Z and PV (0x44).
        if ((bits & 1) == 0) f |= Z80_FLAG_PV;
        table[v] = f;
    }
    return table;
}
inline constexpr std::array<uint8_t, 256> Z80_SZYXP = Z80MakeSzyxp();

// The main opcodes whose (HL) operand becomes (IX+d) or (IY+d) under a DD or FD prefix.
constexpr std::array<bool, 256> Z80MakeIndirect()
{
    std::array<bool, 256> table{};
    // 0x76 is absent from the 0x70 row because it is HALT, not a load through (HL).
    const uint8_t ops[] = {0x34, 0x35, 0x36, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x70, 0x71, 0x72, 0x73,
                           0x74, 0x75, 0x77, 0x7E, 0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE};
    for (uint8_t op : ops) table[op] = true;
    return table;
}
inline constexpr std::array<bool, 256> Z80_INDIRECT_OPCODE = Z80MakeIndirect();

inline uint8_t Z80Szyx(uint8_t v)
{
    // Arithmetic uses PV for signed overflow, so the table's parity bit must go before the caller
    // ORs in its own.
    return Z80_SZYXP[v] & (uint8_t)~Z80_FLAG_PV;
}

inline void Z80Add8(Z80State *cpu, uint8_t v, unsigned carry)
{
    unsigned a = cpu->a, sum = a + v + carry;
    uint8_t r = (uint8_t)sum;
    // a ^ v ^ r leaves the carries that entered each bit, so bit 4 is the half carry. Overflow
    // needs operands of equal sign and a result of the other; >> 5 moves bit 7 to PV. For 0x7F +
    // 1, r is 0x80 and F becomes 0x94: S, H and PV.
    cpu->f = (uint8_t)(Z80Szyx(r) | ((a ^ v ^ r) & Z80_FLAG_H) | (((a ^ ~v) & (a ^ r) & 0x80) >> 5) | (sum >> 8));
    cpu->a = r;
}

// The flags of a - v - carry; Y and X come from the caller's choice (result or operand).
inline uint8_t Z80SubFlags(uint8_t a, uint8_t v, unsigned carry, uint8_t *result)
{
    // The unsigned difference wraps below zero, so bit 8 is the borrow: 0 - 1 gives r = 0xFF with
    // S, H, N and C set (0x93).
    unsigned diff = (unsigned)a - v - carry;
    uint8_t r = (uint8_t)diff;
    *result = r;
    return (uint8_t)((Z80_SZYXP[r] & (Z80_FLAG_S | Z80_FLAG_Z)) | Z80_FLAG_N | ((a ^ v ^ r) & Z80_FLAG_H) |
                     (((a ^ v) & (a ^ r) & 0x80) >> 5) | ((diff >> 8) & Z80_FLAG_C));
}

inline void Z80Sub8(Z80State *cpu, uint8_t v, unsigned carry)
{
    uint8_t r;
    uint8_t f = Z80SubFlags(cpu->a, v, carry, &r);
    cpu->f = (uint8_t)(f | (r & Z80_FLAGS_YX));
    cpu->a = r;
}

inline void Z80Cp8(Z80State *cpu, uint8_t v)
{
    uint8_t r;
    uint8_t f = Z80SubFlags(cpu->a, v, 0, &r);
    // A compare leaves A alone, and Y and X come from the operand, where a subtraction takes them
    // from the result.
    cpu->f = (uint8_t)(f | (v & Z80_FLAGS_YX));
}

// ADD, ADC, SUB, SBC, AND, XOR, OR, CP by the opcode's bits 3-5.
inline void Z80Alu(Z80State *cpu, unsigned op, uint8_t v)
{
    // Callers pass the opcode shifted right by 3 with its upper bits still on, so the mask is
    // needed: 0x90 >> 3 is 0x12, which selects case 2.
    switch (op & 7) {
    case 0: Z80Add8(cpu, v, 0); break;
    case 1: Z80Add8(cpu, v, cpu->f & Z80_FLAG_C); break;
    case 2: Z80Sub8(cpu, v, 0); break;
    case 3: Z80Sub8(cpu, v, cpu->f & Z80_FLAG_C); break;
    case 4:
        cpu->a &= v;
        // PV is parity for the three logic operations, and N and C are cleared; AND alone sets H.
        cpu->f = Z80_SZYXP[cpu->a] | Z80_FLAG_H;
        break;
    case 5:
        cpu->a ^= v;
        cpu->f = Z80_SZYXP[cpu->a];
        break;
    case 6:
        cpu->a |= v;
        cpu->f = Z80_SZYXP[cpu->a];
        break;
    default: Z80Cp8(cpu, v); break;
    }
}

inline uint8_t Z80Inc8(Z80State *cpu, uint8_t v)
{
    uint8_t r = (uint8_t)(v + 1);
    // Carry survives an increment. Overflow has a single case, 0x7F to 0x80, so the operand is
    // compared instead of deriving it from signs.
    cpu->f = (uint8_t)((cpu->f & Z80_FLAG_C) | Z80Szyx(r) | ((v ^ r) & Z80_FLAG_H) | (v == 0x7F ? Z80_FLAG_PV : 0));
    return r;
}

inline uint8_t Z80Dec8(Z80State *cpu, uint8_t v)
{
    uint8_t r = (uint8_t)(v - 1);
    cpu->f = (uint8_t)((cpu->f & Z80_FLAG_C) | Z80_FLAG_N | Z80Szyx(r) | ((v ^ r) & Z80_FLAG_H) |
                       (v == 0x80 ? Z80_FLAG_PV : 0));
    return r;
}

inline void Z80Daa(Z80State *cpu)
{
    uint8_t a = cpu->a, corr = 0, carry = cpu->f & Z80_FLAG_C;
    // Both digit tests look at the uncorrected A. After 0x15 + 0x27 = 0x3C the low digit exceeds
    // 9, so 6 is added and A becomes 0x42. For 0x9A both tests hold, and adding 0x66 gives 0x00
    // with carry. A carry already set stays set.
    if ((a & 0x0F) > 9 || (cpu->f & Z80_FLAG_H)) corr = 6;
    if (a > 0x99 || carry) {
        corr |= 0x60;
        carry = Z80_FLAG_C;
    }
    uint8_t r = (cpu->f & Z80_FLAG_N) ? (uint8_t)(a - corr) : (uint8_t)(a + corr);
    cpu->f = (uint8_t)(Z80_SZYXP[r] | ((a ^ r) & Z80_FLAG_H) | (cpu->f & Z80_FLAG_N) | carry);
    cpu->a = r;
}

// RLCA, RRCA, RLA, RRA, DAA, CPL, SCF, CCF by the opcode's bits 3-5.
inline void Z80AccumulatorOp(Z80State *cpu, unsigned op)
{
    // S, Z and PV pass through the four rotates, SCF and CCF unchanged, unlike in the CB rotates,
    // which recompute them.
    uint8_t a = cpu->a, keep = cpu->f & Z80_FLAGS_SZ_PV, out;
    switch (op & 7) {
    case 0:
        out = a >> 7;
        a = (uint8_t)((a << 1) | out);
        break;
    case 1:
        out = a & 1;
        a = (uint8_t)((a >> 1) | (out << 7));
        break;
    case 2:
        out = a >> 7;
        a = (uint8_t)((a << 1) | (cpu->f & Z80_FLAG_C));
        break;
    case 3:
        out = a & 1;
        a = (uint8_t)((a >> 1) | ((cpu->f & Z80_FLAG_C) << 7));
        break;
    // This case and those below write F themselves and return, because the shared tail would
    // replace it using `out`, which they never set.
    case 4: Z80Daa(cpu); return;
    case 5:
        cpu->a = (uint8_t)~a;
        cpu->f =
            (uint8_t)((cpu->f & (Z80_FLAGS_SZ_PV | Z80_FLAG_C)) | Z80_FLAG_H | Z80_FLAG_N | (cpu->a & Z80_FLAGS_YX));
        return;
    case 6: cpu->f = (uint8_t)(keep | Z80_FLAG_C | (a & Z80_FLAGS_YX)); return;
    // The old carry moves into H, and C is set only if it was clear.
    default: cpu->f = (uint8_t)(keep | ((cpu->f & Z80_FLAG_C) ? Z80_FLAG_H : Z80_FLAG_C) | (a & Z80_FLAGS_YX)); return;
    }
    cpu->a = a;
    cpu->f = (uint8_t)(keep | (a & Z80_FLAGS_YX) | out);
}

// RLC, RRC, RL, RR, SLA, SRA, SLL, SRL by the CB opcode's bits 3-5.
inline uint8_t Z80Rotate(Z80State *cpu, unsigned op, uint8_t v)
{
    unsigned c = cpu->f & Z80_FLAG_C, out;
    uint8_t r;
    switch (op & 7) {
    case 0:
        out = v >> 7;
        r = (uint8_t)((v << 1) | out);
        break;
    case 1:
        out = v & 1;
        r = (uint8_t)((v >> 1) | (out << 7));
        break;
    case 2:
        out = v >> 7;
        r = (uint8_t)((v << 1) | c);
        break;
    case 3:
        out = v & 1;
        r = (uint8_t)((v >> 1) | (c << 7));
        break;
    case 4:
        out = v >> 7;
        r = (uint8_t)(v << 1);
        break;
    case 5:
        out = v & 1;
        // Bit 7 is copied back to keep the sign: 0x82 becomes 0xC1 with carry 0.
        r = (uint8_t)((v >> 1) | (v & 0x80));
        break;
    case 6:
        out = v >> 7;
        // A one enters at bit 0, so 0x80 becomes 0x01 with carry 1.
        r = (uint8_t)((v << 1) | 1);
        break;
    default:
        out = v & 1;
        r = v >> 1;
        break;
    }
    cpu->f = (uint8_t)(Z80_SZYXP[r] | out);
    return r;
}

// BIT b: Y and X come from `yx` (the operand, or WZ's high byte for a memory operand).
inline void Z80Bit(Z80State *cpu, unsigned bit, uint8_t v, uint8_t yx)
{
    // Z and PV both report a clear bit; S can be set only by testing bit 7. Carry is kept and N
    // cleared.
    uint8_t f = (uint8_t)((cpu->f & Z80_FLAG_C) | Z80_FLAG_H | (yx & Z80_FLAGS_YX));
    if (!(v & (1u << bit)))
        f |= Z80_FLAG_Z | Z80_FLAG_PV;
    else if (bit == 7)
        f |= Z80_FLAG_S;
    cpu->f = f;
}

inline uint16_t Z80Add16(Z80State *cpu, uint16_t a, uint16_t v)
{
    unsigned sum = (unsigned)a + v;
    cpu->wz = (uint16_t)(a + 1);
    // Shifting by 8 lines the high byte up with the flag bits, so H is the carry out of bit 11:
    // 0x0FFF + 1 sets it. S, Z and PV are kept, unlike in the two functions below.
    cpu->f = (uint8_t)((cpu->f & Z80_FLAGS_SZ_PV) | ((sum >> 8) & Z80_FLAGS_YX) | (((a ^ v ^ sum) >> 8) & Z80_FLAG_H) |
                       (sum >> 16));
    return (uint16_t)sum;
}

inline uint16_t Z80Adc16(Z80State *cpu, uint16_t a, uint16_t v)
{
    unsigned sum = (unsigned)a + v + (cpu->f & Z80_FLAG_C);
    uint16_t r = (uint16_t)sum;
    cpu->wz = (uint16_t)(a + 1);
    // Bit 14 of the result would land on Z after the shift, so it is masked out and Z is taken
    // from all 16 bits; otherwise 0x4000 would read as zero.
    cpu->f = (uint8_t)(((r >> 8) & Z80_FLAGS_SZYX & ~Z80_FLAG_Z) | (r == 0 ? Z80_FLAG_Z : 0) |
                       (((a ^ v ^ sum) >> 8) & Z80_FLAG_H) | (((a ^ ~v) & (a ^ r) & 0x8000) >> 13) | (sum >> 16));
    return r;
}

inline uint16_t Z80Sbc16(Z80State *cpu, uint16_t a, uint16_t v)
{
    unsigned diff = (unsigned)a - v - (cpu->f & Z80_FLAG_C);
    uint16_t r = (uint16_t)diff;
    cpu->wz = (uint16_t)(a + 1);
    // Overflow here needs operands of different sign: 0x8000 - 1 = 0x7FFF sets PV. A borrow wraps
    // the unsigned difference, which sets its bit 16.
    cpu->f = (uint8_t)(((r >> 8) & Z80_FLAGS_SZYX & ~Z80_FLAG_Z) | (r == 0 ? Z80_FLAG_Z : 0) | Z80_FLAG_N |
                       (((a ^ v ^ diff) >> 8) & Z80_FLAG_H) | (((a ^ v) & (a ^ r) & 0x8000) >> 13) |
                       ((diff >> 16) & Z80_FLAG_C));
    return r;
}

// LDI and LDD flags once BC has been decremented.
inline void Z80BlockLoadFlags(Z80State *cpu, uint8_t moved, uint16_t bc)
{
    // X is bit 3 of A plus the moved byte, but Y is its bit 1, hence the shift by 4. PV means BC
    // has not reached zero.
    uint8_t n = (uint8_t)(cpu->a + moved);
    cpu->f = (uint8_t)((cpu->f & (Z80_FLAG_S | Z80_FLAG_Z | Z80_FLAG_C)) | (n & Z80_FLAG_X) | ((n << 4) & Z80_FLAG_Y) |
                       (bc ? Z80_FLAG_PV : 0));
}

// CPI and CPD flags once BC has been decremented.
inline void Z80BlockCompareFlags(Z80State *cpu, uint8_t v, uint16_t bc)
{
    uint8_t d = (uint8_t)(cpu->a - v);
    uint8_t h = (cpu->a ^ v ^ d) & Z80_FLAG_H;
    // Y and X come from the difference less the half borrow: with A = 0x10 and v = 0x01, d is 0x0F
    // and n is 0x0E, setting both. Z reports a match, and carry is kept.
    uint8_t n = (uint8_t)(d - (h ? 1 : 0));
    cpu->f = (uint8_t)((cpu->f & Z80_FLAG_C) | Z80_FLAG_N | (Z80_SZYXP[d] & (Z80_FLAG_S | Z80_FLAG_Z)) | h |
                       (n & Z80_FLAG_X) | ((n << 4) & Z80_FLAG_Y) | (bc ? Z80_FLAG_PV : 0));
}

// INI, IND, OUTI and OUTD flags once B has been decremented; `k` is the byte plus its partner.
inline void Z80BlockIoFlags(Z80State *cpu, uint8_t moved, unsigned k)
{
    // S, Z, Y and X describe the counter, not the byte moved. The byte's bit 7 gives N, and a sum
    // over 255, such as 0x90 + 0x80, sets H and C together.
    uint8_t b = cpu->b;
    cpu->f = (uint8_t)(Z80Szyx(b) | ((moved & 0x80) ? Z80_FLAG_N : 0) | (k > 255 ? Z80_FLAG_H | Z80_FLAG_C : 0) |
                       (Z80_SZYXP[(uint8_t)((k & 7) ^ b)] & Z80_FLAG_PV));
}
