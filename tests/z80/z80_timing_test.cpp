// T-states of every opcode, measured from one instruction's fetch to the next and
// compared with the published counts (conditionals both taken and not taken).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/z80/z80_test_bus.h"

namespace {

// Main opcodes; conditional ones as not taken, prefixes as 0.
const int MAIN_TIMES[256] = {
    4, 10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7, 4,  // 0x
    8, 10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7, 4,  // 1x
    7, 10, 16, 6,  4,  4,  7,  4,  7,  11, 16, 6,  4,  4,  7, 4,  // 2x
    7, 10, 13, 6,  11, 11, 10, 4,  7,  11, 13, 6,  4,  4,  7, 4,  // 3x
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 4x
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 5x
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 6x
    7, 7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7, 4,  // 7x
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 8x
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 9x
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // Ax
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // Bx
    5, 10, 10, 10, 10, 11, 7,  11, 5,  10, 10, 0,  10, 17, 7, 11, // Cx
    5, 10, 10, 11, 10, 11, 7,  11, 5,  4,  10, 11, 10, 0,  7, 11, // Dx
    5, 10, 10, 19, 10, 11, 7,  11, 5,  4,  10, 4,  10, 0,  7, 11, // Ex
    5, 10, 10, 4,  10, 11, 7,  11, 5,  6,  10, 4,  10, 0,  7, 11, // Fx
};

// ED 40-7F; the block rows A0-BF (not repeating) are 16 in columns 0-3 and 8-B.
const int ED_TIMES_40_7F[64] = {
    12, 12, 15, 20, 8, 14, 8, 9,  12, 12, 15, 20, 8, 14, 8, 9,  // 4x
    12, 12, 15, 20, 8, 14, 8, 9,  12, 12, 15, 20, 8, 14, 8, 9,  // 5x
    12, 12, 15, 20, 8, 14, 8, 18, 12, 12, 15, 20, 8, 14, 8, 18, // 6x
    12, 12, 15, 20, 8, 14, 8, 8,  12, 12, 15, 20, 8, 14, 8, 8,  // 7x
};

int EdTime(unsigned op)
{
    if (op >= 0x40 && op < 0x80) return ED_TIMES_40_7F[op - 0x40];
    if (op >= 0xA0 && op < 0xC0 && (op & 7) < 4) return 16;
    return 8;
}

bool IsConditional(unsigned op)
{
    return op == 0x10 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38 || (op >= 0xC0 && (op & 7) == 0) ||
           (op >= 0xC0 && (op & 7) == 4) || (op >= 0xC0 && (op & 7) == 2);
}

// With F = 0 the conditions NZ, NC, PO, P hold; with F = 0xFF the others.
int TakenTime(unsigned op, int untaken)
{
    if (op == 0x10) return 13;
    if (op < 0x40) return 12;
    if ((op & 7) == 0) return 11;
    if ((op & 7) == 4) return 17;
    return untaken;
}

bool Taken(unsigned op, uint8_t f)
{
    unsigned cc = op < 0x40 ? ((op >> 3) & 3) : ((op >> 3) & 7);
    return ((cc & 1) != 0) == (f == 0xFF);
}

int Measure(std::vector<uint8_t> code, uint8_t f, uint8_t b = 1, uint8_t c = 1)
{
    auto bus = std::make_unique<TestBus>();
    for (size_t i = 0; i < code.size(); i++) bus->memory[0x0100 + i] = code[i];
    bus->cpu.f = f;
    bus->cpu.b = b;
    bus->cpu.c = c;
    bus->Start();
    return bus->Step();
}

int Expected(unsigned op, uint8_t f)
{
    int t = MAIN_TIMES[op];
    if (IsConditional(op) && op != 0x10 && Taken(op, f)) return TakenTime(op, t);
    return t;
}

TEST(Z80Timing, EveryMainOpcodeTakenAndNotTaken)
{
    for (unsigned op = 0; op < 256; op++) {
        if (MAIN_TIMES[op] == 0) continue;
        for (uint8_t f : {0x00, 0xFF}) {
            EXPECT_EQ(Measure({(uint8_t)op, 0, 0}, f), Expected(op, f)) << std::hex << "op " << op << " F " << (int)f;
        }
    }
    EXPECT_EQ(Measure({0x10, 0}, 0, 1), 8);  // DJNZ falls through
    EXPECT_EQ(Measure({0x10, 0}, 0, 2), 13); // DJNZ jumps
}

TEST(Z80Timing, EveryEdOpcode)
{
    for (unsigned op = 0; op < 256; op++) {
        // The block steps end at once: BC = 1 for the loads and compares, B = 1 for the I/O.
        uint8_t b = (op & 2) ? 1 : 0;
        EXPECT_EQ(Measure({0xED, (uint8_t)op, 0, 0}, 0, b, 1), EdTime(op)) << std::hex << "ED " << op;
    }
}

TEST(Z80Timing, RepeatingBlockSteps)
{
    for (unsigned op : {0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB}) {
        // B = C = 2: BC and B stay non-zero; A (0xFF) differs from the byte (0).
        EXPECT_EQ(Measure({0xED, (uint8_t)op}, 0, 2, 2), 21) << std::hex << "ED " << op;
    }
}

TEST(Z80Timing, EveryCbOpcode)
{
    for (unsigned op = 0; op < 256; op++) {
        int want = (op & 7) != 6 ? 8 : (op >> 6) == 1 ? 12 : 15;
        EXPECT_EQ(Measure({0xCB, (uint8_t)op}, 0), want) << std::hex << "CB " << op;
    }
}

TEST(Z80Timing, EveryIndexedOpcode)
{
    const std::vector<unsigned> memory_forms = {0x34, 0x35, 0x36, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E,
                                                0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x7E, 0x86,
                                                0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE};
    for (uint8_t prefix : {0xDD, 0xFD}) {
        for (unsigned op = 0; op < 256; op++) {
            if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue;
            bool memory = false;
            for (unsigned m : memory_forms) memory |= m == op;
            for (uint8_t f : {0x00, 0xFF}) {
                int want = memory ? (op == 0x34 || op == 0x35 ? 23 : 19) : 4 + Expected(op, f);
                EXPECT_EQ(Measure({prefix, (uint8_t)op, 0, 0}, f), want) << std::hex << (int)prefix << " " << op;
            }
        }
        for (unsigned op = 0; op < 256; op++) {
            int want = (op >> 6) == 1 ? 20 : 23;
            EXPECT_EQ(Measure({prefix, 0xCB, 0x00, (uint8_t)op}, 0), want) << std::hex << (int)prefix << " CB " << op;
        }
    }
}

TEST(Z80Timing, PrefixChainsCountEachPrefix)
{
    EXPECT_EQ(Measure({0xDD, 0xDD, 0x00}, 0), 12);
    EXPECT_EQ(Measure({0xDD, 0xFD, 0x21, 0, 0}, 0), 18);
    EXPECT_EQ(Measure({0xFD, 0xED, 0x44}, 0), 12);
    EXPECT_EQ(Measure({0xDD, 0xDD, 0xCB, 0x00, 0x06}, 0), 27);
}

} // namespace
