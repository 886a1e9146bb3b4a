// Results and flags of the instruction set, run through the core and checked against
// reference models written here in plain integer arithmetic.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "tests/z80/z80_test_bus.h"

namespace {

// Each mask sits at the flag's own bit in F. Y and X share positions 5 and 3 with the result bits
// they copy, so `r & (Y | X)` moves them across without a shift, and C being bit 0 lets `f & C`
// serve directly as a carry of 0 or 1.
constexpr uint8_t S = 0x80, Z = 0x40, Y = 0x20, H = 0x10, X = 0x08, PV = 0x04, N = 0x02, C = 0x01;

// Turns a condition into a flag mask or 0 so that a whole F value can be built by OR. Masked
// values such as `r & 0x80` convert to true for any nonzero result.
uint8_t If(bool condition, uint8_t flag)
{
    return condition ? flag : 0;
}
// Counts the ones in the low byte alone; a byte of zero has an even count, so a zero result sets
// PV in the logic, rotate and DAA models.
bool EvenParity(unsigned v)
{
    return __builtin_popcount(v & 0xFF) % 2 == 0;
}
uint8_t SignZero(uint8_t r)
{
    return If(r & 0x80, S) | If(r == 0, Z);
}

// An expected value and the whole of F. For rotates `a` holds the shifted operand, whichever
// register that was.
struct Result {
    uint8_t a, f;
};

// The eight ALU operations of opcodes 80-BF, one per row of the opcode map.
Result ReferenceAlu(int op, uint8_t a, uint8_t v, int carry_in)
{
    // Only ADC (1) and SBC (3) take the incoming carry; ADD, SUB and CP must give the same answer
    // whether C was set or not.
    int carry = (op == 1 || op == 3) ? carry_in : 0;
    switch (op) {
    case 0:
    case 1: {
        // The sum is formed twice, unsigned for C and sign-extended for PV, in int so that neither
        // can wrap. 0x7F + 0x01 gives sum 128, which leaves C clear, and signed_sum 128, which is
        // above 127 and sets PV.
        int sum = a + v + carry, signed_sum = (int8_t)a + (int8_t)v + carry;
        uint8_t r = (uint8_t)sum;
        return {r, (uint8_t)(SignZero(r) | (r & (Y | X)) | If((a & 15) + (v & 15) + carry > 15, H) |
                             If(signed_sum < -128 || signed_sum > 127, PV) | If(sum > 255, C))};
    }
    case 2:
    case 3:
    case 7: {
        int diff = a - v - carry, signed_diff = (int8_t)a - (int8_t)v - carry;
        uint8_t r = (uint8_t)diff;
        // CP takes Y and X from the operand instead of the difference, and returns A unchanged.
        // With A = 0x00 and v = 0x28 the difference is 0xD8, which has bit 5 clear, yet Y is set
        // because 0x28 has it.
        uint8_t yx = op == 7 ? v : r;
        return {op == 7 ? a : r, (uint8_t)(SignZero(r) | (yx & (Y | X)) | If((a & 15) - (v & 15) - carry < 0, H) |
                                           If(signed_diff < -128 || signed_diff > 127, PV) | N | If(diff < 0, C))};
    }
    default: {
        // Rows 4, 5 and 6 are AND, XOR and OR. PV means parity here, not overflow; AND alone sets
        // H, and N and C end up clear in all three.
        uint8_t r = op == 4 ? a & v : op == 5 ? a ^ v : a | v;
        return {r, (uint8_t)(SignZero(r) | (r & (Y | X)) | If(op == 4, H) | If(EvenParity(r), PV))};
    }
    }
}

// Builds the decimal correction from the original A and flags, then adds or subtracts it according
// to N. For A = 0x9A with N, H and C clear, both tests hold, so diff is 0x66 and 0x9A + 0x66 wraps
// to 0x00 with C and H set.
Result ReferenceDaa(uint8_t a, uint8_t f)
{
    bool n = f & N, h = f & H, c = f & C;
    uint8_t low = a & 15, diff = 0;
    // The high digit test looks at A before any low digit correction. Comparing with 0x99 and not
    // 0x9F is what catches 0x9A to 0x9F, where adding 6 to the low digit carries into a high digit
    // that is already 9.
    if (c || a > 0x99) diff |= 0x60;
    if (h || low > 9) diff |= 0x06;
    uint8_t r = n ? (uint8_t)(a - diff) : (uint8_t)(a + diff);
    // H reports whether the correction by 6 crossed the digit boundary. After a subtraction that
    // needs H set and a low digit below 6, as in 0x12 - 0x06 = 0x0C; after an addition it needs a
    // low digit above 9.
    bool new_h = n ? (h && low < 6) : (low > 9);
    return {r, (uint8_t)(SignZero(r) | (r & (Y | X)) | If(EvenParity(r), PV) | If(new_h, H) | If(n, N) |
                         If(c || a > 0x99, C))};
}

// The CB rotates and shifts by bits 3-5: value and carry out.
Result ReferenceRotate(int op, uint8_t v, bool carry)
{
    // `r` may carry bits above bit 7, which the cast after the switch drops; `out` is the bit that
    // leaves the byte. RRC of 0x81 gives 0x40 | 0x4080 = 0x40C0, cut to 0xC0, with out = 1.
    unsigned r, out;
    switch (op) {
    case 0:
        r = (v << 1) | (v >> 7);
        out = v >> 7;
        break;
    case 1:
        r = (v >> 1) | (v << 7);
        out = v & 1;
        break;
    // RL and RR pass the old carry in at the free end, unlike cases 0 and 1, which feed back the
    // bit that left.
    case 2:
        r = (v << 1) | carry;
        out = v >> 7;
        break;
    case 3:
        r = (v >> 1) | (carry << 7);
        out = v & 1;
        break;
    case 4:
        r = v << 1;
        out = v >> 7;
        break;
    // The arithmetic right shift keeps bit 7 in place, so 0x81 becomes 0xC0; the default case
    // shifts in a zero and gives 0x40.
    case 5:
        r = (v >> 1) | (v & 0x80);
        out = v & 1;
        break;
    case 6:
        r = (v << 1) | 1;
        out = v >> 7;
        break;
    default:
        r = v >> 1;
        out = v & 1;
        break;
    }
    uint8_t b = (uint8_t)r;
    return {b, (uint8_t)(SignZero(b) | (b & (Y | X)) | If(EvenParity(b), PV) | If(out, C))};
}

// One bus reused for many single instructions at 0x0100.
struct Machine {
    std::unique_ptr<TestBus> bus = std::make_unique<TestBus>();
    // Refers to the processor inside the bus, so a register set through `cpu` is what the next run
    // uses. Members are initialised in declaration order, so `bus` must stay above it.
    Z80State &cpu = bus->cpu;
    // Restarts the core at an instruction boundary at 0x0100 and returns the tick count from the
    // bus. Registers, flags and memory keep their values between calls, so a test can chain
    // instructions but must reload whatever the previous one overwrote.
    int Exec(std::initializer_list<uint8_t> bytes)
    {
        cpu.step = 0;
        cpu.pc = 0x0100;
        bus->pins = 0;
        return bus->Run(bytes);
    }
};

// Runs all 8 x 256 x 256 x 2 cases with B as the operand. F starts as 0xFF or 0x00, not just with
// C changed, so a stale flag that leaks into the result is noticed. The first mismatch is reported
// with both values and ends the test.
TEST(Z80Flags, EightBitAluMatchesReferenceForEveryOperandAndCarry)
{
    Machine m;
    for (int op = 0; op < 8; op++) {
        for (int a = 0; a < 256; a++) {
            for (int v = 0; v < 256; v++) {
                for (int carry = 0; carry < 2; carry++) {
                    m.cpu.a = (uint8_t)a;
                    m.cpu.b = (uint8_t)v;
                    m.cpu.f = carry ? 0xFF : 0x00;
                    m.Exec({(uint8_t)(0x80 | op << 3)});
                    Result want = ReferenceAlu(op, (uint8_t)a, (uint8_t)v, carry);
                    if (m.cpu.a != want.a || m.cpu.f != want.f) {
                        ADD_FAILURE() << "op " << op << " a " << a << " v " << v << " c " << carry << ": A "
                                      << (int)m.cpu.a << " F " << (int)m.cpu.f << " want A " << (int)want.a << " F "
                                      << (int)want.f;
                        return;
                    }
                }
            }
        }
    }
}

TEST(Z80Flags, ImmediateAndMemoryOperandsUseTheSameAlu)
{
    Machine m;
    // SUB n, CP (HL), ADC A,(IX+1), SBC A,IYL.
    m.cpu.h = 0x40;
    // HL and IX both point at 0x4000, so CP (HL) reads 0x4000 and the indexed ADC with
    // displacement 1 reads 0x4001.
    m.cpu.l = 0x00;
    m.cpu.ix = 0x4000;
    for (int v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        for (int a : {0x00, 0x01, 0x80, 0xFE}) {
            m.cpu.a = (uint8_t)a;
            m.cpu.f = 0;
            m.Exec({0xD6, (uint8_t)v});
            Result want = ReferenceAlu(2, (uint8_t)a, (uint8_t)v, 0);
            EXPECT_EQ(m.cpu.a, want.a);
            EXPECT_EQ(m.cpu.f, want.f);

            m.bus->memory[0x4000] = (uint8_t)v;
            m.cpu.a = (uint8_t)a;
            // F still holds the flags of the SUB above; that is harmless because CP ignores the
            // incoming carry.
            m.Exec({0xBE});
            want = ReferenceAlu(7, (uint8_t)a, (uint8_t)v, 0);
            EXPECT_EQ(m.cpu.a, want.a);
            EXPECT_EQ(m.cpu.f, want.f);

            m.bus->memory[0x4001] = (uint8_t)v;
            m.cpu.a = (uint8_t)a;
            m.cpu.f = C;
            m.Exec({0xDD, 0x8E, 0x01});
            want = ReferenceAlu(1, (uint8_t)a, (uint8_t)v, 1);
            EXPECT_EQ(m.cpu.a, want.a);
            EXPECT_EQ(m.cpu.f, want.f);

            // The operand goes in the low half, with 0x12 in the high half. None of the tested
            // values is 0x12, so taking IYH by mistake would give a different result.
            m.cpu.iy = (uint16_t)(0x1200 | v);
            m.cpu.a = (uint8_t)a;
            m.cpu.f = C;
            m.Exec({0xFD, 0x9D});
            want = ReferenceAlu(3, (uint8_t)a, (uint8_t)v, 1);
            EXPECT_EQ(m.cpu.a, want.a);
            EXPECT_EQ(m.cpu.f, want.f);
        }
    }
}

TEST(Z80Flags, IncAndDecKeepCarryForEveryValue)
{
    Machine m;
    for (int v = 0; v < 256; v++) {
        // Starting from all flags clear and all flags set shows that C alone survives INC and DEC.
        for (uint8_t f_in : {0x00, 0xFF}) {
            m.cpu.d = (uint8_t)v;
            m.cpu.f = f_in;
            m.Exec({0x14});
            uint8_t r = (uint8_t)(v + 1);
            // PV can be set for one input only, 0x7F to 0x80, and H when the low digit rolls over
            // from 15. DEC mirrors this with 0x80 to 0x7F and a low digit of 0.
            uint8_t want =
                (uint8_t)(SignZero(r) | (r & (Y | X)) | If((v & 15) == 15, H) | If(v == 0x7F, PV) | (f_in & C));
            ASSERT_EQ(m.cpu.d, r);
            ASSERT_EQ(m.cpu.f, want) << "INC " << v;

            m.cpu.d = (uint8_t)v;
            m.cpu.f = f_in;
            m.Exec({0x15});
            r = (uint8_t)(v - 1);
            want = (uint8_t)(SignZero(r) | (r & (Y | X)) | If((v & 15) == 0, H) | If(v == 0x80, PV) | N | (f_in & C));
            ASSERT_EQ(m.cpu.d, r);
            ASSERT_EQ(m.cpu.f, want) << "DEC " << v;
        }
    }
}

TEST(Z80Flags, IncAndDecOfMemoryWriteBack)
{
    Machine m;
    m.cpu.ix = 0x3000;
    // The displacement is signed: 0xFE is -2, so IX = 0x3000 reaches 0x2FFE.
    m.bus->memory[0x2FFE] = 0x7F;
    m.cpu.f = C;
    m.Exec({0xDD, 0x34, 0xFE});
    EXPECT_EQ(m.bus->memory[0x2FFE], 0x80);
    EXPECT_EQ(m.cpu.f, S | H | PV | C);
    m.cpu.h = 0x20;
    m.cpu.l = 0x00;
    m.bus->memory[0x2000] = 0x00;
    m.cpu.f = 0;
    m.Exec({0x35});
    EXPECT_EQ(m.bus->memory[0x2000], 0xFF);
    EXPECT_EQ(m.cpu.f, S | Y | H | X | N);
}

TEST(Z80Flags, DaaMatchesReferenceForEveryValueAndFlagState)
{
    Machine m;
    for (int a = 0; a < 256; a++) {
        for (int bits = 0; bits < 8; bits++) {
            // The three low bits of `bits` choose C, H and N, the flags DAA reads. The other five
            // start set, so an implementation that fails to recompute one of them is caught.
            uint8_t f_in = (uint8_t)(If(bits & 1, C) | If(bits & 2, H) | If(bits & 4, N) | S | Z | Y | X | PV);
            m.cpu.a = (uint8_t)a;
            m.cpu.f = f_in;
            m.Exec({0x27});
            Result want = ReferenceDaa((uint8_t)a, f_in);
            ASSERT_EQ(m.cpu.a, want.a) << "A " << a << " F " << (int)f_in;
            ASSERT_EQ(m.cpu.f, want.f) << "A " << a << " F " << (int)f_in;
        }
    }
}

// The second half continues from the A left by the first. 0x27 + 0x15 = 0x3C, and the low digit 12
// brings a +6 to 0x42. Then 0x42 - 0x15 = 0x2D sets H and N, so DAA subtracts 6 and returns to
// 0x27.
TEST(Z80Flags, DaaAfterBcdAdditionAndSubtraction)
{
    Machine m;
    m.cpu.a = 0x27;
    m.Exec({0xC6, 0x15});
    m.Exec({0x27});
    EXPECT_EQ(m.cpu.a, 0x42);
    m.Exec({0xD6, 0x15});
    m.Exec({0x27});
    EXPECT_EQ(m.cpu.a, 0x27);
    EXPECT_TRUE(m.cpu.f & N);
}

TEST(Z80Flags, AccumulatorRotatesAndFlagOperations)
{
    Machine m;
    for (int v = 0; v < 256; v++) {
        // 0xD4 has S, Z, H and PV set but C clear, and 0x01 is the carry alone, so the kept flags
        // and the carry are tried independently of each other.
        for (uint8_t f_in : {0x00, 0xFF, 0x01, 0xD4}) {
            bool c = f_in & C;
            uint8_t keep = f_in & (S | Z | PV);
            struct Case {
                uint8_t opcode, a, f;
            };
            uint8_t rlc = (uint8_t)(v << 1 | v >> 7), rrc = (uint8_t)(v >> 1 | v << 7);
            uint8_t rl = (uint8_t)(v << 1 | c), rr = (uint8_t)(v >> 1 | c << 7), cpl = (uint8_t)~v;
            // The rows are RLCA, RRCA, RLA, RRA, CPL, SCF and CCF. Unlike the CB rotates they
            // leave S, Z and PV alone. Y and X come from the resulting A, so with v = 0 and F =
            // 0xFF they must be cleared. CCF moves the old carry into H while inverting C.
            const Case cases[] = {
                {0x07, rlc, (uint8_t)(keep | (rlc & (Y | X)) | If(v & 0x80, C))},
                {0x0F, rrc, (uint8_t)(keep | (rrc & (Y | X)) | If(v & 1, C))},
                {0x17, rl, (uint8_t)(keep | (rl & (Y | X)) | If(v & 0x80, C))},
                {0x1F, rr, (uint8_t)(keep | (rr & (Y | X)) | If(v & 1, C))},
                {0x2F, cpl, (uint8_t)(keep | (f_in & C) | H | N | (cpl & (Y | X)))},
                {0x37, (uint8_t)v, (uint8_t)(keep | C | (v & (Y | X)))},
                {0x3F, (uint8_t)v, (uint8_t)(keep | If(c, H) | If(!c, C) | (v & (Y | X)))},
            };
            for (const Case &k : cases) {
                m.cpu.a = (uint8_t)v;
                m.cpu.f = f_in;
                m.Exec({k.opcode});
                ASSERT_EQ(m.cpu.a, k.a) << "op " << (int)k.opcode << " v " << v;
                ASSERT_EQ(m.cpu.f, k.f) << "op " << (int)k.opcode << " v " << v << " F " << (int)f_in;
            }
        }
    }
}

TEST(Z80Flags, CbRotatesAndShiftsMatchReference)
{
    Machine m;
    for (int op = 0; op < 8; op++) {
        for (int v = 0; v < 256; v++) {
            for (int carry = 0; carry < 2; carry++) {
                m.cpu.e = (uint8_t)v;
                m.cpu.f = carry ? 0xFF : 0x00;
                // Bits 3-5 select the operation and register field 3 names E, so RLC E is 0x03 and
                // SRL E is 0x3B.
                EXPECT_EQ(m.Exec({0xCB, (uint8_t)(op << 3 | 3)}), 8);
                Result want = ReferenceRotate(op, (uint8_t)v, carry);
                ASSERT_EQ(m.cpu.e, want.a) << "op " << op << " v " << v;
                ASSERT_EQ(m.cpu.f, want.f) << "op " << op << " v " << v;
            }
        }
    }
}

// Operation 6 shifts a one into bit 0: 0x80 loses its top bit to C and becomes 0x01. One set bit
// is odd parity, so PV stays clear.
TEST(Z80Flags, ShiftLeftSetsBitZeroInTheUndocumentedSlot)
{
    Machine m;
    m.cpu.a = 0x80;
    m.Exec({0xCB, 0x37});
    EXPECT_EQ(m.cpu.a, 0x01);
    EXPECT_EQ(m.cpu.f, C);
}

TEST(Z80Flags, BitOnRegisterTakesBitsThreeAndFiveFromTheOperand)
{
    Machine m;
    for (int bit = 0; bit < 8; bit++) {
        for (int v = 0; v < 256; v++) {
            for (uint8_t f_in : {0x00, 0xFF}) {
                m.cpu.h = (uint8_t)v;
                m.cpu.f = f_in;
                m.Exec({0xCB, (uint8_t)(0x40 | bit << 3 | 4)});
                bool set = (v >> bit) & 1;
                // PV follows Z, and S can appear only when bit 7 is the one tested. Y and X come
                // from the whole operand whichever bit is tested, so BIT 0 of 0x28 still sets
                // both.
                uint8_t want = (uint8_t)(If(!set, Z | PV) | If(set && bit == 7, S) | H | (v & (Y | X)) | (f_in & C));
                ASSERT_EQ(m.cpu.f, want) << "bit " << bit << " v " << v;
                ASSERT_EQ(m.cpu.h, v);
            }
        }
    }
}

TEST(Z80Flags, BitOnMemoryTakesBitsThreeAndFiveFromWz)
{
    Machine m;
    m.cpu.h = 0x50;
    m.cpu.l = 0x00;
    m.bus->memory[0x5000] = 0xD7; // bits 3 and 5 clear, bit 3 of the test position clear
    // The high byte 0x28 has bits 3 and 5 set while the memory byte has both clear, so Y and X in
    // F can have come only from WZ.
    m.cpu.wz = 0x2800;
    m.cpu.f = 0;
    EXPECT_EQ(m.Exec({0xCB, 0x5E}), 12);
    EXPECT_EQ(m.cpu.f, Z | PV | H | Y | X);
    // Under an index prefix WZ is IX+d first, so its high byte shows.
    m.cpu.ix = 0x0F00;
    // The address 0x0F00 + 0x10 has high byte 0x0F, with bit 3 set and bit 5 clear, hence X
    // without Y. BIT 7 finds the bit set, which gives S.
    m.bus->memory[0x0F10] = 0x80;
    m.cpu.f = 0;
    EXPECT_EQ(m.Exec({0xDD, 0xCB, 0x10, 0x7E}), 20);
    EXPECT_EQ(m.cpu.f, S | H | X);
    EXPECT_EQ(m.bus->memory[0x0F10], 0x80);
}

TEST(Z80Flags, IndexedCbWritesBackAndCopiesIntoTheRegisterField)
{
    struct Case {
        uint8_t op;
        uint8_t mem_after;
        uint8_t b_after;
    };
    // All rows start from 0x81 in memory and 0x11 in B. Register field 6 leaves B at 0x11, while
    // field 0 also copies the written byte into B.
    const Case cases[] = {
        {0x06, 0x03, 0x11}, // RLC (IX+5)
        {0x00, 0x03, 0x03}, // RLC (IX+5),B
        {0x86, 0x80, 0x11}, // RES 0,(IX+5)
        {0xC8, 0x83, 0x83}, // SET 1,(IX+5),B
    };
    for (const Case &k : cases) {
        Machine m;
        m.cpu.ix = 0x6000;
        m.cpu.b = 0x11;
        m.cpu.h = 0x22;
        m.bus->memory[0x6005] = 0x81;
        m.cpu.f = 0;
        EXPECT_EQ(m.Exec({0xDD, 0xCB, 0x05, k.op}), 23);
        EXPECT_EQ(m.bus->memory[0x6005], k.mem_after) << (int)k.op;
        EXPECT_EQ(m.cpu.b, k.b_after) << (int)k.op;
        EXPECT_EQ(m.cpu.h, 0x22);
        if (k.op == 0x06) {
            // 0x81 rotated left is 0x03: two set bits give even parity, and the old bit 7 goes to
            // C.
            EXPECT_EQ(m.cpu.f, PV | C);
        }
    }
    // The register field names the real H, not IXH.
    Machine m;
    m.cpu.iy = 0x6000;
    m.bus->memory[0x5FFF] = 0x01;
    m.Exec({0xFD, 0xCB, 0xFF, 0x3C}); // SRL (IY-1),H
    EXPECT_EQ(m.cpu.h, 0x00);
    EXPECT_EQ(m.cpu.iy, 0x6000);
    EXPECT_EQ(m.bus->memory[0x5FFF], 0x00);
}

// Result of a 16-bit operation: `a` is the expected HL, `v` the operand passed through, and `f`
// the whole of F.
struct Wide {
    uint16_t a, v;
    uint8_t f;
};

// Kind 0 is ADD HL, 1 is ADC HL and 2 is SBC HL. H is the carry or borrow at bit 11, so 0x0FFF +
// 0x0001 sets it, and Y and X come from the high byte of the result. Z looks at all 16 bits.
Wide ReferenceAdd16(int kind, uint16_t a, uint16_t v, uint8_t f_in)
{
    int carry = kind == 0 ? 0 : (f_in & C);
    if (kind == 2) {
        int diff = a - v - carry, signed_diff = (int16_t)a - (int16_t)v - carry;
        uint16_t r = (uint16_t)diff;
        return {r, v,
                (uint8_t)(If(r & 0x8000, S) | If(r == 0, Z) | ((r >> 8) & (Y | X)) |
                          If((a & 0xFFF) - (v & 0xFFF) - carry < 0, H) |
                          If(signed_diff < -32768 || signed_diff > 32767, PV) | N | If(diff < 0, C))};
    }
    int sum = a + v + carry, signed_sum = (int16_t)a + (int16_t)v + carry;
    uint16_t r = (uint16_t)sum;
    uint8_t carries =
        (uint8_t)(((r >> 8) & (Y | X)) | If((a & 0xFFF) + (v & 0xFFF) + carry > 0xFFF, H) | If(sum > 0xFFFF, C));
    // Plain ADD leaves S, Z and PV as they were; the ADC and SBC forms compute them afresh.
    if (kind == 0) return {r, v, (uint8_t)((f_in & (S | Z | PV)) | carries)};
    return {r, v,
            (uint8_t)(If(r & 0x8000, S) | If(r == 0, Z) | If(signed_sum < -32768 || signed_sum > 32767, PV) | carries)};
}

TEST(Z80Flags, SixteenBitArithmeticMatchesReference)
{
    Machine m;
    const uint16_t values[] = {0x0000, 0x0001, 0x00FF, 0x0FFF, 0x1000, 0x7FFF, 0x8000,
                               0x8001, 0xF000, 0xFFFE, 0xFFFF, 0x1234, 0xA5C3};
    for (uint16_t a : values) {
        for (uint16_t v : values) {
            for (uint8_t f_in : {0x00, 0xFF}) {
                // ADD HL,BC has no prefix, so its second entry is filler that is never executed;
                // the call below passes one byte for kind 0 and two for the others.
                const uint8_t codes[3][2] = {{0x09, 0}, {0xED, 0x4A}, {0xED, 0x42}};
                for (int kind = 0; kind < 3; kind++) {
                    m.cpu.h = (uint8_t)(a >> 8);
                    m.cpu.l = (uint8_t)a;
                    m.cpu.b = (uint8_t)(v >> 8);
                    m.cpu.c = (uint8_t)v;
                    m.cpu.f = f_in;
                    int ticks = kind == 0 ? m.Exec({codes[kind][0]}) : m.Exec({codes[kind][0], codes[kind][1]});
                    Wide want = ReferenceAdd16(kind, a, v, f_in);
                    ASSERT_EQ(Pair(m.cpu.h, m.cpu.l), want.a) << kind << " " << a << " " << v;
                    ASSERT_EQ(m.cpu.f, want.f) << kind << " " << a << " " << v << " F " << (int)f_in;
                    // WZ is HL before the operation plus one, wrapping at 16 bits, so HL = 0xFFFF
                    // expects 0x0000.
                    ASSERT_EQ(m.cpu.wz, (uint16_t)(a + 1));
                    ASSERT_EQ(ticks, kind == 0 ? 11 : 15);
                }
            }
        }
    }
}

TEST(Z80Flags, NegIsSubtractionFromZeroAtEveryMirror)
{
    Machine m;
    for (uint8_t second : {0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}) {
        for (int v = 0; v < 256; v++) {
            m.cpu.a = (uint8_t)v;
            m.cpu.f = 0xFF;
            EXPECT_EQ(m.Exec({0xED, second}), 8);
            // NEG is SUB with A = 0 on the left, so the carry set in F beforehand must not matter.
            // For 0x80 the result is 0x80 again, with PV and C set.
            Result want = ReferenceAlu(2, 0, (uint8_t)v, 0);
            ASSERT_EQ(m.cpu.a, want.a);
            ASSERT_EQ(m.cpu.f, want.f);
        }
    }
}

TEST(Z80Flags, LoadAFromIAndRShowsIff2)
{
    Machine m;
    m.cpu.i = 0x80;
    m.cpu.iff2 = 1;
    m.cpu.f = C;
    EXPECT_EQ(m.Exec({0xED, 0x57}), 9);
    EXPECT_EQ(m.cpu.a, 0x80);
    EXPECT_EQ(m.cpu.f, S | PV | C);
    // R counts in its low seven bits: the ED fetch takes 0x7F to 0x00 and the second opcode fetch
    // to 0x01, with bit 7 still clear.
    m.cpu.r = 0x7F;
    m.cpu.iff2 = 0;
    m.cpu.f = 0;
    m.Exec({0xED, 0x5F});
    // R has counted the two fetches before it is read.
    EXPECT_EQ(m.cpu.a, 0x01);
    EXPECT_EQ(m.cpu.f, 0);
}

TEST(Z80Flags, UnusedEdOpcodesChangeOnlyRAndPc)
{
    for (unsigned second = 0; second < 256; second++) {
        // Selects the ED codes expected to do nothing: below 0x40, 0x77, 0x7F to 0x9F, those from
        // 0xA0 to 0xBF whose low three bits are 4 or more, and 0xC0 upward.
        bool unused = second < 0x40 || second == 0x77 || (second >= 0x7F && second < 0xA0) ||
                      (second >= 0xA0 && (second & 7) >= 4) || second >= 0xC0;
        if (!unused) continue;
        Machine m;
        m.cpu.a = 0x12, m.cpu.f = 0x34, m.cpu.b = 0x56, m.cpu.c = 0x78, m.cpu.h = 0x40, m.cpu.l = 0x00;
        m.cpu.wz = 0x2468;
        m.cpu.r = 0x10;
        Z80State before = m.cpu;
        EXPECT_EQ(m.Exec({0xED, (uint8_t)second}), 8) << std::hex << second;
        // Two fetches, the prefix and the second byte, take R from 0x10 to 0x12. The next opcode
        // fetch has already moved PC but has not yet counted in R.
        EXPECT_EQ(m.cpu.r, 0x12);
        EXPECT_EQ(m.cpu.pc, 0x0103); // after the next instruction's opcode fetch
        // R and PC are expected to change and were checked above, so they are put back to let the
        // byte comparison cover the rest.
        m.cpu.r = before.r;
        m.cpu.pc = before.pc;
        // The comparison relies on the field layout of Z80State: 24 is the starting offset and 31
        // the length. Moving or adding fields means revising both numbers, or the test compares
        // the wrong bytes.
        const uint8_t *x = reinterpret_cast<const uint8_t *>(&before), *y = reinterpret_cast<const uint8_t *>(&m.cpu);
        // Registers from PC on (offsets 24-54); the tick bookkeeping before them moves on.
        EXPECT_EQ(std::memcmp(x + 24, y + 24, 31), 0) << std::hex << second;
        EXPECT_TRUE(m.bus->io_writes.empty());
    }
}

// From 0xFF the low seven bits wrap to zero and bit 7 stays, giving 0x80. In the second case the
// DD prefix is a fetch of its own, so 0x7E counts twice and wraps to 0x00.
TEST(Z80Flags, RefreshCounterKeepsBitSeven)
{
    Machine m;
    m.cpu.r = 0xFF;
    m.Exec({0x00});
    EXPECT_EQ(m.cpu.r, 0x80);
    m.cpu.r = 0x7E;
    m.Exec({0xDD, 0x00});
    EXPECT_EQ(m.cpu.r, 0x00);
}

// RRD passes the low digit of A into the top of the memory byte: A = 0x84 with 0x20 becomes 0x80
// and 0x42. RLD goes the other way: 0x7A with 0x31 becomes 0x73 and 0x1A. The high digit of A
// never moves, C is kept, and the other flags describe the new A.
TEST(Z80Flags, DigitRotates)
{
    Machine m;
    m.cpu.h = 0x40;
    m.cpu.l = 0x10;
    m.cpu.a = 0x84;
    m.bus->memory[0x4010] = 0x20;
    m.cpu.f = C;
    EXPECT_EQ(m.Exec({0xED, 0x67}), 18);
    EXPECT_EQ(m.cpu.a, 0x80);
    EXPECT_EQ(m.bus->memory[0x4010], 0x42);
    EXPECT_EQ(m.cpu.f, S | C);
    EXPECT_EQ(m.cpu.wz, 0x4011);
    m.cpu.a = 0x7A;
    m.bus->memory[0x4010] = 0x31;
    m.cpu.f = 0;
    EXPECT_EQ(m.Exec({0xED, 0x6F}), 18);
    EXPECT_EQ(m.cpu.a, 0x73);
    EXPECT_EQ(m.bus->memory[0x4010], 0x1A);
    EXPECT_EQ(m.cpu.f, Y);
}

TEST(Z80Flags, InputFromCSetsFlagsAndOnlyTheNamedRegister)
{
    Machine m;
    // The input table is indexed by the low byte of the port, here C; WZ still takes the full BC
    // plus one, 0x1235.
    m.bus->port_input[0x34] = 0x00;
    m.cpu.b = 0x12;
    m.cpu.c = 0x34;
    m.cpu.f = 0xFF;
    m.cpu.a = 0x55;
    EXPECT_EQ(m.Exec({0xED, 0x70}), 12); // IN (C): flags only
    EXPECT_EQ(m.cpu.f, Z | PV | C);
    EXPECT_EQ(m.cpu.a, 0x55);
    EXPECT_EQ(m.cpu.wz, 0x1235);
    m.bus->port_input[0x34] = 0xA8;
    m.cpu.f = 0;
    m.Exec({0xED, 0x78}); // IN A,(C)
    EXPECT_EQ(m.cpu.a, 0xA8);
    EXPECT_EQ(m.cpu.f, S | Y | X);
}

// Block instructions, each row worked out by hand from the rules of the instruction set.
struct BlockCase {
    const char *name;
    uint8_t opcode;
    // `byte` is placed both at HL and at port C, so the same row layout serves copies, compares,
    // input and output.
    uint8_t a, f_in, b, c, byte;
    // A `de` of 0 marks a row that does not use DE, and its `de_out` is then not checked.
    uint16_t hl, de;
    // For input and output rows N is bit 7 of the byte. H and C are the carry of the byte plus a
    // second term: L after its step for output, C plus or minus one for input. PV is the parity of
    // the low three bits of that sum XOR the new B. OUTI carry: 0xF0 + 0xFF = 0x1EF, and 7 XOR 1 =
    // 6 is even.
    uint8_t f_out;
    // A `wz_out` of 0 means that WZ is not checked for the row.
    uint16_t hl_out, de_out, bc_out, wz_out;
    // 21 marks a step that repeats and 16 one that ends; the address check in the loop depends on
    // this value too.
    int ticks;
};

TEST(Z80Flags, BlockInstructions)
{
    // Copies take Y and X from bits 1 and 3 of A + byte: LDI has 0x10 + 0x22 = 0x32, so Y is set
    // and X is not. Compares use A - byte - H: CPI has 0x10 - 0x01 = 0x0F with H set, then 0x0E,
    // which sets both. In these two groups PV means BC is not yet zero.
    const BlockCase cases[] = {
        {"LDI", 0xA0, 0x10, 0xFF, 0x00, 0x02, 0x22, 0x4000, 0x5000, S | Z | Y | PV | C, 0x4001, 0x5001, 0x0001, 0, 16},
        {"LDD last", 0xA8, 0x00, 0x00, 0x00, 0x01, 0x08, 0x4000, 0x5000, X, 0x3FFF, 0x4FFF, 0x0000, 0, 16},
        {"LDIR last", 0xB0, 0x00, 0x00, 0x00, 0x01, 0x02, 0x4000, 0x5000, Y, 0x4001, 0x5001, 0x0000, 0, 16},
        {"LDIR repeat", 0xB0, 0x00, 0x00, 0x00, 0x02, 0x02, 0x4000, 0x5000, Y | PV, 0x4001, 0x5001, 0x0001, 0x0101, 21},
        {"CPI", 0xA1, 0x10, 0x01, 0x00, 0x01, 0x01, 0x4000, 0, Y | H | X | N | C, 0x4001, 0, 0x0000, 0x1235, 16},
        {"CPI equal", 0xA1, 0x42, 0x00, 0x00, 0x02, 0x42, 0x4000, 0, Z | PV | N, 0x4001, 0, 0x0001, 0x1235, 16},
        {"CPIR found", 0xB1, 0x42, 0x00, 0x00, 0x05, 0x42, 0x4000, 0, Z | PV | N, 0x4001, 0, 0x0004, 0x1235, 16},
        {"CPDR repeat", 0xB9, 0x42, 0x00, 0x00, 0x05, 0x41, 0x4000, 0, PV | N, 0x3FFF, 0, 0x0004, 0x0101, 21},
        {"INI", 0xA2, 0, 0x00, 0x01, 0x10, 0x80, 0x4000, 0, Z | N, 0x4001, 0, 0x0010, 0x0111, 16},
        {"INIR last", 0xB2, 0, 0x00, 0x01, 0x10, 0x80, 0x4000, 0, Z | N, 0x4001, 0, 0x0010, 0x0111, 16},
        {"IND carry", 0xAA, 0, 0x00, 0x05, 0x00, 0x7F, 0x4000, 0, H | C, 0x3FFF, 0, 0x0400, 0x04FF, 16},
        {"OUTI", 0xA3, 0, 0x00, 0x02, 0x20, 0xF0, 0x40FF, 0, N, 0x4100, 0, 0x0120, 0x0121, 16},
        {"OUTI carry", 0xA3, 0, 0x00, 0x02, 0x20, 0xF0, 0x40FE, 0, N | H | PV | C, 0x40FF, 0, 0x0120, 0x0121, 16},
        {"OTIR repeat", 0xB3, 0, 0x00, 0x03, 0x20, 0x01, 0x4000, 0, PV, 0x4001, 0, 0x0220, 0x0101, 21},
        {"OTDR last", 0xBB, 0, 0x00, 0x01, 0x20, 0x01, 0x4000, 0, Z | H | PV | C, 0x3FFF, 0, 0x0020, 0x001F, 16},
    };
    for (const BlockCase &k : cases) {
        Machine m;
        m.cpu.a = k.a;
        m.cpu.f = k.f_in;
        m.cpu.b = k.b;
        m.cpu.c = k.c;
        m.cpu.h = (uint8_t)(k.hl >> 8);
        m.cpu.l = (uint8_t)k.hl;
        m.cpu.d = (uint8_t)(k.de >> 8);
        m.cpu.e = (uint8_t)k.de;
        // A known start value lets the compare rows show a step of one, 0x1235, while a repeating
        // step instead leaves 0x0101, the instruction's address plus one.
        m.cpu.wz = 0x1234;
        m.bus->memory[k.hl] = k.byte;
        m.bus->port_input[k.c] = k.byte;
        int ticks = m.Exec({0xED, k.opcode});
        EXPECT_EQ(ticks, k.ticks) << k.name;
        EXPECT_EQ(m.cpu.f, k.f_out) << k.name;
        EXPECT_EQ(Pair(m.cpu.h, m.cpu.l), k.hl_out) << k.name;
        EXPECT_EQ(Pair(m.cpu.b, m.cpu.c), k.bc_out) << k.name;
        if (k.de) {
            EXPECT_EQ(Pair(m.cpu.d, m.cpu.e), k.de_out) << k.name;
        }
        if (k.wz_out) {
            EXPECT_EQ(m.cpu.wz, k.wz_out) << k.name;
        }
        // A repeating step fetches itself again.
        EXPECT_EQ(Z80PinAddress(m.bus->pins), k.ticks == 21 ? 0x0100 : 0x0102) << k.name;
        // The low two bits of the opcode give the group: 0 copies, 1 compares, 2 inputs and 3
        // outputs.
        if ((k.opcode & 3) == 0) {
            EXPECT_EQ(m.bus->memory[k.de], k.byte) << k.name;
        }
        if ((k.opcode & 3) == 2) {
            EXPECT_EQ(m.bus->memory[k.hl], k.byte) << k.name;
        }
        if ((k.opcode & 3) == 3) {
            ASSERT_EQ(m.bus->io_writes.size(), 1u) << k.name;
            // Output puts BC on the bus after B has been decremented, so OUTI with BC = 0x0220
            // writes to port 0x0120.
            EXPECT_EQ(m.bus->io_writes[0].port, k.bc_out) << k.name;
            EXPECT_EQ(m.bus->io_writes[0].value, k.byte) << k.name;
        }
    }
}

TEST(Z80Flags, BlockCopyRunsToTheEnd)
{
    Machine m;
    const char text[] = "block copy";
    for (size_t i = 0; i < sizeof text; i++) m.bus->memory[0x3000 + i] = (uint8_t)text[i];
    m.cpu.h = 0x30;
    m.cpu.l = 0x00;
    m.cpu.d = 0x31;
    m.cpu.e = 0x00;
    m.cpu.b = 0x00;
    m.cpu.c = sizeof text;
    // The trailing NOP at 0x0102 gives the loop its end: a repeating LDIR keeps refetching from
    // 0x0100, and PC passes 0x0102 only once the NOP itself has been fetched.
    m.bus->Load(0x0100, {0xED, 0xB0, 0x00});
    m.cpu.step = 0;
    m.cpu.pc = 0x0100;
    m.bus->Start();
    int ticks = 0;
    while (m.cpu.pc <= 0x0102) ticks += m.bus->Step();
    // The text is 11 bytes with its terminator, so ten repeating steps of 21 ticks and a last one
    // of 16 make 226.
    EXPECT_EQ(ticks, 21 * (int)(sizeof text - 1) + 16);
    EXPECT_STREQ((const char *)&m.bus->memory[0x3100], text);
    EXPECT_EQ(Pair(m.cpu.b, m.cpu.c), 0);
}

TEST(Z80Flags, IndexPrefixSelectsIndexHalvesOutsideTheMemoryForms)
{
    Machine m;
    m.cpu.ix = 0x1234;
    m.Exec({0xDD, 0x44}); // LD B,IXH
    EXPECT_EQ(m.cpu.b, 0x12);
    m.Exec({0xDD, 0x2C}); // INC IXL
    EXPECT_EQ(m.cpu.ix, 0x1235);
    m.cpu.a = 0x01;
    m.Exec({0xDD, 0x84}); // ADD A,IXH
    EXPECT_EQ(m.cpu.a, 0x13);
    m.Exec({0xFD, 0x26, 0x77}); // LD IYH,0x77
    EXPECT_EQ(m.cpu.iy >> 8, 0x77);
    m.cpu.h = 0x00;
    // IX is 0x1235 after the INC IXL above, so displacement 2 reads 0x1237, and the later store
    // with 0xFF (-1) lands on 0x1234.
    m.bus->memory[0x1237] = 0x99;
    m.Exec({0xDD, 0x66, 0x02}); // LD H,(IX+2): the real H
    EXPECT_EQ(m.cpu.h, 0x99);
    EXPECT_EQ(m.cpu.ix, 0x1235);
    m.cpu.l = 0x5A;
    m.Exec({0xDD, 0x75, 0xFF}); // LD (IX-1),L
    EXPECT_EQ(m.bus->memory[0x1234], 0x5A);
    m.cpu.d = 0xAB;
    m.cpu.e = 0xCD;
    m.Exec({0xDD, 0xEB}); // EX DE,HL ignores the prefix
    EXPECT_EQ(Pair(m.cpu.h, m.cpu.l), 0xABCD);
    EXPECT_EQ(m.cpu.ix, 0x1235);
    m.Exec({0xDD, 0x29}); // ADD IX,IX
    EXPECT_EQ(m.cpu.ix, 0x246A);
    // DD FD: the last prefix counts; DD ED: the ED instruction uses HL.
    m.cpu.iy = 0x0001;
    EXPECT_EQ(m.Exec({0xDD, 0xFD, 0x23}), 14);
    EXPECT_EQ(m.cpu.iy, 0x0002);
    EXPECT_EQ(m.cpu.ix, 0x246A);
    // The ED form of LD (nn),HL takes 20 ticks and the ignored DD adds 4. HL still holds 0xABCD
    // from the exchange above and is stored low byte first.
    EXPECT_EQ(m.Exec({0xDD, 0xED, 0x63, 0x00, 0x20}), 24);
    EXPECT_EQ(m.bus->memory[0x2000], 0xCD);
    EXPECT_EQ(m.bus->memory[0x2001], 0xAB);
}

TEST(Z80Flags, ExchangesAndTheAlternateSet)
{
    Machine m;
    m.cpu.a = 0x11;
    m.cpu.f = 0x22;
    // The alternate registers are held as 16-bit pairs with the first-named register in the high
    // byte, so A receives 0x33 and F 0x44.
    m.cpu.af_alt = 0x3344;
    m.Exec({0x08});
    EXPECT_EQ(Pair(m.cpu.a, m.cpu.f), 0x3344);
    EXPECT_EQ(m.cpu.af_alt, 0x1122);
    m.cpu.b = 1, m.cpu.c = 2, m.cpu.d = 3, m.cpu.e = 4, m.cpu.h = 5, m.cpu.l = 6;
    m.cpu.bc_alt = 0xB0C0, m.cpu.de_alt = 0xD0E0, m.cpu.hl_alt = 0x4050;
    m.Exec({0xDD, 0xD9}); // EXX swaps HL, not IX
    EXPECT_EQ(Pair(m.cpu.b, m.cpu.c), 0xB0C0);
    EXPECT_EQ(Pair(m.cpu.d, m.cpu.e), 0xD0E0);
    EXPECT_EQ(Pair(m.cpu.h, m.cpu.l), 0x4050);
    EXPECT_EQ(m.cpu.hl_alt, 0x0506);
    m.cpu.sp = 0x7000;
    m.bus->memory[0x7000] = 0x34;
    m.bus->memory[0x7001] = 0x12;
    m.cpu.iy = 0xBEEF;
    // The word at SP is read low byte first as 0x1234 and goes to both IY and WZ, while the old
    // 0xBEEF takes its place in memory.
    EXPECT_EQ(m.Exec({0xFD, 0xE3}), 23);
    EXPECT_EQ(m.cpu.iy, 0x1234);
    EXPECT_EQ(m.cpu.wz, 0x1234);
    EXPECT_EQ(m.bus->memory[0x7000], 0xEF);
    EXPECT_EQ(m.bus->memory[0x7001], 0xBE);
}

// WZ after the instructions that set it, from a known 0x5555.
TEST(Z80Flags, InternalAddressRegister)
{
    struct Case {
        const char *name;
        std::initializer_list<uint8_t> code;
        uint16_t wz;
    };
    // Stores through A put A in the high half of WZ and increment the low byte alone: LD
    // (0x12FF),A gives 0xA000. IN A,(n) increments the full word instead, so 0xA07F becomes
    // 0xA080. JR with offset -2 ends at 0x0102 - 2 = 0x0100.
    const Case cases[] = {
        {"LD A,(nn)", {0x3A, 0x34, 0x12}, 0x1235},
        {"LD (nn),A", {0x32, 0xFF, 0x12}, 0xA000},
        {"LD A,(BC)", {0x0A}, 0x0203},
        {"LD (DE),A", {0x12}, 0xA005},
        {"LD HL,(nn)", {0x2A, 0x00, 0x30}, 0x3001},
        {"LD (nn),SP", {0xED, 0x73, 0xFF, 0x30}, 0x3100},
        {"JP nn", {0xC3, 0x00, 0x20}, 0x2000},
        {"JP NZ,nn not taken", {0xC2, 0x00, 0x20}, 0x2000},
        {"CALL NZ,nn not taken", {0xC4, 0x10, 0x20}, 0x2010},
        {"JR", {0x18, 0xFE}, 0x0100},
        {"RST 28h", {0xEF}, 0x0028},
        {"RET", {0xC9}, 0x0000},
        {"IN A,(n)", {0xDB, 0x7F}, 0xA080},
        {"OUT (n),A", {0xD3, 0xFF}, 0xA000},
        {"OUT (C),D", {0xED, 0x51}, 0x0203},
        {"JP (HL) keeps WZ", {0xE9}, 0x5555},
        {"LD A,(IX+d)", {0xDD, 0x7E, 0xFE}, 0x0FFE},
    };
    for (const Case &k : cases) {
        Machine m;
        m.cpu.a = 0xA0;
        // With Z set the NZ jump and call are not taken, yet WZ must still receive their operand
        // address.
        m.cpu.f = Z;
        m.cpu.b = 0x02, m.cpu.c = 0x02, m.cpu.d = 0x00, m.cpu.e = 0x04;
        m.cpu.ix = 0x1000;
        m.cpu.wz = 0x5555;
        m.cpu.pc = 0x0100;
        m.bus->pins = 0;
        m.cpu.step = 0;
        m.bus->Run(k.code);
        EXPECT_EQ(m.cpu.wz, k.wz) << k.name;
    }
}

} // namespace
