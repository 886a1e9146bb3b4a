// The chip's record as a save-state block: its bytes are the format.
#include <bit>
#include <cstddef>
#include <cstring>

#include "port/music/dsp.h"
#include "quon/log/log.h"

// Saves the chip's record by copying it out whole, and restores it by copying it back. The
// struct's layout in memory is therefore the block format, and the assertions fix it at compile
// time. A load carries this process's ROM references, mask and register map across the copy, then
// pulls out-of-range positions, lengths and counters back to their nearest limit. It logs and
// counts these corrections instead of refusing the block.
static_assert(std::endian::native == std::endian::little, "the record is stored as it is in memory");
static_assert(sizeof(DspPcmVoice) == 16 && sizeof(DspAdpcmVoice) == 16);
static_assert(sizeof(DspFir) == 392 && offsetof(DspFir, position) == 4 && offsetof(DspFir, table_position) == 8 &&
              offsetof(DspFir, taps) == 10 && offsetof(DspFir, line) == 200 && offsetof(DspFir, reserved) == 390);
static_assert(sizeof(DspDelay) == 110 && offsetof(DspDelay, write_position) == 4 &&
              offsetof(DspDelay, read_position) == 6 && offsetof(DspDelay, line) == 8);
// The offsets also fix the voice counts: 286 - 30 leaves room for 16 PCM voices of 16 bytes, and
// 334 - 286 for 3 ADPCM voices.
static_assert(offsetof(DspState, sample_rom_mask) == 8 && offsetof(DspState, dsp_rom) == 16 &&
              offsetof(DspState, data_latch) == 24 && offsetof(DspState, left) == 26 &&
              offsetof(DspState, right) == 28 && offsetof(DspState, pcm) == 30 && offsetof(DspState, adpcm) == 286 &&
              offsetof(DspState, pan) == 334 && offsetof(DspState, voice_out) == 372);
static_assert(offsetof(DspState, echo_end) == 410 && offsetof(DspState, echo_feedback) == 412 &&
              offsetof(DspState, echo_length) == 414 && offsetof(DspState, echo_last) == 416 &&
              offsetof(DspState, echo_line) == 418 && offsetof(DspState, echo_position) == 2466);
// Each filter and delay is a pair, one per channel: 2468 + 2 x 392 = 3252, and 4036 + 2 x 110 =
// 4256.
static_assert(offsetof(DspState, wet_fir) == 2468 && offsetof(DspState, dry_fir) == 3252 &&
              offsetof(DspState, wet_delay) == 4036 && offsetof(DspState, dry_delay) == 4256);
static_assert(offsetof(DspState, state) == 4476 && offsetof(DspState, next_state) == 4478 &&
              offsetof(DspState, delay_update) == 4480 && offsetof(DspState, state_counter) == 4484 &&
              offsetof(DspState, ready) == 4488 && offsetof(DspState, map) == 4496 && sizeof(DspState) == 6544);

namespace {

const char *const kFilterNames[4] = {"left wet filter", "right wet filter", "left dry filter", "right dry filter"};
const char *const kDelayNames[4] = {"left wet delay", "right wet delay", "left dry delay", "right dry delay"};

// Returns 1 when it had to change the field, so callers can add up the results. With limits 0..5,
// a 9 becomes 5 and a -1 becomes 0.
template <typename T>
int DspClampField(const char *owner, const char *what, T *field, int low, int high)
{
    if (*field >= low && *field <= high) return 0;
    int value = *field < low ? low : high;
    QUON_LOGW("restored %s %s %d is outside %d..%d; using %d", owner, what, static_cast<int>(*field), low, high, value);
    *field = static_cast<T>(value);
    return 1;
}

int DspClampFir(DspFir *fir, int index)
{
    int fixed = DspClampField(kFilterNames[index], "tap count", &fir->tap_count, 0, DSP_FIR_TAPS);
    // Relies on the tap count having been clamped just above. 64 taps allow positions 0..62; two
    // taps or fewer allow only 0, which also keeps the subtraction from going below zero.
    int last = fir->tap_count > 2 ? fir->tap_count - 2 : 0;
    return fixed + DspClampField(kFilterNames[index], "position", &fir->position, 0, last);
}

int DspClampDelay(DspDelay *dl, int index)
{
    return DspClampField(kDelayNames[index], "write position", &dl->write_position, 0, DSP_DELAY_LINE - 1) +
           DspClampField(kDelayNames[index], "read position", &dl->read_position, 0, DSP_DELAY_LINE - 1);
}

} // namespace

void PortDspStateSave(const DspState *dsp, void *block)
{
    std::memcpy(block, dsp, sizeof *dsp);
}

int PortDspStateLoad(DspState *dsp, const void *block)
{
    // These must be read before the copy, which overwrites them with whatever the block holds.
    const uint8_t *sample_rom = dsp->sample_rom;
    uint32_t mask = dsp->sample_rom_mask;
    const uint16_t *dsp_rom = dsp->dsp_rom;
    DspRegisterMap map = dsp->map;
    std::memcpy(dsp, block, sizeof *dsp);
    // The mask bounds reads of this process's ROM, so it stays with the reference.
    dsp->sample_rom = sample_rom;
    dsp->sample_rom_mask = mask;
    dsp->dsp_rom = dsp_rom;
    dsp->map = map;

    // A position is an index and must stay below the line's size, while the length is a count and
    // may equal it.
    int fixed = DspClampField("echo", "position", &dsp->echo_position, 0, DSP_ECHO_LINE - 1) +
                DspClampField("echo", "length", &dsp->echo_length, 0, DSP_ECHO_LINE) +
                DspClampField("state", "counter", &dsp->state_counter, 0, 5);
    for (int ch = 0; ch < 2; ++ch) {
        // Name indexes 0 and 1 are the wet pair, 2 and 3 the dry pair.
        fixed += DspClampFir(&dsp->wet_fir[ch], ch) + DspClampFir(&dsp->dry_fir[ch], 2 + ch);
        fixed += DspClampDelay(&dsp->wet_delay[ch], ch) + DspClampDelay(&dsp->dry_delay[ch], 2 + ch);
    }
    return fixed;
}
