// The motion decoder's registers, transfers and status word.
#include "quon/dma/motion_decoder.h"

#include "quon/dma/motion_decoder_internal.h"

#include <cstring>

MotionDecoderState Decoder;

void MotionDecoderReset(void)
{
    // The copy carries the loaded tables over the memset; the running decode's own copy of them,
    // its input and its command are cleared.
    DecoderTables tables = Decoder.tables;
    memset(&Decoder, 0, sizeof Decoder);
    Decoder.tables = tables;
}

void MotionDecoderWriteRegister(int reg, uint32_t value)
{
    if (reg == DECODER_COMMAND) {
        Decoder.pendingCommand = value;
        Decoder.pending = true;
    } else if (reg == DECODER_CONTROL) {
        // The reset comes first because it clears the control word too. Writing 0xE0000000 thus
        // resets and leaves both directions enabled.
        if (value & DECODER_RESET) MotionDecoderReset();
        Decoder.control = value & (DECODER_DATA_IN | DECODER_DATA_OUT);
    }
}

// Parameter words a command takes, or -1 for no command.
static int64_t parameter_words(uint32_t command)
{
    // The top three bits choose the command: 0x30000020 is command 1 with 32 words. A quantisation
    // load takes 16 words for one 64-byte table, or 32 for both.
    switch (command >> 29) {
    case 1: return command & 0xFFFF;
    case 2: return command & 1 ? 32 : 16;
    case 3: return 32;
    default: return -1;
    }
}

// Each word holds two signed entries, low half first. An entry of 23170 is stored as 2896 for the
// first pass and 1448 for the second.
static void load_scale(const uint32_t *words)
{
    for (int k = 0; k < 64; k++) {
        int16_t v = static_cast<int16_t>(words[k / 2] >> (16 * (k % 2)));
        Decoder.tables.scaleFirst[k] = static_cast<int16_t>(v >> 3);
        Decoder.tables.scaleSecond[k] = static_cast<int16_t>(v >> 4);
    }
}

// Copies the input and the tables, so the caller may reuse its memory and later table loads do not
// disturb this decode. The count comes from a 16-bit field, at most 65535 words, which is the size
// of the input buffer. Whatever an earlier decode had left is dropped.
static void start_decode(const uint32_t *words, uint64_t count)
{
    if (count) memcpy(Decoder.input, words, 4 * count);
    Decoder.inputBytes = static_cast<uint32_t>(4 * count);
    Decoder.readBytes = 0;
    Decoder.produced = Decoder.consumed = 0;
    Decoder.decodeTables = Decoder.tables;
    Decoder.decodeCommand = Decoder.pendingCommand;
    Decoder.error = false;
}

int MotionDecoderDmaIn(const uint32_t *words, uint64_t count)
{
    // Refused here, nothing changes. A wrong word count below is harsher: it discards the running
    // decode and sets the error, while the command stays pending.
    if (!Decoder.pending || !(Decoder.control & DECODER_DATA_IN)) return -1;
    uint32_t command = Decoder.pendingCommand;
    int64_t wanted = parameter_words(command);
    if (wanted < 0 || count != static_cast<uint64_t>(wanted) || (count && !words)) {
        Decoder.inputBytes = Decoder.readBytes = 0;
        Decoder.produced = Decoder.consumed = 0;
        Decoder.error = true;
        return -1;
    }
    if (command >> 29 == 2) {
        memcpy(Decoder.tables.luminance, words, 64);
        if (command & 1) memcpy(Decoder.tables.colour, words + 16, 64);
    } else if (command >> 29 == 3) {
        load_scale(words);
    } else {
        start_decode(words, count);
    }
    // Cleared only on success; until then MotionDecoderDmaOut refuses to run.
    Decoder.pending = false;
    return 0;
}

int MotionDecoderRunCommand(uint32_t command, const uint32_t *words, uint64_t count)
{
    MotionDecoderWriteRegister(DECODER_COMMAND, command);
    return MotionDecoderDmaIn(words, count);
}

int MotionDecoderDmaOut(uint32_t *destination, uint64_t count)
{
    if (!(Decoder.control & DECODER_DATA_OUT) || Decoder.pending) return -1;
    // Checked before the destination is touched, so asking too early writes nothing and does not
    // set the error.
    if (Decoder.consumed >= Decoder.produced && !DecoderHasBlocks()) return -1;
    return MotionDecoderEmitMacroblocks(destination, count);
}

int MotionDecoderEmitMacroblocks(uint32_t *destination, uint64_t count)
{
    uint8_t *out = reinterpret_cast<uint8_t *>(destination);
    uint64_t total = 4 * count, written = 0;
    if (Decoder.error) {
        memset(out, 0, total);
        return -1;
    }
    while (written < total) {
        // Bytes left over from a unit serve the next call: 32 words taken from a 768-byte unit
        // leave 640 bytes. When no unit follows, the error set below lasts until a new decode or a
        // reset.
        if (Decoder.consumed >= Decoder.produced && !DecoderNextUnit()) {
            memset(out + written, 0, total - written);
            Decoder.error = true;
            return -1;
        }
        uint64_t n = Decoder.produced - Decoder.consumed;
        if (n > total - written) n = total - written;
        memcpy(out + written, Decoder.output + Decoder.consumed, n);
        Decoder.consumed += static_cast<uint32_t>(n);
        written += n;
    }
    return 0;
}

static bool data_left(void)
{
    return Decoder.readBytes < Decoder.inputBytes;
}

static bool producing(void)
{
    // Bytes already decoded count as output even after an error or with a new command pending.
    return (!Decoder.error && !Decoder.pending && data_left()) || Decoder.consumed < Decoder.produced;
}

uint32_t MotionDecoderReadStatus(void)
{
    bool busy = data_left() || Decoder.pending;
    // The low half is the unread words minus one: 64 left reads as 63, and none left as 0xFFFF,
    // also while a command waits.
    uint32_t status = busy ? ((Decoder.inputBytes - Decoder.readBytes) / 4 - 1) & 0xFFFF : 0xFFFF;
    status |= 1u << 18;
    // Command bits 25-28, the output format, appear as status bits 23-26.
    status |= (Decoder.decodeCommand >> 25 & 0xF) << 23;
    if (producing() && (Decoder.control & DECODER_DATA_OUT)) status |= 1u << 27;
    if (Decoder.pending && (Decoder.control & DECODER_DATA_IN)) status |= 1u << 28;
    if (busy) status |= 1u << 29;
    if (!producing()) status |= 1u << 31;
    return status;
}
