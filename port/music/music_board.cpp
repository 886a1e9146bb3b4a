// The board around the two chips: it takes the music ROMs, answers the Z80's
// bus from its memory and I/O map and clocks both chips for a vertical blank.
#include "port/music/music_board.h"

#include "platform/plat_env.h"
#include "port/board_memory.h"
#include "port/input.h"

#include <SDL3/SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static MusicBoardState InitialState(void)
{
    MusicBoardState s{};
    s.gain = 1.0f;
    s.stats.fewest = -1;
    return s;
}

MusicBoardState g_music = InitialState();

static void ResetCpu(void)
{
    PortZ80Reset(&g_music.cpu);
    g_music.pins = 0;
}

void PortMusicInit(uint8_t *program, uint64_t program_size, uint8_t *samples, uint8_t *dsp, uint64_t dsp_size)
{
    uint8_t *buffer = program && samples && dsp && program_size >= MUSIC_PROGRAM_ROM && dsp_size >= MUSIC_DSP_ROM_BYTES
                          ? static_cast<uint8_t *>(calloc(MUSIC_PROGRAM_BUFFER, 1))
                          : nullptr;
    if (!buffer) {
        free(program);
        free(samples);
        free(dsp);
        return;
    }
    memcpy(buffer, program, MUSIC_PROGRAM_ROM);
    free(program);
    // The sample ROM's 16-bit words are stored the other way round from how the chip reads them.
    for (uint32_t i = 0; i + 1 < MUSIC_SAMPLE_ROM; i += 2) {
        uint8_t t = samples[i];
        samples[i] = samples[i + 1];
        samples[i + 1] = t;
    }
    for (int w = 0; w < DSP_ROM_WORDS; w++) g_music.dsp_rom[w] = (uint16_t)(dsp[2 * w] | dsp[2 * w + 1] << 8);
    free(dsp);
    free(g_music.program);
    free(g_music.sample_rom);
    g_music.program = buffer;
    g_music.sample_rom = samples;
    PortDspInit(&g_music.chip, samples, MUSIC_SAMPLE_ROM, g_music.dsp_rom);
    ResetCpu();
    uint8_t *latch = static_cast<uint8_t *>(PortBoardToHost(BOARD_SOUND_LATCH));
    latch[0] = latch[1] = 0xFF;
    g_music.log = Plat_EnvGet("SKV_MUSIC_LOG") != nullptr;
    g_music.running = 1;
}

int PortMusicReady(void)
{
    return g_music.running;
}

// The memory the processor runs on by itself: program, bank window and work RAM. The
// DSP ports, the bank register and the zero holes stay with the board.
static Z80MemoryMap g_map;

static void MapMemory(void)
{
    g_map = {};
    for (uint32_t page = 0; page < 8; page++) g_map.read[page] = g_music.program + page * 0x1000;
    for (uint32_t page = 8; page < 12; page++)
        g_map.read[page] = g_music.program + g_music.bank * 0x4000 + page * 0x1000;
    g_map.read[15] = g_map.write[15] = g_music.ram;
}

uint8_t PortMusicRead(uint16_t address)
{
    if (address < 0x8000) return g_music.program[address];
    if (address < 0xC000) return g_music.program[g_music.bank * 0x4000 + address];
    if (address >= 0xF000) return g_music.ram[address - 0xF000];
    return address == 0xD007 ? PortDspStatus(&g_music.chip) : 0;
}

void PortMusicWrite(uint16_t address, uint8_t value)
{
    if (address >= 0xF000)
        g_music.ram[address - 0xF000] = value;
    else if (address >= 0xD000 && address <= 0xD002)
        PortDspWrite(&g_music.chip, address - 0xD000, value);
    else if (address == 0xD003) {
        g_music.bank = value & 0x0F;
        MapMemory();
    }
}

// Answers what the last tick asked of the bus; an acknowledged interrupt line drops from
// `inputs`, the INT and NMI pins of the next tick.
static inline Z80PinWord ServiceBus(Z80PinWord pins, Z80PinWord *inputs)
{
    if (pins & Z80_PIN_MREQ) {
        if (pins & Z80_PIN_RD) return Z80PinSetData(pins, PortMusicRead(Z80PinAddress(pins)));
        if (pins & Z80_PIN_WR) PortMusicWrite(Z80PinAddress(pins), Z80PinData(pins));
        return pins;
    }
    if (!(pins & Z80_PIN_IORQ)) return pins;
    if (pins & Z80_PIN_M1) {
        g_music.int_pending = 0;
        *inputs &= ~Z80_PIN_INT;
        return Z80PinSetData(pins, 0xFF);
    }
    if (!(pins & Z80_PIN_RD)) return pins;
    if (Z80PinAddress(pins) & 0xFF) return Z80PinSetData(pins, 0);
    g_music.nmi_pending = 0;
    *inputs &= ~Z80_PIN_NMI;
    return Z80PinSetData(pins, g_music.latch);
}

static void TakeLatch(void)
{
    uint8_t *latch = static_cast<uint8_t *>(PortBoardToHost(BOARD_SOUND_LATCH));
    uint16_t word = (uint16_t)(latch[0] | latch[1] << 8);
    if (word == 0xFFFF) return;
    g_music.latch = (uint8_t)word;
    g_music.nmi_pending = 1;
    latch[0] = latch[1] = 0xFF;
    if (g_music.log) fprintf(stderr, "[music] %" PRIu32 ": %02X\n", PortVblankCount(), g_music.latch);
}

static void MakeSample(void)
{
    int16_t out[2];
    PortDspSample(&g_music.chip, out);
    if (g_music.sample_count < MUSIC_MAX_SAMPLES) {
        g_music.samples[2 * g_music.sample_count] = out[0];
        g_music.samples[2 * g_music.sample_count + 1] = out[1];
        g_music.sample_count++;
    }
}

static bool g_skip_halt = true;

void PortMusicSetHaltSkip(int on)
{
    g_skip_halt = on != 0;
}

// Ticks over a stretch in which neither the timer fires nor the chip makes a sample, the
// processor answering its own memory and the board the rest. A halted Z80 touches
// nothing, so its idle cycles pass at once.
static Z80PinWord RunStretch(Z80PinWord pins, int ticks)
{
    Z80PinWord inputs = (g_music.nmi_pending ? Z80_PIN_NMI : 0) | (g_music.int_pending ? Z80_PIN_INT : 0);
    int t = 0;
    while (t < ticks) {
        pins = (pins & ~(Z80_PIN_INT | Z80_PIN_NMI)) | inputs;
        if ((pins & Z80_PIN_HALT) && g_skip_halt) {
            t += PortZ80SkipHalt(&g_music.cpu, pins, ticks - t);
            if (t == ticks) break;
        }
        t += PortZ80Run(&g_music.cpu, &pins, &g_map, ticks - t);
        pins = ServiceBus(pins, &inputs);
    }
    return pins;
}

// The board's clocks move a stretch at a time, from one timer interrupt or chip sample to
// the next; after a tick the timer comes before the sample.
static void RunTicks(int ticks)
{
    MapMemory();
    Z80PinWord pins = g_music.pins;
    while (ticks > 0) {
        int to_timer = MUSIC_TIMER_TICKS - g_music.interrupt_counter;
        int64_t to_sample = (MUSIC_SAMPLE_PERIOD - g_music.sample_clock + MUSIC_SAMPLE_STEP - 1) / MUSIC_SAMPLE_STEP;
        int stretch = ticks < to_timer ? ticks : to_timer;
        if (to_sample < stretch) stretch = (int)to_sample;
        pins = RunStretch(pins, stretch);
        ticks -= stretch;
        g_music.interrupt_counter += stretch;
        if (g_music.interrupt_counter == MUSIC_TIMER_TICKS) {
            g_music.interrupt_counter = 0;
            g_music.int_pending = 1;
        }
        g_music.sample_clock += stretch * MUSIC_SAMPLE_STEP;
        if (g_music.sample_clock >= MUSIC_SAMPLE_PERIOD) {
            g_music.sample_clock -= MUSIC_SAMPLE_PERIOD;
            MakeSample();
        }
    }
    g_music.pins = pins;
}

void PortMusicFrame(void)
{
    if (!g_music.running) return;
    uint64_t start = SDL_GetPerformanceCounter();
    TakeLatch();
    double t = g_music.tick_fraction + MUSIC_TICKS_PER_VBLANK;
    int n = (int)t;
    g_music.tick_fraction = t - n;
    g_music.sample_count = 0;
    RunTicks(n);
    MusicStreamFrame();
    g_music.emulation_time += SDL_GetPerformanceCounter() - start;
}

double PortMusicEmulationTime(void)
{
    return (double)g_music.emulation_time / (double)SDL_GetPerformanceFrequency();
}

double PortMusicTimeTotal(void)
{
    return PortMusicEmulationTime();
}
