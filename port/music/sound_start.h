#pragma once
// The port's sound and music start-up: the sample bank in the fixed ROM and the music board's ROMs.
#include <cstdint>

int PortSoundFindBank(const uint8_t *fixed_rom);
// Takes ownership of the three heap buffers.
void PortMusicInit(uint8_t *program, uint64_t program_size, uint8_t *samples, uint8_t *dsp, uint64_t dsp_size);
int PortMusicReady(void);
void PortSoundInit(void);
void PortMusicFrame(void);
void PortWavFrame(void);
double PortMusicTimeTotal(void);
void PortMusicQueueReport(void);
