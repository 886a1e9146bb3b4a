#pragma once
// The motion decoder: commands and compressed macroblocks in, pixels out. Command words:
// bits 29-31 the command (1 decode, 2 quantisation tables, 3 scale table); for a decode,
// bits 0-15 its parameter words, bits 27-28 the output depth (0 4-bit, 1 8-bit, 2 24-bit,
// 3 15-bit), bit 26 signed output and bit 25 the top bit of 15-bit pixels.
#include <cstdint>

enum : uint32_t {
    DECODER_COMMAND = 0,
    DECODER_CONTROL = 4,
    DECODER_RESET = 0x80000000u,
    DECODER_DATA_IN = 0x40000000u,
    DECODER_DATA_OUT = 0x20000000u,
};

// Register 0 takes a command word, which then waits for its parameter words; register 4
// the control word (bit 31 resets the decoder).
void MotionDecoderWriteRegister(int reg, uint32_t value);
uint32_t MotionDecoderReadStatus(void);
// The pending command carried out with `count` parameter words: 0, or -1.
int MotionDecoderDmaIn(const uint32_t *words, uint64_t count);
// `count` words of decoded pixels: 0, or -1.
int MotionDecoderDmaOut(uint32_t *destination, uint64_t count);
// As a data-in transfer of a command given here.
int MotionDecoderRunCommand(uint32_t command, const uint32_t *words, uint64_t count);
// Everything but the loaded tables.
void MotionDecoderReset(void);
// Decoded bytes until 4 x count are written, decoding unit after unit; -1 (the rest zeros)
// when the input runs out or an earlier transfer failed.
int MotionDecoderEmitMacroblocks(uint32_t *destination, uint64_t count);
// One 8x8 block of samples, row by row, from the running decode's input; -1 when the input
// runs out.
int MotionDecoderDecodeBlock(int16_t *output, const uint8_t *quantisation);
