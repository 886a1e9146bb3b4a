// Ticks per second of the music processor on a long instruction mix, with a flat
// memory and I/O answered the way the board answers them: one tick a call, and many.
#include <benchmark/benchmark.h>

#include <cstring>

#include "port/music/z80.h"

namespace {

const uint8_t MIX[] = {
    0x31, 0x00, 0xF0,       // 0000 LD SP,0xF000
    0xDD, 0x21, 0x00, 0x80, // 0003 LD IX,0x8000
    0x21, 0x00, 0x90,       // 0007 loop: LD HL,0x9000
    0x11, 0x00, 0xA0,       // 000A LD DE,0xA000
    0x01, 0x40, 0x00,       // 000D LD BC,64
    0xED, 0xB0,             // 0010 LDIR
    0x06, 0x20,             // 0012 LD B,32
    0x7E,                   // 0014 inner: LD A,(HL)
    0x87,                   // 0015 ADD A,A
    0x8E,                   // 0016 ADC A,(HL)
    0xDD, 0x77, 0x05,       // 0017 LD (IX+5),A
    0xDD, 0x86, 0x03,       // 001A ADD A,(IX+3)
    0xCB, 0x27,             // 001D SLA A
    0xCB, 0x7F,             // 001F BIT 7,A
    0xE6, 0x0F,             // 0021 AND 0x0F
    0x23,                   // 0023 INC HL
    0xCD, 0x40, 0x00,       // 0024 CALL sub
    0x10, 0xEB,             // 0027 DJNZ inner
    0xD3, 0x10,             // 0029 OUT (0x10),A
    0xDB, 0x11,             // 002B IN A,(0x11)
    0xDD, 0xCB, 0x02, 0x16, // 002D RL (IX+2)
    0xC3, 0x07, 0x00,       // 0031 JP loop
};
const uint8_t SUB[] = {0xC5, 0xE5, 0x19, 0xE1, 0xC1, 0xC9}; // 0040: PUSH BC; PUSH HL; ADD HL,DE; POP HL; POP BC; RET

uint8_t memory[0x10000];

void LoadMix(Z80State *cpu)
{
    std::memset(memory, 0, sizeof memory);
    std::memcpy(memory, MIX, sizeof MIX);
    std::memcpy(memory + 0x40, SUB, sizeof SUB);
    PortZ80Reset(cpu);
}

Z80PinWord Answer(Z80PinWord pins)
{
    if (pins & Z80_PIN_MREQ) {
        uint16_t address = Z80PinAddress(pins);
        if (pins & Z80_PIN_RD)
            pins = Z80PinSetData(pins, memory[address]);
        else if (pins & Z80_PIN_WR)
            memory[address] = Z80PinData(pins);
    } else if (pins & Z80_PIN_IORQ) {
        if (pins & (Z80_PIN_RD | Z80_PIN_M1)) pins = Z80PinSetData(pins, 0xFF);
    }
    return pins;
}

const int64_t k_ticks_per_round = 1 << 20;

void CountTicks(benchmark::State &state)
{
    state.counters["ticks_per_second"] =
        benchmark::Counter((double)(state.iterations() * k_ticks_per_round), benchmark::Counter::kIsRate);
}

void BM_Z80InstructionMix(benchmark::State &state)
{
    Z80State cpu;
    LoadMix(&cpu);
    Z80PinWord pins = 0;
    for (auto _ : state) {
        for (int64_t t = 0; t < k_ticks_per_round; t++) pins = Answer(PortZ80Tick(&cpu, pins));
        benchmark::DoNotOptimize(pins);
    }
    CountTicks(state);
}
BENCHMARK(BM_Z80InstructionMix)->Unit(benchmark::kMillisecond);

// The same mix run many ticks a call, the processor answering its memory from a flat map
// and the loop only the I/O, as the music board runs it.
void BM_Z80RunInstructionMix(benchmark::State &state)
{
    Z80State cpu;
    LoadMix(&cpu);
    Z80MemoryMap map{};
    for (int page = 0; page < 16; page++) map.read[page] = map.write[page] = memory + page * 0x1000;
    Z80PinWord pins = 0;
    for (auto _ : state) {
        for (int64_t t = 0; t < k_ticks_per_round;) {
            t += PortZ80Run(&cpu, &pins, &map, (int)(k_ticks_per_round - t));
            pins = Answer(pins);
        }
        benchmark::DoNotOptimize(pins);
    }
    CountTicks(state);
}
BENCHMARK(BM_Z80RunInstructionMix)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
