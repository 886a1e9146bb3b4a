#pragma once
// The music board's DSP sound chip: 16 PCM voices and 3 ADPCM voices from the
// sample ROM, pan tables, an echo, FIR filters and short delay lines, one
// stereo sample per call (24038.46 Hz). The record is a save-state format:
// every offset below is fixed.

#include <cstddef>
#include <cstdint>

enum : int {
    DSP_PCM_VOICES = 16,
    DSP_ADPCM_VOICES = 3,
    DSP_VOICES = DSP_PCM_VOICES + DSP_ADPCM_VOICES,
    DSP_ECHO_LINE = 1024,
    DSP_FIR_TAPS = 95,
    DSP_DELAY_LINE = 51,
    DSP_ROM_WORDS = 4096,
    DSP_REGISTERS = 256,
};

// DspState.state values; any other value re-initialises into mode 1.
enum : uint16_t {
    DSP_STATE_REFRESH_1 = 0x39,
    DSP_STATE_REFRESH_2 = 0x4F,
    DSP_STATE_NORMAL_1 = 0x314,
    DSP_STATE_NORMAL_2 = 0x6B2,
    DSP_STATE_INIT_2 = 0x61A,
};

// PortDspWrite kinds (Z80 addresses 0xD000, 0xD001, 0xD002).
enum : int { DSP_WRITE_DATA_HIGH = 0, DSP_WRITE_DATA_LOW = 1, DSP_WRITE_REGISTER = 2 };

struct DspPcmVoice {
    uint16_t bank;
    int16_t address;
    uint16_t phase; // top 12 bits: fraction of the address
    uint16_t rate;
    int16_t loop_length;
    int16_t end_address;
    int16_t volume;
    int16_t echo_send;
};

struct DspAdpcmVoice {
    uint16_t start_address;
    uint16_t end_address;
    uint16_t bank;
    int16_t volume;
    uint16_t start_flag;
    int16_t current_volume;
    int16_t step_size;
    uint16_t current_address;
};

struct DspFir {
    int32_t tap_count;
    int32_t position;
    uint16_t table_position; // DSP ROM word index of tap 0
    int16_t taps[DSP_FIR_TAPS];
    int16_t line[DSP_FIR_TAPS];
    uint8_t reserved[2];
};

struct DspDelay {
    int16_t delay;
    int16_t volume;
    int16_t write_position;
    int16_t read_position;
    int16_t line[DSP_DELAY_LINE];
};

// Register number -> the 16-bit field it sets, or null.
struct DspRegisterMap {
    uint16_t *field[DSP_REGISTERS];
};

struct DspState {
    const uint8_t *sample_rom; // already word-swapped: chip address a is byte a
    uint32_t sample_rom_mask;
    uint32_t reserved0;
    const uint16_t *dsp_rom;
    uint16_t data_latch; // high byte from kind 0, low byte from kind 1
    int16_t left;
    int16_t right;
    DspPcmVoice pcm[DSP_PCM_VOICES];
    DspAdpcmVoice adpcm[DSP_ADPCM_VOICES];
    uint16_t pan[DSP_VOICES];
    int16_t voice_out[DSP_VOICES];
    uint16_t echo_end;
    int16_t echo_feedback;
    int16_t echo_length;
    int16_t echo_last;
    int16_t echo_line[DSP_ECHO_LINE];
    int16_t echo_position;
    DspFir wet_fir[2]; // [0] left, [1] right
    DspFir dry_fir[2];
    DspDelay wet_delay[2];
    DspDelay dry_delay[2];
    uint16_t state;
    uint16_t next_state;
    uint16_t delay_update;
    uint16_t reserved1;
    int32_t state_counter;
    uint32_t ready; // 0 or 0x80
    uint32_t reserved2;
    DspRegisterMap map;
};

// The sample ROM size must be a power of two; the DSP ROM is DSP_ROM_WORDS
// words. Either may be null (the chip then reads zeros).
void PortDspInit(DspState *dsp, const uint8_t *sample_rom, uint32_t sample_rom_size, const uint16_t *dsp_rom);
void PortDspReset(DspState *dsp);
void PortDspWrite(DspState *dsp, int kind, uint8_t byte);
uint8_t PortDspStatus(const DspState *dsp);
void PortDspSample(DspState *dsp, int16_t out[2]);

// The record's bytes for a save state, and back. A load keeps the running
// ROM references, mask and register map, and brings every index into range;
// it returns the number of fields it had to correct (each one logged).
void PortDspStateSave(const DspState *dsp, void *block);
int PortDspStateLoad(DspState *dsp, const void *block);
