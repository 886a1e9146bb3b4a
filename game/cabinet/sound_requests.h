#pragma once
// The game's sound requests: the music board's eight-slot command queue, sent one
// byte a frame through the sound latch, and sound effects played from a sample bank
// on a rotating set of voices. Attract with demo sound off stays quiet.
#include <cstdint>

// The sound library as the game calls it; its owner binds the entries, tests stand in
// for it. An entry left empty does nothing and reports failure (-1).
struct SoundLibrary {
    void (*system_init)(void);
    void (*set_tick_mode)(int mode);
    void (*start_tick)(void);
    void (*set_master_volume)(int left, int right);
    int (*open_bank_header)(void *header, int slot);
    int (*transfer_bank_body)(const void *body, int slot);
    int (*bank_transfer_status)(int wait);
    void (*close_bank)(int slot);
    int (*play_note)(int voice, int bank, int program, int tone, int note, int fine, int left, int right);
    int (*release_voice)(int voice);
    void (*set_voice_keys)(int on, uint32_t voices);
    int (*set_voice_volume)(int voice, int left, int right);
    // The common attributes with the main volumes and their modes (mask 15).
    void (*set_main_volume)(int left, int right, int left_mode, int right_mode);
};
extern SoundLibrary SoundLib;

struct MusicCommandQueue {
    uint16_t slots[8]; // 0xFFFF once sent
    uint8_t write;
    uint8_t read;
    uint8_t pump; // 0 idle, 2 the high byte next, 1 the low byte next
};
extern MusicCommandQueue MusicQueue;

struct SoundEffectRow {
    uint8_t program, tone, note, fine, volume;
};
struct SoundEffectTable {
    int count;
    const SoundEffectRow *rows;
};
// Bank 0's effects, 0 to 40; effect 7 is the coin sound.
extern const SoundEffectTable SoundEffects;

struct SoundBankSlot {
    int16_t id; // the library's bank, -1 none
    const SoundEffectTable *effects;
};
extern SoundBankSlot SoundBankSlots[8];
extern uint16_t NextEffectVoice;

void init_sound(void);
void pump_music_queue(void);
// Refused while seven commands wait: an eighth would make the queue read as empty.
void queue_music_command(uint16_t command);
// 0 opened, 1 failed after four attempts.
int open_sample_bank(int index, void *header, const void *body, const SoundEffectTable *effects);
void close_sample_bank(int index);
void play_sound_effect(int index, int effect, int voice);
void play_sound_effect_scaled(int index, int effect, int voice, int percent, int fine);
int release_voice(int voice);
void stop_all_voices(void);
void set_master_volume_level(int level);
int set_voice_volume(int voice, int left, int right);

struct RepeatSound {
    int16_t countdown; // -1 free
    uint16_t index, effect, interval, step, percent, fine_multiplier;
};
extern RepeatSound RepeatSounds[2];
void clear_repeat_sounds(void);
void schedule_repeat_sound(int index, int effect, int repeats, int interval, int step, int fine_multiplier);
void tick_repeat_sounds(void);
