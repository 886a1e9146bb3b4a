#pragma once
// The motion decoder's state, shared by its transfers and its block decoding.
#include <cstdint>

struct DecoderTables {
    uint8_t luminance[64];
    uint8_t colour[64];
    int16_t scaleFirst[64];  // the scale table >> 3
    int16_t scaleSecond[64]; // the scale table >> 4
};
static_assert(sizeof(DecoderTables) == 384);

constexpr uint32_t DECODER_INPUT_WORDS = 65535;
constexpr uint32_t DECODER_UNIT_BYTES = 768; // the largest unit: a 24-bit macroblock

struct MotionDecoderState {
    DecoderTables tables;
    uint32_t pendingCommand;
    bool pending;
    bool error;
    uint32_t control;
    uint32_t decodeCommand;
    DecoderTables decodeTables; // as they were when the decode command arrived
    uint32_t input[DECODER_INPUT_WORDS];
    uint32_t inputBytes, readBytes;
    uint8_t output[DECODER_UNIT_BYTES];
    uint32_t produced, consumed;
};

extern MotionDecoderState Decoder;

// Whether anything but padding is left in the input.
bool DecoderHasBlocks(void);
// Decodes the next unit of the running decode into the output buffer; false when the input
// runs out.
bool DecoderNextUnit(void);
