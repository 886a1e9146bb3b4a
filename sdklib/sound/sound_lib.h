#pragma once
// The sound library's state, shared by its files. SoundLibraryState is laid out
// as the "snd" save-state block, so saving is one copy; the rest of the state
// (allocation, transfers, reverb, the sequence area) is not part of the block.

#include "sdklib/sound/sound.h"

#include "quon/spu/spu.h"

#include <cstddef>
#include <cstdint>

// Update flag bits of a voice: what the tick writes from its attributes.
enum : uint8_t {
    SOUND_UPDATE_VOLUME = 0x03,
    SOUND_UPDATE_PITCH = 0x04,
    SOUND_UPDATE_START = 0x08,
    SOUND_UPDATE_ADSR = 0x30,
};

enum : uint8_t { SOUND_VOICE_IDLE = 0, SOUND_VOICE_PLAYING = 1, SOUND_VOICE_NOISE = 2 };
enum : uint8_t { SOUND_SLOT_FREE = 0, SOUND_SLOT_OPEN = 1, SOUND_SLOT_HEADER = 2 };
enum : uint8_t { SOUND_LINE_VBLANK = 0, SOUND_LINE_COUNTER_2 = 6, SOUND_LINE_NONE = 127 };
enum : int16_t { SOUND_OWNER_NOTE = 33 };

struct SoundVoiceAttributes {
    uint16_t volume_left, volume_right, pitch, start_address, adsr1, adsr2;
    uint16_t unused[2];
};

struct SoundVoiceRecord {
    int16_t sample;
    int16_t reset_word; // 24 at reset, 0 at each note
    int16_t pitch;
    int16_t envelope;
    int16_t channel; // a sequence voice's channel (0..15); 0 for a note
    int16_t word_64;
    int16_t note;
    int16_t owner;
    int16_t tone_block;
    int16_t program;
    int16_t tone;
    int16_t bank;
    uint8_t zero2[3];
    uint8_t state;
    uint8_t zero3[24];
};

// What PlayNote read and computed for its last note.
struct SoundNoteWork {
    uint8_t program_tones, bank, note, fine, volume, pan, program, tone_block;
    uint8_t zero[2];
    uint8_t program_volume, program_pan, tone, tone_volume, tone_pan, priority;
    uint8_t centre, fine_tune, range_low, range_high, mode, zero2;
    uint16_t owner, sample, voice, voice_x8, tone_index;
};

struct SoundTickSettings {
    uint32_t mode;
    uint32_t rate_only;
    void (*function)(void);
    void (*saved_handler)(void);
    uint8_t vblank_callback;
    uint8_t half_rate;
    uint8_t line;
    uint8_t zero;
    int32_t half_rate_toggle;
};

struct SoundLibraryState {
    SoundVoiceAttributes attributes[SOUND_VOICES];
    uint8_t update[SOUND_VOICES];
    uint16_t key_on[2], key_off[2], reverb_send[2]; // voices 0-15, 16-23
    SoundVoiceRecord voices[SOUND_VOICES];
    uint32_t poll_index;
    uint32_t poll_masks[16];
    int16_t mono;
    uint8_t zero1[6];
    uint8_t sequencer[24];
    uint8_t slot_state[SOUND_BANK_SLOTS];
    uint8_t voice_count;
    uint8_t zero2;
    int16_t open_slots;
    SoundNoteWork note;
    int16_t adsr2_addend;
    uint8_t auto_release_off;
    uint8_t zero3;
    uint8_t *slot_header[SOUND_BANK_SLOTS];
    uint8_t *slot_programs[SOUND_BANK_SLOTS];
    uint8_t *slot_tones[SOUND_BANK_SLOTS];
    uint32_t slot_address[SOUND_BANK_SLOTS];
    uint32_t slot_size[SOUND_BANK_SLOTS];
    uint8_t *current_header;
    uint8_t *current_programs;
    uint8_t *current_tones;
    uint64_t spare_pointer;
    SoundTickSettings tick;
    int32_t busy;
    uint32_t sequence_mask;
    uint32_t tick_rate;
    uint32_t zero4;
};

static_assert(sizeof(void *) == 8, "the block stores pointers as 64-bit words");
static_assert(sizeof(SoundVoiceAttributes) == 16);
static_assert(sizeof(SoundVoiceRecord) == 52);
static_assert(sizeof(SoundNoteWork) == 32);
static_assert(sizeof(SoundTickSettings) == 32);
static_assert(offsetof(SoundLibraryState, update) == 0x180);
static_assert(offsetof(SoundLibraryState, key_on) == 0x198);
static_assert(offsetof(SoundLibraryState, reverb_send) == 0x1A0);
static_assert(offsetof(SoundLibraryState, voices) == 0x1A4);
static_assert(offsetof(SoundLibraryState, poll_index) == 0x684);
static_assert(offsetof(SoundLibraryState, mono) == 0x6C8);
static_assert(offsetof(SoundLibraryState, sequencer) == 0x6D0);
static_assert(offsetof(SoundLibraryState, slot_state) == 0x6E8);
static_assert(offsetof(SoundLibraryState, voice_count) == 0x6F8);
static_assert(offsetof(SoundLibraryState, open_slots) == 0x6FA);
static_assert(offsetof(SoundLibraryState, note) == 0x6FC);
static_assert(offsetof(SoundLibraryState, adsr2_addend) == 0x71C);
static_assert(offsetof(SoundLibraryState, slot_header) == 0x720);
static_assert(offsetof(SoundLibraryState, slot_address) == 0x8A0);
static_assert(offsetof(SoundLibraryState, current_header) == 0x920);
static_assert(offsetof(SoundLibraryState, spare_pointer) == 0x938);
static_assert(offsetof(SoundLibraryState, tick) == 0x940);
static_assert(offsetof(SoundLibraryState, busy) == 0x960);
static_assert(offsetof(SoundLibraryState, tick_rate) == 0x968);
static_assert(sizeof(SoundLibraryState) == SOUND_STATE_SIZE);

// One slot of a sequence: its requests in flags, its playback position and its
// volumes, channel by channel.
struct SoundSequenceSlot {
    uint16_t flags;
    uint8_t playing;
    uint8_t paused;
    uint32_t start;    // offset of the first event in the sequence data
    uint32_t position; // offset of the next event
    uint16_t initial_tempo;
    uint16_t tempo;
    uint32_t ticks; // ticks since the start
    uint32_t wait;  // ticks until the next event
    int16_t volume_left, volume_right;
    int16_t slide_target;
    int16_t slide_time;  // ticks the slide still runs
    int16_t slide_step;  // ticks between two moves
    int16_t slide_count; // ticks since the last move
    uint8_t channel_volume[16];
    uint8_t channel_pan[16];
    uint8_t channel_map[16];
    uint8_t spare[108];
};

struct SoundSequenceArea {
    SoundSequenceSlot slots[SOUND_SEQUENCES * SOUND_SEQUENCE_SLOTS];
    uint8_t spare[SOUND_SEQUENCE_AREA_BYTES - SOUND_SEQUENCES * SOUND_SEQUENCE_SLOTS * sizeof(SoundSequenceSlot)];
};
static_assert(sizeof(SoundSequenceSlot) == 192);
static_assert(sizeof(SoundSequenceArea) == SOUND_SEQUENCE_AREA_BYTES);
// A slot's owner number never reads as a note's.
static_assert(SOUND_SEQUENCES * SOUND_SEQUENCE_SLOTS <= SOUND_OWNER_NOTE);

// Sound RAM allocation, transfers and reverb: not saved with the block.
struct SoundRamState {
    int alignment;       // 2 = addresses rounded up to the unit
    int shift;           // register values are byte addresses >> shift
    uint32_t unit, mask; // 8, 7
    uint16_t transfer_value;
    int32_t transfer_mode;
    int32_t fifo;
    int32_t fifo_spare; // the word after the FIFO flag, cleared with it
    int32_t transfer_idle;
    void (*transfer_callback)(void);
    SoundRamEntry *table;
    int32_t capacity;
    int32_t end_index;
    int32_t reverb_on;
    int32_t reverb_reserved;
    int32_t reverb_start; // 8-byte units
};

extern SoundLibraryState g_sound;
extern SoundRamState g_sound_ram;
extern int16_t g_sound_programs; // program count of the last opened header
extern SoundRamEntry g_sound_ram_table[SOUND_RAM_TABLE_ENTRIES];
extern SoundSequenceArea g_sound_sequences;

// Internal operations other files call.
void SoundSpuInit(int keep_ram);
void SoundLibraryReset(void);
void SoundVoiceTableInit(int voices);
void SoundVoiceUpdate(void);
void SoundVoiceKeyOff(int voice);
// The program count a header had when it was opened in this run, or -1.
int SoundBankKnownPrograms(const uint8_t *header);
// A note's volume and pan from the call's left and right levels, and its two
// pending volumes from the bank, program and tone records (the mono flag applied).
void SoundCallVolumePan(int left, int right, int *volume, int *pan);
void SoundNoteVolume(const uint8_t *header, const uint8_t *program, const uint8_t *tone, int volume, int pan,
                     uint16_t *left, uint16_t *right);
// The tick's step over the open sequences.
void SoundSequenceTick(void);
// Entry points with empty bodies that the library calls.
void SoundNoiseNoteStart(int voice);
void SequenceReadEvent(int owner);
void SequenceSpareStep(int owner);
void SequenceChannelVolume(int owner, int16_t *left, int16_t *right);
// A voice's register writes, in order: (offset in the voice's 16 bytes, value).
struct SoundVoiceWrite {
    uint32_t offset;
    uint16_t value;
};
template <size_t N>
void SoundWriteVoice(uint32_t voice, const SoundVoiceWrite (&writes)[N])
{
    for (const SoundVoiceWrite &w : writes) Quon_SpuWrite(16 * voice + w.offset, w.value);
}
// Prints the processor's wait time-out line on standard output.
void SoundWaitTimedOut(const char *what);

// Little-endian fields of a bank header.
inline uint16_t SoundRead16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}
inline uint32_t SoundRead32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void SoundWrite16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void SoundWrite32(uint8_t *p, uint32_t v)
{
    SoundWrite16(p, (uint16_t)v);
    SoundWrite16(p + 2, (uint16_t)(v >> 16));
}
