#pragma once
// The music board: a Z80 woken by the game's command bytes in the sound latch,
// driving the DSP chip; clocked one vertical blank at a time, its samples
// queued to an audio stream of its own or to the WAV recorder's converter.
#include "port/music/dsp.h"
#include "port/music/z80.h"

#include <cstdint>

struct SDL_AudioStream;

enum MusicAudioMode { MUSIC_AUDIO_DEVICE = 0, MUSIC_AUDIO_WAV = 1, MUSIC_AUDIO_NONE = 2 };

constexpr uint32_t MUSIC_PROGRAM_BUFFER = 0x48000, MUSIC_PROGRAM_ROM = 0x20000, MUSIC_SAMPLE_ROM = 0x400000,
                   MUSIC_DSP_ROM_BYTES = 8192, MUSIC_RAM_BYTES = 0x1000, MUSIC_STATE_SIZE = 10744;
// The queue is refilled below 1200 bytes and aimed at 1200 frames.
constexpr int MUSIC_MAX_SAMPLES = 4096, MUSIC_REFILL_BYTES = 1200, MUSIC_TARGET_FRAMES = 1200,
              MUSIC_OVERFLOW_BYTES = 38404;
// Z80 clocks and DSP clock per vertical blank: 8 MHz and 60 MHz at 59.8260978565 Hz.
constexpr double MUSIC_TICKS_PER_VBLANK = 133720.90586935738;
constexpr int64_t MUSIC_SAMPLE_STEP = 60000000, MUSIC_SAMPLE_PERIOD = 19968000000;
constexpr int MUSIC_TIMER_TICKS = 32000;

struct MusicQueueStats {
    int32_t vblanks, fewest, most, underruns, refills, overflows;
};

// The audio library's stream calls the board makes; tests stand in for them.
struct MusicStreamOps {
    int (*queued)(SDL_AudioStream *stream);
    bool (*put)(SDL_AudioStream *stream, const void *data, int bytes);
    bool (*clear)(SDL_AudioStream *stream);
    bool (*set_ratio)(SDL_AudioStream *stream, float ratio);
    int (*get)(SDL_AudioStream *stream, void *data, int bytes);
};

struct MusicBoardState {
    uint8_t running;
    uint8_t *program; // MUSIC_PROGRAM_BUFFER bytes: the program ROM, then zeros
    uint8_t *sample_rom;
    uint16_t dsp_rom[DSP_ROM_WORDS];
    uint8_t ram[MUSIC_RAM_BYTES];
    uint32_t bank;
    Z80State cpu;
    Z80PinWord pins;
    uint8_t latch;
    int32_t nmi_pending;
    int32_t int_pending;
    int32_t interrupt_counter;
    int64_t sample_clock;
    double tick_fraction;
    int32_t log;
    int16_t samples[2 * MUSIC_MAX_SAMPLES];
    int32_t sample_count;
    SDL_AudioStream *device;
    SDL_AudioStream *converter;
    float gain;
    MusicQueueStats stats;
    uint64_t emulation_time;
    DspState chip;
};

extern MusicBoardState g_music;

// Takes ownership of the three heap buffers (freed on a failed start too).
void PortMusicInit(uint8_t *program, uint64_t program_size, uint8_t *samples, uint8_t *dsp, uint64_t dsp_size);
int PortMusicReady(void);
void PortMusicFrame(void);
void PortMusicAudioInit(int mode);
// Adds the converter's music, scaled by the gain, into frames of 44100 Hz stereo.
void PortMusicMixInto(int16_t *buffer, int frames);
// Seconds spent in PortMusicFrame so far.
double PortMusicEmulationTime(void);
double PortMusicTimeTotal(void);
void PortMusicQueueReport(void);

// The "music" save-state block. A load refuses (-1, nothing changed) a block the
// board could not run from; it does nothing while the board is stopped.
uint32_t PortMusicStateSize(void);
void PortMusicStateSave(void *block);
int PortMusicStateLoad(const void *block);
// The load's judgement alone: 0, or -1 with the load's message.
int PortMusicStateCheck(const void *block);

// Queues this blank's samples to the device stream or the converter.
void MusicStreamFrame(void);

// The board's bus as the Z80 sees it, and the stream calls (null: the audio library's).
uint8_t PortMusicRead(uint16_t address);
void PortMusicWrite(uint16_t address, uint8_t value);
void PortMusicSetStreamOps(const MusicStreamOps *ops);
// Whether a halted Z80's idle cycles are skipped (on), or ticked one by one.
void PortMusicSetHaltSkip(int on);
// The music gain an SKV_MUSIC_GAIN text gives, and 1; no number, or a number that is not
// finite, gives 0 and 0.
int PortMusicParseGain(const char *text, float *gain);
