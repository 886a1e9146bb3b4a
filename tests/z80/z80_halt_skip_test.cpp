// Skipping a halted processor's idle cycles leaves it as ticking them would, and only
// where nothing can tell the difference.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/z80/z80_test_bus.h"

namespace {

// EI; HALT at 0x0100, with the refresh counter somewhere near its wrap.
TestBus HaltedBus(bool interrupts_on)
{
    TestBus bus;
    bus.Load(0x0100, {uint8_t(interrupts_on ? 0xFB : 0xF3), 0x76});
    bus.cpu.r = 0xF0;
    for (int t = 0; t < 40; t++) bus.Tick();
    return bus;
}

// Ticks to the next halted refetch boundary where a skip can start.
int TicksToSkipPoint(TestBus &bus)
{
    for (int t = 0; t < 8; t++) {
        Z80State copy = bus.cpu;
        if (PortZ80SkipHalt(&copy, bus.pins, 4) == 4) return t;
        bus.Tick();
    }
    return -1;
}

TEST(Z80HaltSkip, LeavesTheRecordAsTickingWould)
{
    for (int ticks : {4, 8, 400, 401, 4094}) {
        TestBus skipped = HaltedBus(false);
        ASSERT_GE(TicksToSkipPoint(skipped), 0);
        TestBus ticked = skipped;
        int n = PortZ80SkipHalt(&skipped.cpu, skipped.pins, ticks);
        EXPECT_EQ(n, ticks / 4 * 4);
        for (int t = 0; t < n; t++) ticked.Tick();
        EXPECT_EQ(std::memcmp(&skipped.cpu, &ticked.cpu, sizeof(Z80State)), 0) << ticks;
        EXPECT_EQ(skipped.pins, ticked.pins) << ticks;
    }
}

TEST(Z80HaltSkip, RefusesWhereATickWouldDoSomethingElse)
{
    TestBus bus = HaltedBus(true);
    ASSERT_GE(TicksToSkipPoint(bus), 0);
    Z80State copy = bus.cpu;
    // An interrupt the processor would take, or an NMI edge to come.
    EXPECT_EQ(PortZ80SkipHalt(&copy, bus.pins | Z80_PIN_INT, 400), 0);
    EXPECT_EQ(PortZ80SkipHalt(&copy, bus.pins | Z80_PIN_NMI, 400), 0);
    EXPECT_EQ(PortZ80SkipHalt(&copy, bus.pins | Z80_PIN_WAIT, 400), 0);
    // A data bus not holding the HALT opcode, or mid-cycle.
    EXPECT_EQ(PortZ80SkipHalt(&copy, Z80PinSetData(bus.pins, 0x00), 400), 0);
    bus.Tick();
    copy = bus.cpu;
    EXPECT_EQ(PortZ80SkipHalt(&copy, bus.pins, 400), 0);
    // Running, not halted.
    TestBus running;
    running.Load(0x0100, {0x00, 0x18, 0xFD});
    for (int t = 0; t < 9; t++) running.Tick();
    copy = running.cpu;
    EXPECT_EQ(PortZ80SkipHalt(&copy, running.pins, 400), 0);
}

} // namespace
