/*
 * Lays out Z80 timing as data: constexpr functions append runs of step codes to one flat array and
 * record, for each opcode, the index where its run starts. Z80BuildProgram lays the fetch run
 * first, then the prefix and interrupt runs, then fills the five opcode tables. An opcode's run
 * leaves out the ticks of its own fetch. No length is stored, so a run ends by its last step: an
 * opcode fetch, a step that also drives one, or a decoding, prefix or dispatch step that leads
 * elsewhere.
 */
#pragma once
// The tick programs: every instruction and response as a run of one-tick steps.
// The processor's step field is an index into Z80Program::ops; index 0 is the opcode
// fetch that begins an instruction. A step whose name ends in _F does its work and
// then drives tick 1 of the next opcode fetch in the same tick.
#include <array>
#include <cstdint>
#include <initializer_list>

#include "port/music/z80_alu.h"

// The codes are stored as bytes in ops, so there can be at most 256. ZS_FETCH has to stay first:
// its value 0 is what the zero-filled entries past the programs hold.
enum Z80Step : uint8_t {
    // Opcode fetch and decoding.
    ZS_FETCH,
    ZS_FETCH_T2,
    ZS_FETCH_T3,
    ZS_FETCH_T4,
    ZS_FETCH_T4_CB,
    ZS_FETCH_T4_ED,
    ZS_PREFIX_DD,
    ZS_PREFIX_FD,
    ZS_PREFIX_ED,
    ZS_PREFIX_CB,
    ZS_LATCH_OPCODE,
    ZS_DDCB_DISPATCH,
    ZS_IDLE,
    // Memory reads: a drive step (samples WAIT) and a latch step.
    ZS_READ_PC,
    ZS_READ_EA,
    ZS_READ_SP,
    ZS_READ_SP1,
    ZS_READ_SP_INC,
    ZS_READ_SP_INC_RETI,
    ZS_READ_WZ,
    ZS_READ_WZ_INC,
    ZS_READ_BC,
    ZS_READ_DE,
    ZS_LATCH,
    ZS_LATCH_Z,
    ZS_LATCH_W,
    ZS_LATCH_W_PC,
    ZS_LATCH_R,
    ZS_LATCH_REAL_R,
    ZS_LATCH_A,
    ZS_LATCH_RP_LO,
    ZS_LATCH_RP_HI,
    ZS_LATCH_RP2_LO,
    ZS_LATCH_RP2_HI,
    ZS_LATCH_DISP,
    ZS_LATCH_JR_CC,
    ZS_LATCH_DJNZ,
    ZS_LATCH_W_CALL_CC,
    ZS_LATCH_IN_R,
    ZS_LATCH_VECTOR_PC,
    ZS_RET_CC,
    // Memory writes (drive steps, sample WAIT).
    ZS_WRITE_EA_DL,
    ZS_WRITE_EA_R,
    ZS_WRITE_BC_A,
    ZS_WRITE_DE_A,
    ZS_WRITE_WZ_A,
    ZS_WRITE_WZ_INC_RP_LO,
    ZS_WRITE_WZ_RP_HI,
    ZS_PUSH_PC_HI,
    ZS_PUSH_PC_LO,
    ZS_PUSH_PC_LO_VECTOR,
    ZS_PUSH_RP2_HI,
    ZS_PUSH_RP2_LO,
    ZS_WRITE_SP1_HI,
    ZS_WRITE_SP_LO,
    ZS_WRITE_DE_DL,
    // I/O cycles.
    ZS_IO_READ_N,
    ZS_IO_READ_BC,
    ZS_IO_WRITE_N_A,
    ZS_IO_WRITE_BC_R,
    ZS_IO_WRITE_BC_DL,
    ZS_IO_WAIT,
    // Work done in an idle tick of a longer instruction.
    ZS_INC_DL,
    ZS_DEC_DL,
    ZS_CB_DL,
    ZS_RRD_RLD,
    ZS_BLOCK_LOAD_END,
    ZS_BLOCK_COMPARE_END,
    ZS_BLOCK_IN_END,
    ZS_BLOCK_OUT_START,
    ZS_BLOCK_OUT_END,
    ZS_REPEAT,
    // Last actions, each followed by the next opcode fetch.
    ZS_EX_AF_F,
    ZS_EXX_F,
    ZS_EX_DE_HL_F,
    ZS_JP_HL_F,
    ZS_LD_SP_HL_F,
    ZS_DI_F,
    ZS_EI_F,
    ZS_HALT_F,
    ZS_LD_R_R_F,
    ZS_ALU_R_F,
    ZS_ALU_DL_F,
    ZS_INC_R_F,
    ZS_DEC_R_F,
    ZS_ACCUMULATOR_F,
    ZS_INC_RP_F,
    ZS_DEC_RP_F,
    ZS_ADD16_F,
    ZS_JR_F,
    ZS_JP_WZ_F,
    ZS_JP_CC_F,
    ZS_RST_F,
    ZS_RETN_F,
    ZS_NEG_F,
    ZS_IM_F,
    ZS_LD_I_A_F,
    ZS_LD_R_A_F,
    ZS_LD_A_I_F,
    ZS_LD_A_R_F,
    ZS_ADC16_F,
    ZS_SBC16_F,
    ZS_CB_R_F,
    ZS_BIT_DL_F,
    ZS_EX_SP_HL_F,
    // Interrupt responses.
    ZS_NMI_T2,
    ZS_REFRESH,
    ZS_INT_T2,
    ZS_INTA_T3,
    ZS_INTA_T4,
    ZS_INT_DISPATCH,
    ZS_JP_0066_F,
    ZS_JP_0038_F,
};

// Every 16-bit step has an entry; those past the programs are 0, an opcode fetch, so a
// damaged step field starts a fresh instruction.
constexpr int Z80_PROGRAM_CAPACITY = 0x10000;

struct Z80Program {
    std::array<uint8_t, Z80_PROGRAM_CAPACITY> ops;
    uint16_t size;
    std::array<uint16_t, 256> main, indexed, cb, ed, ddcb;
    uint16_t cb_fetch_t2, ed_fetch_t2, ddcb_entry, nmi, irq, im1, im2;
};

struct Z80ProgramBuilder {
    Z80Program p{};
    std::array<uint16_t, 256> single{};

    // Appends the steps and returns where they start. Longer runs are stored anew on each call,
    // but the 56 register forms in 0x80 to 0xBF all get the same index for ZS_ALU_R_F. Zero in
    // single means not stored yet; the plus one keeps that apart from index 0, a real place.
    constexpr uint16_t add(std::initializer_list<uint8_t> steps)
    {
        // One-step programs are shared; `single` holds their index plus one.
        if (steps.size() == 1 && single[*steps.begin()]) return (uint16_t)(single[*steps.begin()] - 1);
        uint16_t start = p.size;
        for (uint8_t s : steps) p.ops[p.size++] = s;
        if (steps.size() == 1) single[*steps.begin()] = (uint16_t)(start + 1);
        return start;
    }
    // The displacement read and its 5 idle ticks, then the (HL) form's own steps.
    constexpr uint16_t add_indexed(std::initializer_list<uint8_t> tail)
    {
        // The two runs must lie next to each other, so the tail needs at least two steps: a
        // one-step tail could resolve to a shared copy elsewhere. LD r,(IX+d) takes 8 ticks for
        // its two fetches, 8 here and 3 for the read, 19 in all.
        uint16_t start = add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_DISP, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE});
        add(tail);
        return start;
    }
};

// Splits the opcode into bits 7-6 (x), 5-3 (y), 2-0 (z) and bit 3 (q) and picks the run by these.
// The last step already belongs to the next instruction: 0x46, LD B,(HL), has x 1, y 0, z 6 and
// takes 4 fetch ticks plus 3.
constexpr uint16_t Z80BuildMainOpcode(Z80ProgramBuilder &b, unsigned op)
{
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, q = y & 1;
    if (x == 1) {
        // 0x76 has both y 6 and z 6, so it must be caught before the two tests for a memory
        // operand.
        if (op == 0x76) return b.add({ZS_HALT_F});
        if (z == 6) return b.add({ZS_IDLE, ZS_READ_EA, ZS_LATCH_R, ZS_FETCH});
        if (y == 6) return b.add({ZS_IDLE, ZS_WRITE_EA_R, ZS_IDLE, ZS_FETCH});
        return b.add({ZS_LD_R_R_F});
    }
    if (x == 2) return z == 6 ? b.add({ZS_IDLE, ZS_READ_EA, ZS_LATCH, ZS_ALU_DL_F}) : b.add({ZS_ALU_R_F});
    if (x == 0) {
        switch (z) {
        case 0:
            if (y == 0) return b.add({ZS_FETCH});
            if (y == 1) return b.add({ZS_EX_AF_F});
            // The first idle tick stretches the opcode fetch to 5. A DJNZ that jumps takes 4 + 9 =
            // 13 ticks and one that falls through 8, so the five idle ticks after the latch belong
            // to the jump.
            if (y == 2)
                return b.add({ZS_IDLE, ZS_IDLE, ZS_READ_PC, ZS_LATCH_DJNZ, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE,
                              ZS_JR_F});
            return b.add({ZS_IDLE, ZS_READ_PC, y == 3 ? ZS_LATCH : ZS_LATCH_JR_CC, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE,
                          ZS_IDLE, ZS_JR_F});
        case 1:
            if (q == 0)
                return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_RP_LO, ZS_IDLE, ZS_READ_PC, ZS_LATCH_RP_HI, ZS_FETCH});
            return b.add({ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_ADD16_F});
        case 2:
            switch (y) {
            case 0: return b.add({ZS_IDLE, ZS_WRITE_BC_A, ZS_IDLE, ZS_FETCH});
            case 1: return b.add({ZS_IDLE, ZS_READ_BC, ZS_LATCH_A, ZS_FETCH});
            case 2: return b.add({ZS_IDLE, ZS_WRITE_DE_A, ZS_IDLE, ZS_FETCH});
            case 3: return b.add({ZS_IDLE, ZS_READ_DE, ZS_LATCH_A, ZS_FETCH});
            case 4:
                return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_PC, ZS_LATCH_W, ZS_IDLE,
                              ZS_WRITE_WZ_INC_RP_LO, ZS_IDLE, ZS_IDLE, ZS_WRITE_WZ_RP_HI, ZS_IDLE, ZS_FETCH});
            case 5:
                return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_PC, ZS_LATCH_W, ZS_IDLE, ZS_READ_WZ_INC,
                              ZS_LATCH_RP_LO, ZS_IDLE, ZS_READ_WZ, ZS_LATCH_RP_HI, ZS_FETCH});
            case 6:
                return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_PC, ZS_LATCH_W, ZS_IDLE, ZS_WRITE_WZ_A,
                              ZS_IDLE, ZS_FETCH});
            default:
                return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_PC, ZS_LATCH_W, ZS_IDLE, ZS_READ_WZ_INC,
                              ZS_LATCH_A, ZS_FETCH});
            }
        case 3: return b.add({ZS_IDLE, ZS_IDLE, q ? ZS_DEC_RP_F : ZS_INC_RP_F});
        case 4:
        case 5:
            if (y == 6)
                return b.add({ZS_IDLE, ZS_READ_EA, ZS_LATCH, z == 4 ? ZS_INC_DL : ZS_DEC_DL, ZS_IDLE, ZS_WRITE_EA_DL,
                              ZS_IDLE, ZS_FETCH});
            return b.add({z == 4 ? ZS_INC_R_F : ZS_DEC_R_F});
        case 6:
            if (y == 6) return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH, ZS_IDLE, ZS_WRITE_EA_DL, ZS_IDLE, ZS_FETCH});
            return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_R, ZS_FETCH});
        default: return b.add({ZS_ACCUMULATOR_F});
        }
    }
    switch (z) {
    case 0:
        return b.add(
            {ZS_RET_CC, ZS_IDLE, ZS_READ_SP_INC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_SP_INC, ZS_LATCH_W_PC, ZS_FETCH});
    case 1:
        if (q == 0)
            return b.add(
                {ZS_IDLE, ZS_READ_SP_INC, ZS_LATCH_RP2_LO, ZS_IDLE, ZS_READ_SP_INC, ZS_LATCH_RP2_HI, ZS_FETCH});
        switch (y) {
        case 1: return b.add({ZS_IDLE, ZS_READ_SP_INC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_SP_INC, ZS_LATCH_W_PC, ZS_FETCH});
        case 3: return b.add({ZS_EXX_F});
        case 5: return b.add({ZS_JP_HL_F});
        default: return b.add({ZS_IDLE, ZS_IDLE, ZS_LD_SP_HL_F});
        }
    case 2: return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_PC, ZS_LATCH_W, ZS_JP_CC_F});
    case 3:
        switch (y) {
        case 0: return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_PC, ZS_LATCH_W, ZS_JP_WZ_F});
        case 1: return b.add({ZS_PREFIX_CB});
        // An I/O cycle lasts 4 ticks, one of them a built-in wait. The write is driven in its
        // second tick, before that wait; the read in the next case is driven in the third. Both
        // instructions take 11 ticks.
        case 2: return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH, ZS_IDLE, ZS_IO_WRITE_N_A, ZS_IO_WAIT, ZS_IDLE, ZS_FETCH});
        case 3: return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH, ZS_IDLE, ZS_IDLE, ZS_IO_READ_N, ZS_LATCH_A, ZS_FETCH});
        case 4:
            return b.add({ZS_IDLE, ZS_READ_SP, ZS_LATCH_Z, ZS_IDLE, ZS_READ_SP1, ZS_LATCH_W, ZS_IDLE, ZS_IDLE,
                          ZS_WRITE_SP1_HI, ZS_IDLE, ZS_IDLE, ZS_WRITE_SP_LO, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_EX_SP_HL_F});
        case 5: return b.add({ZS_EX_DE_HL_F});
        case 6: return b.add({ZS_DI_F});
        default: return b.add({ZS_EI_F});
        }
    case 4:
        // CALL cc reads both address bytes whether or not it calls. Without a call it is over
        // after the sixth step, at 10 ticks; with one it goes on to 17.
        return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_PC, ZS_LATCH_W_CALL_CC, ZS_IDLE, ZS_IDLE,
                      ZS_PUSH_PC_HI, ZS_IDLE, ZS_IDLE, ZS_PUSH_PC_LO, ZS_IDLE, ZS_JP_WZ_F});
    case 5:
        if (q == 0)
            return b.add({ZS_IDLE, ZS_IDLE, ZS_PUSH_RP2_HI, ZS_IDLE, ZS_IDLE, ZS_PUSH_RP2_LO, ZS_IDLE, ZS_FETCH});
        if (y == 1)
            return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_PC, ZS_LATCH_W, ZS_IDLE, ZS_IDLE,
                          ZS_PUSH_PC_HI, ZS_IDLE, ZS_IDLE, ZS_PUSH_PC_LO, ZS_IDLE, ZS_JP_WZ_F});
        return b.add({y == 3 ? ZS_PREFIX_DD : y == 5 ? ZS_PREFIX_ED : ZS_PREFIX_FD});
    case 6: return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH, ZS_ALU_DL_F});
    default: return b.add({ZS_IDLE, ZS_IDLE, ZS_PUSH_PC_HI, ZS_IDLE, ZS_IDLE, ZS_PUSH_PC_LO, ZS_IDLE, ZS_RST_F});
    }
}

// Under DD or FD: the opcodes whose memory operand becomes (IX+d) or (IY+d).
constexpr uint16_t Z80BuildIndexedOpcode(Z80ProgramBuilder &b, unsigned op)
{
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    // Reading n overlaps the address calculation: it fills three of the five ticks and two idle
    // ones follow, so add_indexed does not fit. The total is 8 + 3 + 5 + 3 = 19 ticks.
    if (op == 0x36)
        return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_DISP, ZS_IDLE, ZS_READ_PC, ZS_LATCH, ZS_IDLE, ZS_IDLE, ZS_IDLE,
                      ZS_WRITE_EA_DL, ZS_IDLE, ZS_FETCH});
    if (op == 0x34 || op == 0x35)
        return b.add_indexed({ZS_IDLE, ZS_READ_EA, ZS_LATCH, op == 0x34 ? ZS_INC_DL : ZS_DEC_DL, ZS_IDLE,
                              ZS_WRITE_EA_DL, ZS_IDLE, ZS_FETCH});
    // Under DD, 0x66 loads H itself, while 0x26, LD H,n, loads the high half of IX. The main table
    // uses ZS_LATCH_R for both opcodes, so the memory form needs a latch step of its own here.
    if (x == 1 && z == 6) return b.add_indexed({ZS_IDLE, ZS_READ_EA, ZS_LATCH_REAL_R, ZS_FETCH});
    if (x == 1 && y == 6) return b.add_indexed({ZS_IDLE, ZS_WRITE_EA_R, ZS_IDLE, ZS_FETCH});
    return b.add_indexed({ZS_IDLE, ZS_READ_EA, ZS_LATCH, ZS_ALU_DL_F});
}

constexpr uint16_t Z80BuildEdOpcode(Z80ProgramBuilder &b, unsigned op)
{
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, q = y & 1;
    const uint8_t repeat_tail[] = {ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_REPEAT, ZS_FETCH};
    // The block instructions: y 4 and 5 make a single pass, y 6 and 7 repeat. Each body has 8
    // steps, so a pass takes 16 ticks with the two fetches.
    if (x == 2 && y >= 4 && z <= 3) {
        uint16_t start;
        if (z == 0)
            start =
                b.add({ZS_IDLE, ZS_READ_EA, ZS_LATCH, ZS_IDLE, ZS_WRITE_DE_DL, ZS_IDLE, ZS_IDLE, ZS_BLOCK_LOAD_END});
        else if (z == 1)
            start = b.add({ZS_IDLE, ZS_READ_EA, ZS_LATCH, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_BLOCK_COMPARE_END});
        else if (z == 2)
            start =
                b.add({ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IO_READ_BC, ZS_LATCH, ZS_IDLE, ZS_WRITE_EA_DL, ZS_BLOCK_IN_END});
        else
            start = b.add({ZS_BLOCK_OUT_START, ZS_IDLE, ZS_READ_EA, ZS_LATCH, ZS_IDLE, ZS_IO_WRITE_BC_DL, ZS_IO_WAIT,
                           ZS_BLOCK_OUT_END});
        // The tail has to lie directly behind the body. Single-pass opcodes get it too, so whether
        // its 5 extra ticks are spent, 21 instead of 16, is not settled by the layout.
        for (uint8_t s : repeat_tail) b.p.ops[b.p.size++] = s;
        return start;
    }
    if (x != 1) return b.add({ZS_FETCH});
    switch (z) {
    case 0: return b.add({ZS_IDLE, ZS_IDLE, ZS_IO_READ_BC, ZS_LATCH_IN_R, ZS_FETCH});
    case 1: return b.add({ZS_IDLE, ZS_IO_WRITE_BC_R, ZS_IO_WAIT, ZS_IDLE, ZS_FETCH});
    case 2: return b.add({ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_IDLE, q ? ZS_ADC16_F : ZS_SBC16_F});
    case 3:
        if (q == 0)
            return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_PC, ZS_LATCH_W, ZS_IDLE,
                          ZS_WRITE_WZ_INC_RP_LO, ZS_IDLE, ZS_IDLE, ZS_WRITE_WZ_RP_HI, ZS_IDLE, ZS_FETCH});
        return b.add({ZS_IDLE, ZS_READ_PC, ZS_LATCH_Z, ZS_IDLE, ZS_READ_PC, ZS_LATCH_W, ZS_IDLE, ZS_READ_WZ_INC,
                      ZS_LATCH_RP_LO, ZS_IDLE, ZS_READ_WZ, ZS_LATCH_RP_HI, ZS_FETCH});
    case 4: return b.add({ZS_NEG_F});
    case 5:
        return b.add({ZS_IDLE, y == 0 ? ZS_READ_SP_INC : ZS_READ_SP_INC_RETI, ZS_LATCH_Z, ZS_IDLE, ZS_READ_SP_INC,
                      ZS_LATCH_W_PC, ZS_RETN_F});
    case 6: return b.add({ZS_IM_F});
    default:
        switch (y) {
        case 0: return b.add({ZS_IDLE, ZS_LD_I_A_F});
        case 1: return b.add({ZS_IDLE, ZS_LD_R_A_F});
        case 2: return b.add({ZS_IDLE, ZS_LD_A_I_F});
        case 3: return b.add({ZS_IDLE, ZS_LD_A_R_F});
        case 4:
        case 5:
            return b.add({ZS_IDLE, ZS_READ_EA, ZS_LATCH, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_RRD_RLD, ZS_IDLE, ZS_WRITE_EA_DL,
                          ZS_IDLE, ZS_FETCH});
        default: return b.add({ZS_FETCH});
        }
    }
}

constexpr uint16_t Z80BuildCbOpcode(Z80ProgramBuilder &b, unsigned op)
{
    // The BIT group, 0x40 to 0x7F, tests without writing back, so its memory form stops before the
    // write cycle: 12 ticks against 15.
    bool bit = (op >> 6) == 1;
    if ((op & 7) != 6) return b.add({ZS_CB_R_F});
    if (bit) return b.add({ZS_IDLE, ZS_READ_EA, ZS_LATCH, ZS_IDLE, ZS_BIT_DL_F});
    return b.add({ZS_IDLE, ZS_READ_EA, ZS_LATCH, ZS_CB_DL, ZS_IDLE, ZS_WRITE_EA_DL, ZS_IDLE, ZS_FETCH});
}

// DD CB d op: the operation always works on (IX+d); the steps after its 2 idle ticks.
constexpr uint16_t Z80BuildDdcbOpcode(Z80ProgramBuilder &b, unsigned op)
{
    // The low three bits are not looked at: DD CB d 00 gets the same steps as DD CB d 06.
    if ((op >> 6) == 1) return b.add({ZS_IDLE, ZS_READ_EA, ZS_LATCH, ZS_IDLE, ZS_BIT_DL_F});
    return b.add({ZS_IDLE, ZS_READ_EA, ZS_LATCH, ZS_CB_DL, ZS_IDLE, ZS_WRITE_EA_DL, ZS_IDLE, ZS_FETCH});
}

constexpr Z80Program Z80BuildProgram()
{
    Z80ProgramBuilder b;
    b.add({ZS_FETCH, ZS_FETCH_T2, ZS_FETCH_T3, ZS_FETCH_T4});
    // The fetch run has four steps, so add did not enter it in single. With this entry a run of
    // ZS_FETCH alone, as for NOP, resolves to index 0, where ticks 2 to 4 follow.
    b.single[ZS_FETCH] = 1;
    // These two start at tick 2 because the prefix step takes tick 1 of the second fetch. Their
    // last steps differ so that the opcode is looked up in its own table.
    b.p.cb_fetch_t2 = b.add({ZS_FETCH_T2, ZS_FETCH_T3, ZS_FETCH_T4_CB});
    b.p.ed_fetch_t2 = b.add({ZS_FETCH_T2, ZS_FETCH_T3, ZS_FETCH_T4_ED});
    // The prefix step takes the first tick of the displacement read. Two fetches, that tick and
    // these 7 steps make 16 ticks; BIT then adds 4 for 20, the other operations 7 for 23.
    b.p.ddcb_entry =
        b.add({ZS_READ_PC, ZS_LATCH_DISP, ZS_IDLE, ZS_READ_PC, ZS_LATCH_OPCODE, ZS_IDLE, ZS_DDCB_DISPATCH});
    // Entered at tick 2 of the fetch that the interrupt replaces, so the response takes 1 + 10 =
    // 11 ticks before the fetch at 0066.
    b.p.nmi = b.add({ZS_NMI_T2, ZS_REFRESH, ZS_IDLE, ZS_IDLE, ZS_IDLE, ZS_PUSH_PC_HI, ZS_IDLE, ZS_IDLE, ZS_PUSH_PC_LO,
                     ZS_IDLE, ZS_JP_0066_F});
    // Also entered at tick 2. Dispatch is tick 6, and the first idle step of im1 or im2 completes
    // the 7-tick acknowledge. IM 1 takes 6 + 7 = 13 ticks, IM 2 6 + 13 = 19.
    b.p.irq = b.add({ZS_INT_T2, ZS_INTA_T3, ZS_INTA_T4, ZS_REFRESH, ZS_INT_DISPATCH});
    b.p.im1 = b.add({ZS_IDLE, ZS_IDLE, ZS_PUSH_PC_HI, ZS_IDLE, ZS_IDLE, ZS_PUSH_PC_LO, ZS_IDLE, ZS_JP_0038_F});
    b.p.im2 = b.add({ZS_IDLE, ZS_IDLE, ZS_PUSH_PC_HI, ZS_IDLE, ZS_IDLE, ZS_PUSH_PC_LO_VECTOR, ZS_IDLE, ZS_IDLE,
                     ZS_READ_WZ_INC, ZS_LATCH, ZS_IDLE, ZS_READ_WZ, ZS_LATCH_VECTOR_PC, ZS_FETCH});
    for (unsigned op = 0; op < 256; op++) {
        b.p.main[op] = Z80BuildMainOpcode(b, op);
        // The main entry has to be filled first, because an unmarked opcode shares its run. Such a
        // run is the same with and without a prefix, so choosing between HL, IX and IY is left to
        // the steps.
        b.p.indexed[op] = Z80_INDIRECT_OPCODE[op] ? Z80BuildIndexedOpcode(b, op) : b.p.main[op];
        b.p.ed[op] = Z80BuildEdOpcode(b, op);
        b.p.cb[op] = Z80BuildCbOpcode(b, op);
        b.p.ddcb[op] = Z80BuildDdcbOpcode(b, op);
    }
    return b.p;
}
