// The chip's host ports and its state machine: initialisation, filter
// refresh, normal operation.
#include "port/music/dsp.h"

#include <bit>
#include <cstring>

#include "port/music/dsp_normal.h"
#include "quon/log/log.h"

namespace {

// Stand-ins when a ROM is missing, so that every read stays in bounds.
const uint8_t kNoSamples[2] = {0, 0};
const uint16_t kNoDspRom[DSP_ROM_WORDS] = {};

// Sample reads mask the bank with 0x7FFF, so a voice reset to bank 0x8000 reads from bank 0.
enum : uint16_t { DSP_PAN_CENTRE = 0x120, DSP_BANK_RESET = 0x8000, DSP_DELAY_VOLUME = 0x3FFF };

// The map holds pointers into this same record, so a DspState copied or moved elsewhere would
// still write to the old one. Numbers left unmapped, such as 8 * c + 7, stay null from
// PortDspInit's clear, and PortDspWrite drops writes to them.
void DspMapVoiceRegisters(DspState *dsp)
{
    uint16_t **field = dsp->map.field;
    for (int c = 0; c < DSP_PCM_VOICES; ++c) {
        DspPcmVoice *v = &dsp->pcm[c];
        // A voice's bank register sits in the previous voice's group.
        field[8 * c + 0] = &dsp->pcm[(c + 1) % DSP_PCM_VOICES].bank;
        field[8 * c + 1] = reinterpret_cast<uint16_t *>(&v->address);
        field[8 * c + 2] = &v->rate;
        field[8 * c + 3] = &v->phase;
        field[8 * c + 4] = reinterpret_cast<uint16_t *>(&v->loop_length);
        field[8 * c + 5] = reinterpret_cast<uint16_t *>(&v->end_address);
        field[8 * c + 6] = reinterpret_cast<uint16_t *>(&v->volume);
        field[0x80 + c] = &dsp->pan[c];
        field[0xBA + c] = reinterpret_cast<uint16_t *>(&v->echo_send);
    }
    for (int a = 0; a < DSP_ADPCM_VOICES; ++a) {
        DspAdpcmVoice *v = &dsp->adpcm[a];
        field[0x90 + a] = &dsp->pan[DSP_PCM_VOICES + a];
        field[0xCA + 4 * a] = &v->start_address;
        field[0xCB + 4 * a] = &v->end_address;
        field[0xCC + 4 * a] = &v->bank;
        field[0xCD + 4 * a] = reinterpret_cast<uint16_t *>(&v->volume);
        // A nonzero value waits here until the voice's next upper-nibble step in DspAdpcmStep,
        // which restarts the voice and clears the flag.
        field[0xD6 + a] = &v->start_flag;
    }
}

void DspMapControlRegisters(DspState *dsp)
{
    uint16_t **field = dsp->map.field;
    field[0x93] = reinterpret_cast<uint16_t *>(&dsp->echo_feedback);
    field[0xD9] = &dsp->echo_end;
    for (int ch = 0; ch < 2; ++ch) {
        // Setting a table position leaves the running taps alone; they change when a refresh state
        // reloads them.
        field[0xDA + 2 * ch] = &dsp->wet_fir[ch].table_position;
        field[0xDB + 2 * ch] = &dsp->dry_fir[ch].table_position;
        // A new delay moves the read position only once delay_update is nonzero, at the end of a
        // normal sample.
        field[0xDE + 2 * ch] = reinterpret_cast<uint16_t *>(&dsp->wet_delay[ch].delay);
        field[0xDF + 2 * ch] = reinterpret_cast<uint16_t *>(&dsp->dry_delay[ch].delay);
        field[0xE4 + 2 * ch] = reinterpret_cast<uint16_t *>(&dsp->wet_delay[ch].volume);
        field[0xE5 + 2 * ch] = reinterpret_cast<uint16_t *>(&dsp->dry_delay[ch].volume);
    }
    field[0xE2] = &dsp->delay_update;
    // Normal operation takes this up at the end of its six-sample cycle, not at once.
    field[0xE3] = &dsp->next_state;
}

// Returns an address mask, or 0 for no usable ROM. A one-byte ROM counts as none, since its mask
// would also be 0. Size 0x600000 gives 0x400000 usable bytes and mask 0x3FFFFF.
uint32_t DspSampleMask(const uint8_t *rom, uint32_t size)
{
    if (rom == nullptr || size < 2) {
        QUON_LOGW("no sample ROM; the voices play silence");
        return 0;
    }
    uint32_t usable = std::bit_floor(size);
    if (usable != size)
        QUON_LOGW("sample ROM size 0x%X is not a power of two; using its first 0x%X bytes", size, usable);
    return usable - 1;
}

// Clears everything the initialisation owns: voices, echo, filters, delays.
void DspClearSound(DspState *dsp)
{
    std::memset(dsp->pcm, 0, sizeof dsp->pcm);
    std::memset(dsp->adpcm, 0, sizeof dsp->adpcm);
    dsp->echo_end = 0;
    dsp->echo_feedback = 0;
    dsp->echo_length = 0;
    dsp->echo_last = 0;
    std::memset(dsp->echo_line, 0, sizeof dsp->echo_line);
    dsp->echo_position = 0;
    std::memset(dsp->wet_fir, 0, sizeof dsp->wet_fir);
    std::memset(dsp->dry_fir, 0, sizeof dsp->dry_fir);
    std::memset(dsp->wet_delay, 0, sizeof dsp->wet_delay);
    std::memset(dsp->dry_delay, 0, sizeof dsp->dry_delay);
    for (int i = 0; i < DSP_VOICES; ++i) {
        dsp->pan[i] = DSP_PAN_CENTRE;
        dsp->voice_out[i] = 0;
    }
    for (DspPcmVoice &v : dsp->pcm) v.bank = DSP_BANK_RESET;
    for (DspAdpcmVoice &v : dsp->adpcm) v.bank = DSP_BANK_RESET;
}

void DspSetUp(DspState *dsp, int mode)
{
    DspClearSound(dsp);
    if (mode == 1) {
        dsp->wet_fir[0].table_position = 0xDB2;
        dsp->wet_fir[1].table_position = 0xE11;
        // Normal operation subtracts 1364 in mode 1 and 1340 in mode 2, so 0x55A (1370) here and
        // 0x542 (1346) below both give an echo length of 6.
        dsp->echo_end = 0x55A;
        dsp->dry_delay[0].delay = 46;
        dsp->dry_delay[1].delay = 48;
        dsp->next_state = DSP_STATE_REFRESH_1;
    } else {
        dsp->wet_fir[0].table_position = dsp->dry_fir[0].table_position = 0xF73;
        dsp->wet_fir[1].table_position = dsp->dry_fir[1].table_position = 0xFA4;
        dsp->echo_end = 0x542;
        dsp->wet_delay[0].delay = 1;
        dsp->next_state = DSP_STATE_REFRESH_2;
    }
    // The output is shifted right by 14, so 0x3FFF (16383) is just under unity gain.
    for (int ch = 0; ch < 2; ++ch) dsp->wet_delay[ch].volume = dsp->dry_delay[ch].volume = DSP_DELAY_VOLUME;
    // Makes the first normal sample aim the read positions, which the clear left at 0 whatever the
    // delays are.
    dsp->delay_update = 1;
    dsp->state_counter = 1;
    dsp->ready = 0;
}

// Three samples from a counter of 0; the outputs repeat meanwhile.
void DspInitStep(DspState *dsp, int mode)
{
    if (dsp->state_counter >= 2) {
        // The refresh leaves the counter alone, so this 0 also starts the first normal cycle at
        // ADPCM voice 0's upper nibble.
        dsp->state_counter = 0;
        dsp->state = dsp->next_state;
    } else if (dsp->state_counter == 1) {
        dsp->state_counter = 2;
    } else {
        DspSetUp(dsp, mode);
    }
}

// Count must not exceed DSP_FIR_TAPS. The sample history in line is kept; only the place in it
// restarts. The table index wraps at the end of the ROM.
void DspLoadTaps(DspState *dsp, DspFir *fir, int count)
{
    fir->tap_count = count;
    fir->position = 0;
    for (int i = 0; i < count; ++i)
        fir->taps[i] = static_cast<int16_t>(dsp->dsp_rom[(fir->table_position + i) % DSP_ROM_WORDS]);
}

void DspRefresh(DspState *dsp, int mode)
{
    for (int ch = 0; ch < 2; ++ch) {
        if (mode == 1) {
            // Mode 1 sends the dry path past its filter, so only the wet taps are needed.
            DspLoadTaps(dsp, &dsp->wet_fir[ch], 95);
        } else {
            DspLoadTaps(dsp, &dsp->wet_fir[ch], 45);
            DspLoadTaps(dsp, &dsp->dry_fir[ch], 44);
        }
    }
    // next_state must change too: it may still name the refresh, and the end of the next cycle
    // would then run it again.
    dsp->state = dsp->next_state = mode == 1 ? DSP_STATE_NORMAL_1 : DSP_STATE_NORMAL_2;
}

} // namespace

// The record keeps pointers to both ROMs, so they must outlive it. The maps come after the clear,
// which would null them. State 0 makes the first sample start the mode 1 initialisation.
void PortDspInit(DspState *dsp, const uint8_t *sample_rom, uint32_t sample_rom_size, const uint16_t *dsp_rom)
{
    *dsp = DspState{};
    uint32_t mask = DspSampleMask(sample_rom, sample_rom_size);
    dsp->sample_rom = mask ? sample_rom : kNoSamples;
    // Mask 1 keeps every address within the two bytes of kNoSamples.
    dsp->sample_rom_mask = mask ? mask : 1;
    if (dsp_rom == nullptr) QUON_LOGW("no DSP ROM; pans, filter taps and step factors read 0");
    dsp->dsp_rom = dsp_rom ? dsp_rom : kNoDspRom;
    DspMapVoiceRegisters(dsp);
    DspMapControlRegisters(dsp);
}

// Voices, echo and filters stay as they are until the next PortDspSample, whose first
// initialisation step clears them. Three initialisation samples and one refresh follow, so ready
// returns on the fifth sample.
void PortDspReset(DspState *dsp)
{
    dsp->left = dsp->right = 0;
    dsp->state = 0;
    dsp->state_counter = 0;
    dsp->ready = 0;
}

// Bytes 0x12 (high) and 0x34 (low) latch 0x1234, which the register write then stores. The latch
// survives, so a further register write without new data stores the same value.
void PortDspWrite(DspState *dsp, int kind, uint8_t byte)
{
    switch (kind) {
    case DSP_WRITE_DATA_HIGH: dsp->data_latch = static_cast<uint16_t>((dsp->data_latch & 0x00FF) | byte << 8); break;
    case DSP_WRITE_DATA_LOW: dsp->data_latch = static_cast<uint16_t>((dsp->data_latch & 0xFF00) | byte); break;
    case DSP_WRITE_REGISTER:
        if (uint16_t *field = dsp->map.field[byte]) *field = dsp->data_latch;
        // Taken or lost, the write is consumed: the Z80 waits for the next sample.
        dsp->ready = 0;
        break;
    default: break;
    }
}

uint8_t PortDspStatus(const DspState *dsp)
{
    return static_cast<uint8_t>(dsp->ready);
}

// The state is read once per call, so a change made during one sample takes effect on the next.
void PortDspSample(DspState *dsp, int16_t out[2])
{
    switch (dsp->state) {
    case DSP_STATE_REFRESH_1: DspRefresh(dsp, 1); break;
    case DSP_STATE_REFRESH_2: DspRefresh(dsp, 2); break;
    case DSP_STATE_NORMAL_1: DspNormalSample(dsp, 1); break;
    case DSP_STATE_NORMAL_2: DspNormalSample(dsp, 2); break;
    case DSP_STATE_INIT_2: DspInitStep(dsp, 2); break;
    // Catches state 0 after a reset as well as unknown values the host put in next_state.
    default: DspInitStep(dsp, 1); break;
    }
    out[0] = dsp->left;
    out[1] = dsp->right;
}
