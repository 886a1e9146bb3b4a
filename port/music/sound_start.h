#pragma once
// The port's sound start-up: the sample bank found in the fixed ROM's "MAIN.BIN",
// where sound goes (device, WAV file or nowhere), and the WAV recorder.
#include <cstdint>

constexpr uint32_t SAMPLE_BANK_HEADER_BYTES = 4132, SAMPLE_BANK_BODY_BYTES = 415212;
// The bank's header and body, copied from the ROM; the game opens its effects bank from them.
extern uint8_t PortSampleBankHeader[SAMPLE_BANK_HEADER_BYTES];
extern uint8_t PortSampleBankBody[SAMPLE_BANK_BODY_BYTES];

// 0, or -1 with a message when the image's directory has no usable bank.
int PortSoundFindBank(const uint8_t *fixed_rom);
void PortSoundInit(void);
// Opens the WAV file and starts the sound processor without a device; -1 after saying why
// the file cannot be written.
int PortWavOpen(const char *path);
void PortWavFrame(void);
void PortWavFinish(void);
// The 44-byte header of a WAV file of 44100 Hz 16-bit stereo frames.
void PortWavHeader(uint8_t header[44], uint32_t frames);
// The header of a recording into a pipe, which is never rewritten: both sizes 0xFFFFFFFF,
// the usual mark of a stream of unknown length.
void PortWavStreamHeader(uint8_t header[44]);
// The header's sizes are 32 bits: the RIFF size 36 + 4 x frames must fit.
constexpr uint32_t WAV_MAX_FRAMES = (0xFFFFFFFFu - 36) / 4;
// Of the frames wanted, those a file already holding the frames written can still count.
uint32_t PortWavFramesToWrite(uint32_t written, uint32_t wanted);
