#pragma once
// A flat 64 KB machine around the processor for CP/M-style programs: the program at
// 0x0100, a RET at the system entry 0x0005 (functions 2 and 9 print), the stack top
// in the word at 0x0006, and an opcode fetch at 0x0000 ends the run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "port/music/z80.h"

constexpr uint16_t CPM_PROGRAM_START = 0x0100;
constexpr uint16_t CPM_STACK_TOP = 0xFF00;

struct CpmMachine {
    uint8_t memory[0x10000];
    Z80State cpu;
    Z80PinWord pins;
    uint64_t ticks;
    bool finished;
    std::string output;
};

// Returns 0, or -1 when the program does not fit below the stack.
int CpmLoad(CpmMachine *machine, const uint8_t *program, size_t size);

// Runs until the fetch at 0x0000 or until `max_ticks` more ticks have run; returns the
// ticks run by this call.
uint64_t CpmRun(CpmMachine *machine, uint64_t max_ticks);
