// Running many ticks at once, the processor answering its own memory, leaves everything as
// ticking one by one does, and hands every other request back to the caller.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/z80/z80_test_bus.h"

namespace {

// A loop over a page the map reads but leaves writes to the caller and a page it leaves out
// entirely, with I/O, an interrupt routine, an NMI routine and a HALT woken by interrupts.
void LoadProgram(TestBus &bus)
{
    bus.Load(0x0100, {
                         0x31, 0x00, 0x70, // LD SP,0x7000
                         0xED, 0x56,       // IM 1
                         0xFB,             // EI
                         0x21, 0x00, 0x80, // 0106 LD HL,0x8000
                         0x11, 0x00, 0x90, // LD DE,0x9000
                         0x06, 0x10,       // LD B,16
                         0x7E,             // 010E loop: LD A,(HL)
                         0x3C,             // INC A
                         0x77,             // LD (HL),A
                         0x12,             // LD (DE),A
                         0x1A,             // LD A,(DE)
                         0xD3, 0x10,       // OUT (0x10),A
                         0xDB, 0x11,       // IN A,(0x11)
                         0x23,             // INC HL
                         0x13,             // INC DE
                         0x10, 0xF3,       // DJNZ loop
                         0x76,             // HALT
                         0x18, 0xE8,       // JR 0x0106
                     });
    bus.Load(0x0038, {0xF5, 0xDB, 0x12, 0x32, 0x00, 0x60, 0xF1, 0xFB, 0xED, 0x4D}); // IN, LD (0x6000),A, RETI
    bus.Load(0x0066, {0xF5, 0xDB, 0x13, 0x32, 0x01, 0x60, 0xF1, 0xED, 0x45});       // IN, LD (0x6001),A, RETN
    bus.Load(0x8000, {0x10, 0x20, 0x30, 0x40});
    bus.port_input[0x11] = 0x5A;
    bus.port_input[0x12] = 0x77;
    bus.port_input[0x13] = 0x99;
}

// The interrupt inputs from a tick on: INT held for a while twice, NMI raised twice.
struct InputChange {
    int tick;
    Z80PinWord inputs;
};
const InputChange k_changes[] = {
    {0, 0},    {500, Z80_PIN_INT},  {560, 0},  {1200, Z80_PIN_NMI}, {1210, 0}, {2000, Z80_PIN_INT},
    {2100, 0}, {3000, Z80_PIN_NMI}, {5000, 0},
};

Z80MemoryMap MapOf(TestBus &bus)
{
    Z80MemoryMap map{};
    for (int page = 0; page < 16; page++) {
        if (page == 9) continue;
        map.read[page] = bus.memory + page * 0x1000;
        if (page != 8) map.write[page] = bus.memory + page * 0x1000;
    }
    return map;
}

TEST(Z80Run, LeavesEverythingAsTickingDoes)
{
    TestBus ticked, run;
    LoadProgram(ticked);
    LoadProgram(run);
    Z80MemoryMap map = MapOf(run);
    for (size_t c = 0; c + 1 < std::size(k_changes); c++) {
        ticked.inputs = run.inputs = k_changes[c].inputs;
        for (int t = k_changes[c].tick; t < k_changes[c + 1].tick; t++) ticked.Tick();
        for (int t = k_changes[c].tick; t < k_changes[c + 1].tick;) {
            run.pins = (run.pins & ~(Z80_PIN_INT | Z80_PIN_NMI | Z80_PIN_WAIT)) | run.inputs;
            int n = PortZ80Run(&run.cpu, &run.pins, &map, k_changes[c + 1].tick - t);
            ASSERT_GT(n, 0);
            t += n;
            run.Answer();
        }
        ASSERT_EQ(std::memcmp(&run.cpu, &ticked.cpu, sizeof(Z80State)), 0) << "up to tick " << k_changes[c + 1].tick;
        ASSERT_EQ(run.pins, ticked.pins);
    }
    EXPECT_EQ(std::memcmp(run.memory, ticked.memory, sizeof run.memory), 0);
    ASSERT_EQ(run.io_writes.size(), ticked.io_writes.size());
    for (size_t i = 0; i < run.io_writes.size(); i++) {
        EXPECT_EQ(run.io_writes[i].port, ticked.io_writes[i].port);
        EXPECT_EQ(run.io_writes[i].value, ticked.io_writes[i].value);
    }
    // The program did reach both routines and wrote what they read.
    EXPECT_EQ(ticked.memory[0x6000], 0x77);
    EXPECT_EQ(ticked.memory[0x6001], 0x99);
}

TEST(Z80Run, StopsAfterATickTheMapDoesNotAnswer)
{
    struct Case {
        const char *what;
        std::initializer_list<uint8_t> code;
        int budget;
        int ticks;       // calls up to and including the one handed back
        Z80PinWord pins; // its control pins and HALT
    };
    const Case cases[] = {
        {"an I/O write", {0xD3, 0x10}, 40, 9, Z80_PIN_IORQ | Z80_PIN_WR},
        {"a read outside the map", {0x3A, 0x00, 0x90}, 40, 12, Z80_PIN_MREQ | Z80_PIN_RD},
        {"a write the map leaves out", {0x32, 0x00, 0x80}, 40, 12, Z80_PIN_MREQ | Z80_PIN_WR},
        {"HALT", {0x76}, 40, 5, Z80_PIN_HALT | Z80_PIN_M1 | Z80_PIN_MREQ | Z80_PIN_RD},
        {"the tick budget", {0x00, 0x00, 0x00}, 7, 7, Z80_PIN_MREQ | Z80_PIN_RFSH},
    };
    const Z80PinWord control =
        Z80_PIN_M1 | Z80_PIN_MREQ | Z80_PIN_IORQ | Z80_PIN_RD | Z80_PIN_WR | Z80_PIN_RFSH | Z80_PIN_HALT;
    for (const Case &c : cases) {
        TestBus bus;
        bus.Load(0x0100, c.code);
        Z80MemoryMap map = MapOf(bus);
        int n = PortZ80Run(&bus.cpu, &bus.pins, &map, c.budget);
        EXPECT_EQ(n, c.ticks) << c.what;
        EXPECT_EQ(bus.pins & control, c.pins) << c.what;
    }
}

} // namespace
