#pragma once
// The console's sound processor: 24 ADPCM voices in 512 KB of sound RAM,
// envelopes, reverb, CD input and a 44100 Hz stereo mix.

#include <cstddef>
#include <cstdint>

constexpr uint32_t SPU_RAM_SIZE = 0x80000, SPU_RAM_MASK = SPU_RAM_SIZE - 1;

void Quon_SpuInit();
void Quon_SpuReset(int keep_ram);

void Quon_SpuWrite(uint32_t offset, uint16_t value);
uint16_t Quon_SpuRead(uint32_t offset);
// The ten words after the register file that the library's chip reset clears.
void Quon_SpuAuxWrite(unsigned index, uint16_t value);

void Quon_SpuRamWrite(uint32_t address, const void *source, uint32_t length);
void Quon_SpuRamRead(uint32_t address, void *destination, uint32_t length);
uint8_t *Quon_SpuRamPointer();

void Quon_SpuSetTransferAddress(uint32_t address);
uint32_t Quon_SpuGetTransferAddress();
uint32_t Quon_SpuFifoWrite(uint16_t value);
void Quon_SpuTransferWrite(const void *source, uint32_t length);

void Quon_SpuVoiceStep(int voice);

// Callers hold the audio mutex (or run without an audio device).
void Quon_SpuMix(int16_t *buffer, int frames);
void Quon_SpuSetOutputGain(float gain);

size_t Quon_SpuStateSize(int with_ram);
void Quon_SpuStateSave(void *block, int with_ram);
void Quon_SpuStateLoad(const void *block, int with_ram);

// Row r weighs the four ring samples, oldest first, at phase fraction r/256.
struct SpuGaussRows {
    int16_t rows[256][4];
};
extern const SpuGaussRows SpuGaussTable;
