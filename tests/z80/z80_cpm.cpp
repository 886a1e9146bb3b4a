/*
 * Runs a CP/M-style program by answering the Z80's bus tick by tick. CpmLoad must come first: it
 * plants code at 0x0000 and 0x0005, and CpmRun watches for opcode fetches there to end the run or
 * print. Pins and ticks stay in the machine, so a run stopped by max_ticks can be continued.
 */
#include "tests/z80/z80_cpm.h"

#include <cstring>

int CpmLoad(CpmMachine *m, const uint8_t *program, size_t size)
{
    // Keeps 0x100 bytes below the stack top free for the stack.
    if (size > (size_t)(CPM_STACK_TOP - 0x100 - CPM_PROGRAM_START)) return -1;
    std::memset(m->memory, 0, sizeof m->memory);
    // 0x76 is HALT and 0xC9 is RET, so a call to 0x0005 returns straight to the program. The word
    // at 0x0006 gives programs the top of usable memory.
    m->memory[0x0000] = 0x76;
    m->memory[0x0005] = 0xC9;
    m->memory[0x0006] = (uint8_t)CPM_STACK_TOP;
    m->memory[0x0007] = (uint8_t)(CPM_STACK_TOP >> 8);
    std::memcpy(m->memory + CPM_PROGRAM_START, program, size);
    PortZ80Reset(&m->cpu);
    m->cpu.pc = CPM_PROGRAM_START;
    // A return from the program lands on 0x0000, which ends the run.
    m->cpu.sp = (uint16_t)(CPM_STACK_TOP - 2);
    m->pins = 0;
    m->ticks = 0;
    m->finished = false;
    m->output.clear();
    return 0;
}

static void CpmSystemCall(CpmMachine *m)
{
    const Z80State &c = m->cpu;
    // Function 2 prints the character in E, 9 the string at DE; other numbers do nothing.
    if (c.c == 2) {
        m->output += (char)c.e;
    } else if (c.c == 9) {
        // A string without its '$' stops at the end of memory.
        for (unsigned a = (unsigned)c.d << 8 | c.e; a < 0x10000 && m->memory[a] != '$'; a++)
            m->output += (char)m->memory[a];
    }
}

uint64_t CpmRun(CpmMachine *m, uint64_t max_ticks)
{
    uint64_t run = 0;
    Z80PinWord pins = m->pins;
    while (!m->finished && run < max_ticks) {
        pins = PortZ80Tick(&m->cpu, pins);
        run++;
        uint16_t address = Z80PinAddress(pins);
        if ((pins & (Z80_PIN_MREQ | Z80_PIN_RD)) == (Z80_PIN_MREQ | Z80_PIN_RD)) {
            // M1 marks an opcode fetch, so merely reading data at 0x0000 or 0x0005 triggers
            // nothing.
            if (pins & Z80_PIN_M1) {
                if (address == 0x0000) m->finished = true;
                if (address == 0x0005) CpmSystemCall(m);
            }
            pins = Z80PinSetData(pins, m->memory[address]);
        } else if ((pins & (Z80_PIN_MREQ | Z80_PIN_WR)) == (Z80_PIN_MREQ | Z80_PIN_WR)) {
            m->memory[address] = Z80PinData(pins);
        } else if ((pins & Z80_PIN_IORQ) && (pins & (Z80_PIN_RD | Z80_PIN_M1))) {
            // Port reads and interrupt acknowledges get 0xFF; port writes are ignored.
            pins = Z80PinSetData(pins, 0xFF);
        }
    }
    m->pins = pins;
    m->ticks += run;
    return run;
}
