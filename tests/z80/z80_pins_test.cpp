// The pin word tick by tick: bus cycles, refresh, WAIT, interrupts, HALT and the record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/z80/z80_test_bus.h"

namespace {

// One letter per tick for the control pins it drives.
char Cycle(Z80PinWord p)
{
    const Z80PinWord control = Z80_PIN_M1 | Z80_PIN_MREQ | Z80_PIN_IORQ | Z80_PIN_RD | Z80_PIN_WR | Z80_PIN_RFSH;
    switch (p & control) {
    case 0: return '.';
    case Z80_PIN_M1 | Z80_PIN_MREQ | Z80_PIN_RD: return 'F';
    case Z80_PIN_MREQ | Z80_PIN_RFSH: return 'R';
    case Z80_PIN_MREQ | Z80_PIN_RD: return 'r';
    case Z80_PIN_MREQ | Z80_PIN_WR: return 'w';
    case Z80_PIN_IORQ | Z80_PIN_RD: return 'i';
    case Z80_PIN_IORQ | Z80_PIN_WR: return 'o';
    case Z80_PIN_M1 | Z80_PIN_IORQ: return 'a';
    default: return '?';
    }
}

std::string Letters(const std::vector<Z80PinWord> &trace, size_t from = 0)
{
    std::string s;
    for (size_t i = from; i < trace.size(); i++) s += Cycle(trace[i]);
    return s;
}

std::unique_ptr<TestBus> MakeBus(std::initializer_list<uint8_t> code)
{
    auto bus = std::make_unique<TestBus>();
    bus->Load(0x0100, code);
    bus->cpu.h = 0x40;
    bus->cpu.l = 0x00;
    bus->cpu.b = 0x00;
    bus->cpu.c = 0x02;
    bus->cpu.ix = 0x4000;
    return bus;
}

// Runs one instruction from its fetch and returns its letters up to the next fetch.
std::string TraceOf(std::initializer_list<uint8_t> code)
{
    auto bus = MakeBus(code);
    bus->Start();
    bus->Step();
    return Letters(bus->trace);
}

TEST(Z80Pins, FirstTicksAfterReset)
{
    Z80State cpu;
    PortZ80Reset(&cpu);
    EXPECT_EQ(cpu.pc, 0);
    EXPECT_EQ(cpu.sp, 0xFFFF);
    EXPECT_EQ(cpu.a, 0xFF);
    EXPECT_EQ(cpu.hl_alt, 0xFFFF);
    EXPECT_EQ(cpu.step, 0);
    cpu.i = 0x12;
    cpu.r = 0x34;
    Z80PinWord p = PortZ80Tick(&cpu, 0);
    EXPECT_EQ(p & ~Z80_PIN_DATA, Z80_PIN_M1 | Z80_PIN_MREQ | Z80_PIN_RD);
    p = PortZ80Tick(&cpu, Z80PinSetData(p, 0x00));
    EXPECT_EQ(Cycle(p), '.');
    p = PortZ80Tick(&cpu, p);
    EXPECT_EQ(Cycle(p), 'R');
    EXPECT_EQ(Z80PinAddress(p), 0x1234);
    EXPECT_EQ(cpu.r, 0x35);
}

TEST(Z80Pins, MachineCyclesOfRepresentativeInstructions)
{
    struct Case {
        const char *name;
        std::initializer_list<uint8_t> code;
        const char *letters;
    };
    const Case cases[] = {
        {"NOP",
         {0x00},
         "F.R."
         "F"},
        {"LD BC,nn",
         {0x01, 0x34, 0x12},
         "F.R."
         ".r."
         ".r."
         "F"},
        {"INC BC",
         {0x03},
         "F.R."
         ".."
         "F"},
        {"LD (BC),A",
         {0x02},
         "F.R."
         ".w."
         "F"},
        {"LD A,(HL)",
         {0x7E},
         "F.R."
         ".r."
         "F"},
        {"INC (HL)",
         {0x34},
         "F.R."
         ".r.."
         ".w."
         "F"},
        {"OUT (n),A",
         {0xD3, 0x55},
         "F.R."
         ".r."
         ".o.."
         "F"},
        {"IN A,(n)",
         {0xDB, 0x55},
         "F.R."
         ".r."
         "..i."
         "F"},
        {"PUSH BC",
         {0xC5},
         "F.R.."
         ".w."
         ".w."
         "F"},
        {"CALL nn",
         {0xCD, 0x00, 0x20},
         "F.R."
         ".r."
         ".r.."
         ".w."
         ".w."
         "F"},
        {"EX (SP),HL",
         {0xE3},
         "F.R."
         ".r."
         ".r.."
         ".w."
         ".w..."
         "F"},
        {"LD A,(IX+d)",
         {0xDD, 0x7E, 0x01},
         "F.R."
         "F.R."
         ".r."
         "....."
         ".r."
         "F"},
        {"LD (IX+d),n",
         {0xDD, 0x36, 0x01, 0x99},
         "F.R."
         "F.R."
         ".r."
         ".r..."
         ".w."
         "F"},
        {"RLC (IX+d)",
         {0xDD, 0xCB, 0x01, 0x06},
         "F.R."
         "F.R."
         ".r."
         ".r..."
         ".r.."
         ".w."
         "F"},
        {"BIT 0,(IX+d)",
         {0xDD, 0xCB, 0x01, 0x46},
         "F.R."
         "F.R."
         ".r."
         ".r..."
         ".r.."
         "F"},
        {"LDIR repeating",
         {0xED, 0xB0},
         "F.R."
         "F.R."
         ".r."
         ".w..."
         "....."
         "F"},
        {"INI",
         {0xED, 0xA2},
         "F.R."
         "F.R.."
         "..i."
         ".w."
         "F"},
        {"OUTI",
         {0xED, 0xA3},
         "F.R."
         "F.R.."
         ".r."
         ".o.."
         "F"},
        {"RETI",
         {0xED, 0x4D},
         "F.R."
         "F.R."
         ".r."
         ".r."
         "F"},
        {"DJNZ taken",
         {0x10, 0xFE},
         "F.R.."
         ".r."
         "....."
         "F"},
    };
    for (const Case &k : cases) EXPECT_EQ(TraceOf(k.code), k.letters) << k.name;
}

TEST(Z80Pins, AddressesAndDataOfBusCycles)
{
    auto bus = MakeBus({0x3E, 0xA5, 0xD3, 0x3C, 0xDB, 0x7F, 0x02}); // LD A,n; OUT (n),A; IN A,(n); LD (BC),A
    bus->port_input[0x7F] = 0x5A;
    bus->Start();
    bus->Step();
    size_t out_start = bus->trace.size() - 1;
    bus->Step();
    EXPECT_EQ(Cycle(bus->trace[out_start + 8]), 'o');
    EXPECT_EQ(Z80PinAddress(bus->trace[out_start + 8]), 0xA53C);
    EXPECT_EQ(Z80PinData(bus->trace[out_start + 8]), 0xA5);
    size_t in_start = bus->trace.size() - 1;
    bus->Step();
    EXPECT_EQ(Cycle(bus->trace[in_start + 9]), 'i');
    EXPECT_EQ(Z80PinAddress(bus->trace[in_start + 9]), 0xA57F);
    EXPECT_EQ(bus->cpu.a, 0x5A);
    size_t write_start = bus->trace.size() - 1;
    bus->Step();
    EXPECT_EQ(Cycle(bus->trace[write_start + 5]), 'w');
    EXPECT_EQ(Z80PinAddress(bus->trace[write_start + 5]), 0x0002);
    EXPECT_EQ(Z80PinData(bus->trace[write_start + 5]), 0x5A);
}

TEST(Z80Pins, RetiPinMarksTheReturnAddressReadOfRetiAndItsMirrors)
{
    for (uint8_t second : {0x4D, 0x5D, 0x7D, 0x45}) {
        auto bus = MakeBus({0xED, second});
        bus->Start();
        bus->Step();
        std::string marks;
        for (Z80PinWord p : bus->trace) marks += (p & Z80_PIN_RETI) ? '^' : ' ';
        EXPECT_EQ(marks, second == 0x45 ? "               " : "         ^     ") << std::hex << (int)second;
    }
}

TEST(Z80Pins, WaitStretchesEachSamplingTickAndNothingElse)
{
    struct Case {
        const char *name;
        std::initializer_list<uint8_t> code;
        int sampling_tick; // 1-based call that samples WAIT
    };
    const Case cases[] = {
        {"opcode fetch", {0x00}, 2},    {"memory read", {0x7E}, 6},      {"memory write", {0x02}, 6},
        {"I/O read", {0xDB, 0x10}, 10}, {"I/O write", {0xD3, 0x10}, 10}, {"indexed read", {0xDD, 0x7E, 0x01}, 18},
    };
    for (const Case &k : cases) {
        std::string base = TraceOf(k.code);
        for (int held : {1, 3}) {
            auto bus = MakeBus(k.code);
            bus->memory[0x4000] = 0x77;
            bus->memory[0x4001] = 0x66;
            bus->port_input[0x10] = 0x42;
            for (int call = 1; call <= (int)base.size() + held; call++) {
                bool wait = call >= k.sampling_tick && call < k.sampling_tick + held;
                bus->inputs = wait ? Z80_PIN_WAIT : 0;
                bus->Tick();
            }
            std::string want = base;
            want.insert((size_t)k.sampling_tick - 1, (size_t)held, '.');
            EXPECT_EQ(Letters(bus->trace), want) << k.name << " held " << held;
            auto plain = MakeBus(k.code);
            plain->memory[0x4000] = 0x77;
            plain->memory[0x4001] = 0x66;
            plain->port_input[0x10] = 0x42;
            plain->Start();
            plain->Step();
            EXPECT_EQ(bus->cpu.a, plain->cpu.a) << k.name;
            EXPECT_EQ(bus->cpu.pc, plain->cpu.pc) << k.name;
        }
    }
}

// INT counts when it is in the pins of the tick before an instruction's first tick.
TEST(Z80Pins, InterruptIsSampledInTheLastTickOfAnInstruction)
{
    struct Case {
        int first_call_with_int;
        int response_starts_at; // 1-based call
    };
    const Case cases[] = {{2, 5}, {4, 5}, {5, 9}, {8, 9}, {9, 13}};
    for (const Case &k : cases) {
        auto bus = MakeBus({0x00, 0x00, 0x00, 0x00});
        bus->cpu.im = 1;
        bus->cpu.iff1 = bus->cpu.iff2 = 1;
        int call = 0;
        while (bus->cpu.iff1) {
            call++;
            bus->inputs = call >= k.first_call_with_int ? Z80_PIN_INT : 0;
            bus->Tick();
        }
        // IFF1 drops in the response's second tick.
        EXPECT_EQ(call - 1, k.response_starts_at) << "INT from call " << k.first_call_with_int;
    }
}

TEST(Z80Pins, WaitStretchesTheInterruptAcknowledgeAndTheNmiFetch)
{
    auto bus = MakeBus({0x00});
    bus->cpu.im = 2;
    bus->cpu.i = 0x20;
    bus->cpu.iff1 = bus->cpu.iff2 = 1;
    bus->vector = 0x10;
    bus->memory[0x2010] = 0x00;
    bus->memory[0x2011] = 0x30;
    for (int call = 1; call <= 4 + 19 + 2 + 1; call++) {
        bus->inputs = Z80_PIN_INT | (call == 8 || call == 9 ? Z80_PIN_WAIT : 0);
        bus->Tick();
    }
    EXPECT_EQ(Letters(bus->trace), "F.R."
                                   "..a"
                                   ".."
                                   ".R"
                                   ".."
                                   ".w."
                                   ".w."
                                   ".r."
                                   ".r."
                                   "F");
    EXPECT_EQ(bus->cpu.pc, 0x3001);

    auto nmi = MakeBus({0x00});
    for (int call = 1; call <= 4 + 11 + 3 + 1; call++) {
        nmi->inputs = (call >= 2 ? Z80_PIN_NMI : 0) | (call >= 6 && call <= 8 ? Z80_PIN_WAIT : 0);
        nmi->Tick();
    }
    EXPECT_EQ(Letters(nmi->trace), "F.R."
                                   "F"
                                   "..."
                                   ".R.."
                                   ".w."
                                   ".w."
                                   "F");
    EXPECT_EQ(Z80PinAddress(nmi->trace.back()), 0x0066);
}

TEST(Z80Pins, ModeOneInterruptTakesThirteenTicksAndDisables)
{
    auto bus = MakeBus({0x00, 0x00});
    bus->cpu.im = 1;
    bus->cpu.iff1 = bus->cpu.iff2 = 1;
    bus->Start();
    bus->inputs = Z80_PIN_INT;
    bus->Step(); // the NOP, then the response up to the handler's fetch
    EXPECT_EQ(Letters(bus->trace), "F.R."
                                   "..a.R"
                                   ".."
                                   ".w."
                                   ".w."
                                   "F");
    EXPECT_EQ(Z80PinAddress(bus->trace.back()), 0x0038);
    EXPECT_EQ(bus->cpu.sp, 0x7FFE);
    EXPECT_EQ(bus->memory[0x7FFE], 0x01);
    EXPECT_EQ(bus->memory[0x7FFF], 0x01);
    EXPECT_EQ(bus->cpu.iff1, 0);
    EXPECT_EQ(bus->cpu.iff2, 0);
    EXPECT_EQ(bus->cpu.wz, 0x0038);
}

TEST(Z80Pins, ModeTwoReadsTheVectorTable)
{
    auto bus = MakeBus({0x00});
    bus->cpu.im = 2;
    bus->cpu.i = 0x12;
    bus->cpu.iff1 = bus->cpu.iff2 = 1;
    bus->vector = 0xFF;
    bus->memory[0x12FF] = 0x34;
    bus->memory[0x1300] = 0x56;
    bus->Start();
    bus->inputs = Z80_PIN_INT;
    bus->Step();
    std::string response = Letters(bus->trace, 4);
    EXPECT_EQ(response, "..a.R"
                        ".."
                        ".w."
                        ".w."
                        ".r."
                        ".r."
                        "F");
    EXPECT_EQ(Z80PinAddress(bus->trace[4 + 14]), 0x12FF);
    EXPECT_EQ(Z80PinAddress(bus->trace[4 + 17]), 0x1300);
    EXPECT_EQ(bus->cpu.pc, 0x5635);
    EXPECT_EQ(bus->cpu.wz, 0x5634);
}

TEST(Z80Pins, ModeZeroRunsTheByteOnTheBus)
{
    auto bus = MakeBus({0x00});
    bus->cpu.im = 0;
    bus->cpu.iff1 = bus->cpu.iff2 = 1;
    bus->vector = 0xFF; // RST 38h
    bus->Start();
    bus->inputs = Z80_PIN_INT;
    bus->Step();
    EXPECT_EQ(Letters(bus->trace, 4), "..a.R"
                                      "."
                                      "."
                                      ".w."
                                      ".w."
                                      "F");
    EXPECT_EQ(Z80PinAddress(bus->trace.back()), 0x0038);
    EXPECT_EQ(bus->memory[0x7FFE], 0x01);
}

TEST(Z80Pins, InterruptWaitsForTheInstructionAfterEi)
{
    auto bus = MakeBus({0xFB, 0x00, 0x00});
    bus->cpu.im = 1;
    bus->inputs = Z80_PIN_INT;
    bus->Start();
    EXPECT_EQ(bus->Step(), 4); // EI
    EXPECT_EQ(bus->cpu.pc, 0x0102);
    bus->Step(); // the NOP and the response
    EXPECT_EQ(bus->memory[0x7FFE], 0x02);
    EXPECT_EQ(Z80PinAddress(bus->trace.back()), 0x0038);
}

TEST(Z80Pins, HeldInterruptIsIgnoredUntilEnabled)
{
    auto bus = MakeBus({0x00, 0x00, 0x00, 0xFB, 0x00, 0x00});
    bus->cpu.im = 1;
    bus->inputs = Z80_PIN_INT;
    bus->Start();
    for (int i = 0; i < 4; i++) EXPECT_EQ(bus->Step(), 4);
    EXPECT_EQ(bus->cpu.sp, 0x8000);
    bus->Step();
    EXPECT_EQ(bus->cpu.sp, 0x7FFE);
    EXPECT_EQ(bus->memory[0x7FFE], 0x05);
}

TEST(Z80Pins, NmiEdgeIsRememberedAndTakenAtTheNextInstruction)
{
    auto bus = MakeBus({0xE3, 0x00}); // EX (SP),HL: 19 ticks
    bus->Start();
    for (int t = 0; t < 6; t++) bus->Tick();
    bus->inputs = Z80_PIN_NMI;
    bus->Tick();
    bus->Tick();
    bus->inputs = 0;
    for (int t = 0; t < 10; t++) bus->Tick(); // EX (SP),HL finishes
    bus->Tick();                              // the check at the next fetch starts the response
    size_t start = bus->trace.size() - 1;
    while (Z80PinAddress(bus->trace.back()) != 0x0066 || Cycle(bus->trace.back()) != 'F') bus->Tick();
    EXPECT_EQ(Letters(bus->trace, start), "F.R.."
                                          ".w."
                                          ".w."
                                          "F");
    EXPECT_EQ(Z80PinAddress(bus->trace[start]), 0x0101);
    EXPECT_EQ(bus->cpu.pc, 0x0067);
    EXPECT_EQ(bus->memory[0x7FFE], 0x01);
    EXPECT_EQ(bus->memory[0x7FFF], 0x01);
    EXPECT_EQ(bus->cpu.iff1, 0);
}

TEST(Z80Pins, HeldNmiGivesOneResponse)
{
    auto bus = MakeBus({0x00});
    bus->inputs = Z80_PIN_NMI;
    bus->cpu.iff1 = bus->cpu.iff2 = 1;
    for (int t = 0; t < 200; t++) bus->Tick();
    EXPECT_EQ(bus->cpu.sp, 0x7FFE);
    EXPECT_EQ(bus->cpu.iff1, 0);
    EXPECT_EQ(bus->cpu.iff2, 1);
}

TEST(Z80Pins, HaltRepeatsUntilNmiAndReturnsPastIt)
{
    auto bus = MakeBus({0x76, 0x00});
    bus->Start();
    for (int t = 0; t < 40; t++) bus->Tick();
    EXPECT_TRUE(bus->pins & Z80_PIN_HALT);
    EXPECT_EQ(Letters(bus->trace, 4).substr(0, 8), "F.R.F.R.");
    EXPECT_EQ(Z80PinAddress(bus->trace[8]), 0x0100);
    while (Cycle(bus->pins) != 'F') bus->Tick();
    bus->inputs = Z80_PIN_NMI;
    for (int t = 0; t < 4; t++) bus->Tick();
    bus->inputs = 0;
    while (Z80PinAddress(bus->pins) != 0x0066 || Cycle(bus->pins) != 'F') bus->Tick();
    EXPECT_FALSE(bus->pins & Z80_PIN_HALT);
    EXPECT_EQ(Pair(bus->memory[0x7FFF], bus->memory[0x7FFE]), 0x0101);
}

TEST(Z80Pins, InterruptEndsHalt)
{
    auto bus = MakeBus({0x76, 0x00});
    bus->cpu.im = 1;
    bus->cpu.iff1 = bus->cpu.iff2 = 1;
    bus->Start();
    for (int t = 0; t < 21; t++) bus->Tick();
    bus->inputs = Z80_PIN_INT;
    while (Z80PinAddress(bus->pins) != 0x0038 || Cycle(bus->pins) != 'F') bus->Tick();
    EXPECT_FALSE(bus->pins & Z80_PIN_HALT);
    EXPECT_EQ(Pair(bus->memory[0x7FFF], bus->memory[0x7FFE]), 0x0101);
}

TEST(Z80Pins, RetnRestoresTheEnableStateAfterTheNextCheck)
{
    auto bus = MakeBus({0x00});
    bus->Load(0x0066, {0xED, 0x45});
    bus->cpu.im = 1;
    bus->cpu.iff1 = bus->cpu.iff2 = 1;
    bus->inputs = Z80_PIN_NMI;
    bus->Start();
    bus->Step(); // the NMI response
    bus->inputs = Z80_PIN_INT;
    EXPECT_EQ(bus->cpu.pc, 0x0067);
    bus->Step(); // RETN; the instruction at 0x0101 runs before the interrupt
    EXPECT_EQ(bus->cpu.pc, 0x0102);
    EXPECT_EQ(bus->cpu.iff1, 1);
    bus->Step();
    EXPECT_EQ(Pair(bus->memory[0x7FFF], bus->memory[0x7FFE]), 0x0102);
    EXPECT_EQ(Z80PinAddress(bus->pins), 0x0038);
}

TEST(Z80Pins, UntouchedPinsKeepTheirInputValues)
{
    Z80State cpu;
    PortZ80Reset(&cpu);
    cpu.pc = 0x1234;
    Z80PinWord in = Z80PinSetData(0, 0xAB) | 0xBEEF | (1ull << 40) | Z80_PIN_RD | Z80_PIN_RETI;
    cpu.step = 2; // the fetch's refresh tick drives only address and refresh
    cpu.i = 0x80;
    cpu.r = 0x01;
    Z80PinWord out = PortZ80Tick(&cpu, in);
    EXPECT_EQ(out, Z80PinSetData(0, 0xAB) | 0x8001 | (1ull << 40) | Z80_PIN_MREQ | Z80_PIN_RFSH);
}

// The record is the whole processor: a copy taken at any tick resumes identically.
TEST(Z80Pins, RecordCopiedAtAnyTickResumesTheSameTicks)
{
    const std::initializer_list<uint8_t> program = {
        0x31, 0x00, 0x90,       // LD SP,0x9000
        0xED, 0x56, 0xFB,       // IM 1; EI
        0x21, 0x00, 0x02,       // LD HL,0x0200
        0x11, 0x00, 0x30,       // LD DE,0x3000
        0x01, 0x20, 0x00,       // LD BC,0x0020
        0xED, 0xB0,             // LDIR
        0xDD, 0x21, 0x00, 0x30, // LD IX,0x3000
        0xDD, 0xCB, 0x02, 0x16, // RL (IX+2)
        0xCD, 0x40, 0x01,       // CALL 0x0140
        0x18, 0xE8,             // JR back to LD HL
    };
    auto reference = MakeBus(program);
    reference->Load(0x0140, {0xDB, 0x01, 0x3C, 0xD3, 0x02, 0xC9}); // IN A,(1); INC A; OUT (2),A; RET
    reference->Load(0x0038, {0xFB, 0xED, 0x4D});                   // EI; RETI
    for (int t = 0; t < 3000; t++) {
        reference->inputs = (t % 700) < 30 ? Z80_PIN_INT : 0;
        if (t == 1500 || t == 1501) reference->inputs |= Z80_PIN_NMI;
        reference->Tick();
    }
    for (int at = 0; at < 900; at += 7) {
        auto original = MakeBus({});
        std::memcpy(original->memory, reference->memory, sizeof original->memory);
        original->cpu = reference->cpu;
        original->pins = reference->pins;
        for (int t = 0; t < at; t++) original->Tick();
        auto copy = std::make_unique<TestBus>();
        std::memcpy(copy->memory, original->memory, sizeof copy->memory);
        uint8_t block[sizeof(Z80State)];
        std::memcpy(block, &original->cpu, sizeof block);
        std::memcpy(&copy->cpu, block, sizeof block);
        copy->pins = original->pins;
        original->trace.clear();
        for (int t = 0; t < 400; t++) {
            original->inputs = copy->inputs = (t % 150) < 10 ? Z80_PIN_INT : 0;
            original->Tick();
            copy->Tick();
        }
        ASSERT_EQ(copy->trace, original->trace) << "copied at " << at;
        ASSERT_EQ(std::memcmp(&copy->cpu, &original->cpu, sizeof(Z80State)), 0) << "copied at " << at;
    }
}

TEST(Z80Pins, RecordBytesFollowTheStateBlockLayout)
{
    Z80State cpu;
    std::memset(&cpu, 0, sizeof cpu);
    cpu.step = 0x0102;
    cpu.pc = 0x1234;
    cpu.a = 0xAA;
    cpu.f = 0xFF;
    cpu.b = 0xBB;
    cpu.l = 0x11;
    cpu.iy = 0x5678;
    cpu.i = 0x99;
    cpu.de_alt = 0xDE00;
    cpu.iff2 = 1;
    cpu.previous_pins = 0x0102030405060708ull;
    uint8_t bytes[56];
    std::memcpy(bytes, &cpu, sizeof bytes);
    struct Where {
        int offset;
        uint8_t value;
    };
    const Where where[] = {{0, 0x02},  {1, 0x01},  {8, 0x08},  {15, 0x01}, {24, 0x34},
                           {25, 0x12}, {26, 0xFF}, {27, 0xAA}, {29, 0xBB}, {32, 0x11},
                           {36, 0x78}, {37, 0x56}, {43, 0x99}, {49, 0xDE}, {54, 0x01}};
    for (const Where &w : where) EXPECT_EQ(bytes[w.offset], w.value) << "offset " << w.offset;
}

TEST(Z80Pins, DamagedRecordFieldsAreHarmless)
{
    auto bus = MakeBus({0x00, 0x66, 0x01});
    bus->cpu.step = 0xFFFF; // not a step: the tick begins an opcode fetch
    bus->Tick();
    EXPECT_EQ(Cycle(bus->pins), 'F');
    EXPECT_EQ(Z80PinAddress(bus->pins), 0x0100);
    bus->Step();
    bus->cpu.index_selector = 200;
    bus->cpu.im = 9;
    bus->cpu.iff1 = 1;
    bus->Step(); // LD H,(HL) with a bad selector still runs
    bus->inputs = Z80_PIN_INT;
    for (int t = 0; t < 40; t++) bus->Tick();
    EXPECT_EQ(bus->cpu.iff1, 0);
}

} // namespace
