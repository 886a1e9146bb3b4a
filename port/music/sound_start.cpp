#include "port/music/sound_start.h"

#include "port/board_memory.h"

#include <cstdlib>
#include <cstring>

static uint8_t g_music_program[0x20000];
static uint16_t g_dsp_rom[4096];
static uint8_t *g_sample_rom;
static int g_music_ready;

int PortSoundFindBank(const uint8_t *)
{
    return -1;
}

void PortMusicInit(uint8_t *program, uint64_t, uint8_t *samples, uint8_t *dsp, uint64_t)
{
    memcpy(g_music_program, program, sizeof g_music_program);
    free(program);
    // The sample ROM's 16-bit words are stored the other way round from how the chip reads them.
    for (uint32_t i = 0; i + 1 < ROM_BANK_SIZE; i += 2) {
        uint8_t t = samples[i];
        samples[i] = samples[i + 1];
        samples[i + 1] = t;
    }
    free(g_sample_rom);
    g_sample_rom = samples;
    memcpy(g_dsp_rom, dsp, sizeof g_dsp_rom);
    free(dsp);
    uint8_t *latch = static_cast<uint8_t *>(PortBoardToHost(BOARD_SOUND_LATCH));
    latch[0] = latch[1] = 0xFF;
    g_music_ready = 1;
}

int PortMusicReady(void)
{
    return g_music_ready;
}

void PortSoundInit(void) {}

void PortMusicFrame(void) {}

void PortWavFrame(void) {}

double PortMusicTimeTotal(void)
{
    return 0.0;
}

void PortMusicQueueReport(void) {}
