// The "music" block: work RAM, bank, both chips and the board's clocks. A load
// takes only what the board can run from; the chips check their own records.
#include "port/music/music_board.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Packs the music board into one block of fixed offsets and restores it from there. A save zeroes
// the block, writes the board's fields, has the chip store its own record and then blanks that
// record's process addresses. A load judges the clocks and interrupt lines before it touches
// g_music, so a refused block leaves the board as it was. While the board is stopped, check and
// load return 0 without reading the block.
enum : size_t {
    AT_RAM = 0,
    AT_BANK = 4096,
    AT_CPU = 4104,
    AT_PINS = 4160,
    AT_INT = 4168,
    AT_COUNTER = 4172,
    AT_CLOCK = 4176,
    AT_FRACTION = 4184,
    AT_LATCH = 4192,
    AT_NMI = 4196,
    AT_DSP = 4200,
};
// 4200 + 6544 = 10744: the chip's record ends the block exactly.
static_assert(AT_DSP + sizeof(DspState) == MUSIC_STATE_SIZE);

template <typename T>
void Put(uint8_t *block, size_t at, const T &v)
{
    memcpy(block + at, &v, sizeof v);
}

// Copies bytes instead of casting the pointer, so the block needs no particular alignment.
template <typename T>
T Get(const uint8_t *block, size_t at)
{
    T v;
    memcpy(&v, block + at, sizeof v);
    return v;
}

const char *Refusal(const uint8_t *b)
{
    double fraction = Get<double>(b, AT_FRACTION);
    // NaN would pass both comparisons, so it needs the separate finite test.
    if (!std::isfinite(fraction) || fraction < 0 || fraction >= 1) return "tick fraction";
    int32_t counter = Get<int32_t>(b, AT_COUNTER);
    // RunTicks subtracts the counter from 32000 to get its next stretch; 32000 would give no ticks
    // and more a negative number.
    if (counter < 0 || counter >= MUSIC_TIMER_TICKS) return "interrupt counter";
    int64_t clock = Get<int64_t>(b, AT_CLOCK);
    if (clock < 0 || clock >= MUSIC_SAMPLE_PERIOD) return "sample clock";
    // Read as unsigned, a stored -1 becomes 4294967295 and fails the same single test.
    uint32_t nmi = Get<uint32_t>(b, AT_NMI), irq = Get<uint32_t>(b, AT_INT);
    if (nmi > 1 || irq > 1) return "interrupt lines";
    return nullptr;
}

} // namespace

uint32_t PortMusicStateSize(void)
{
    return MUSIC_STATE_SIZE;
}

void PortMusicStateSave(void *block)
{
    uint8_t *b = static_cast<uint8_t *>(block);
    // Clears the gaps between fields too, such as the three bytes after the latch.
    memset(b, 0, MUSIC_STATE_SIZE);
    memcpy(b + AT_RAM, g_music.ram, sizeof g_music.ram);
    Put(b, AT_BANK, g_music.bank);
    Put(b, AT_CPU, g_music.cpu);
    Put(b, AT_PINS, g_music.pins);
    Put(b, AT_INT, g_music.int_pending);
    Put(b, AT_COUNTER, g_music.interrupt_counter);
    Put(b, AT_CLOCK, g_music.sample_clock);
    Put(b, AT_FRACTION, g_music.tick_fraction);
    Put(b, AT_LATCH, g_music.latch);
    Put(b, AT_NMI, g_music.nmi_pending);
    PortDspStateSave(&g_music.chip, b + AT_DSP);
    // The chip's references to the ROMs and its register map are this process's addresses, which
    // a load keeps anyway: left zero, two runs save the same block.
    memset(b + AT_DSP + offsetof(DspState, sample_rom), 0, sizeof(void *));
    memset(b + AT_DSP + offsetof(DspState, dsp_rom), 0, sizeof(void *));
    memset(b + AT_DSP + offsetof(DspState, map), 0, sizeof(DspRegisterMap));
}

int PortMusicStateCheck(const void *block)
{
    if (!g_music.running) return 0;
    if (const char *why = Refusal(static_cast<const uint8_t *>(block))) {
        fprintf(stderr, "[music] state not loaded: bad %s\n", why);
        return -1;
    }
    return 0;
}

int PortMusicStateLoad(const void *block)
{
    if (!g_music.running) return 0;
    if (PortMusicStateCheck(block) != 0) return -1;
    const uint8_t *b = static_cast<const uint8_t *>(block);
    memcpy(g_music.ram, b + AT_RAM, sizeof g_music.ram);
    // Four bits keep the bank window inside the program buffer: 15 x 0x4000 + 0xBFFF = 0x47FFF.
    // RunTicks rebuilds the memory map from the bank before the processor runs again.
    g_music.bank = Get<uint32_t>(b, AT_BANK) & 0x0F;
    g_music.cpu = Get<Z80State>(b, AT_CPU);
    g_music.pins = Get<Z80PinWord>(b, AT_PINS);
    g_music.int_pending = Get<int32_t>(b, AT_INT);
    g_music.interrupt_counter = Get<int32_t>(b, AT_COUNTER);
    g_music.sample_clock = Get<int64_t>(b, AT_CLOCK);
    g_music.tick_fraction = Get<double>(b, AT_FRACTION);
    g_music.latch = b[AT_LATCH];
    g_music.nmi_pending = Get<int32_t>(b, AT_NMI);
    PortDspStateLoad(&g_music.chip, b + AT_DSP);
    // Drops sound queued before the load.
    if (g_music.device) SDL_ClearAudioStream(g_music.device);
    return 0;
}
