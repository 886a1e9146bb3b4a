#pragma once
// A flat bus for driving the processor tick by tick in tests: 64 KB of memory, an input
// byte per port, the interrupt and wait inputs as levels, and a trace of every tick.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "port/music/z80.h"

struct IoWrite {
    uint16_t port;
    uint8_t value;
};

struct TestBus {
    uint8_t memory[0x10000] = {};
    uint8_t port_input[0x100] = {};
    uint8_t vector = 0xFF;
    std::vector<IoWrite> io_writes;
    std::vector<Z80PinWord> trace;
    Z80State cpu;
    Z80PinWord pins = 0;
    Z80PinWord inputs = 0; // INT, NMI and WAIT as set on every call

    TestBus()
    {
        PortZ80Reset(&cpu);
        cpu.pc = 0x0100;
        cpu.sp = 0x8000;
    }
    void Load(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) memory[address++] = b;
    }
    Z80PinWord Tick()
    {
        Z80PinWord in = (pins & ~(Z80_PIN_INT | Z80_PIN_NMI | Z80_PIN_WAIT)) | inputs;
        pins = PortZ80Tick(&cpu, in);
        trace.push_back(pins);
        Answer();
        return pins;
    }
    // Answers the request in the pins the last tick returned.
    void Answer()
    {
        uint16_t address = Z80PinAddress(pins);
        if (pins & Z80_PIN_MREQ) {
            if (pins & Z80_PIN_RD) pins = Z80PinSetData(pins, memory[address]);
            if (pins & Z80_PIN_WR) memory[address] = Z80PinData(pins);
        } else if (pins & Z80_PIN_IORQ) {
            if (pins & Z80_PIN_M1)
                pins = Z80PinSetData(pins, vector);
            else if (pins & Z80_PIN_RD)
                pins = Z80PinSetData(pins, port_input[address & 0xFF]);
            else if (pins & Z80_PIN_WR)
                io_writes.push_back({address, Z80PinData(pins)});
        }
    }
    // Tick 1 of an opcode fetch that begins an instruction has just run.
    bool AtInstructionStart() const
    {
        return (pins & Z80_PIN_M1) && (pins & Z80_PIN_MREQ) && cpu.step == 1 && !cpu.prefix_active;
    }
    // Runs the first instruction's fetch tick 1.
    void Start()
    {
        Tick();
    }
    // From one instruction start to the next; returns the ticks in between.
    int Step()
    {
        int n = 0;
        do {
            Tick();
            n++;
        } while (!AtInstructionStart() && n < 10000);
        return n;
    }
    // Loads `bytes` at PC, runs one instruction and returns its tick count.
    int Run(std::initializer_list<uint8_t> bytes)
    {
        Load(cpu.pc, bytes);
        Start();
        return Step();
    }
};

inline uint16_t Pair(uint8_t high, uint8_t low)
{
    return (uint16_t)(high << 8 | low);
}
