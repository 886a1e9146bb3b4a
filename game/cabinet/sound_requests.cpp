/*
 * Turns the game's requests for music and effects into writes to the board's sound latch and calls
 * through the SoundLib table. Music commands wait in a ring that pump_music_queue empties one byte
 * at a time. Effects are looked up in their bank's table and played on a chosen or a rotating
 * voice, and repeat sounds replay them by countdown. init_sound has to run before any bank is
 * opened, because a zeroed slot would pass for one holding bank 0.
 */
#include "game/cabinet/sound_requests.h"

#include "game/cabinet/eeprom_data.h"
#include "game/flow/boot.h"
#include "game/main/game_main.h"
#include "port/board_memory.h"
#include "quon/kernel/vsync.h"

#include <cstring>

SoundLibrary SoundLib;
MusicCommandQueue MusicQueue;
SoundBankSlot SoundBankSlots[8];
uint16_t NextEffectVoice;
RepeatSound RepeatSounds[2];

static const SoundEffectRow k_effect_rows[41] = {
    {0, 0, 60, 0, 127},  {0, 1, 60, 0, 127},  {0, 2, 60, 0, 127},  {0, 3, 60, 0, 127},  {0, 4, 60, 0, 127},
    {0, 5, 60, 0, 127},  {0, 6, 60, 0, 127},  {0, 7, 64, 0, 127},  {0, 8, 64, 0, 40},   {0, 9, 64, 0, 127},
    {0, 10, 64, 0, 127}, {0, 11, 64, 0, 127}, {0, 12, 64, 0, 127}, {0, 13, 64, 0, 127}, {0, 14, 64, 0, 127},
    {0, 15, 64, 0, 127}, {0, 6, 63, 0, 127},  {0, 4, 56, 0, 127},  {1, 0, 64, 0, 127},  {1, 1, 64, 0, 127},
    {1, 2, 64, 0, 127},  {1, 3, 64, 0, 127},  {1, 4, 64, 0, 127},  {1, 5, 64, 0, 127},  {1, 6, 64, 0, 127},
    {1, 7, 60, 0, 127},  {1, 8, 60, 0, 127},  {1, 9, 60, 0, 127},  {1, 10, 60, 0, 127}, {1, 11, 60, 0, 127},
    {1, 12, 60, 0, 127}, {1, 13, 60, 0, 127}, {1, 14, 60, 0, 127}, {1, 15, 60, 0, 127}, {1, 10, 54, 0, 127},
    {2, 0, 60, 0, 127},  {2, 1, 60, 0, 127},  {2, 2, 60, 0, 127},  {2, 3, 60, 0, 127},  {2, 4, 60, 0, 127},
    {2, 5, 60, 0, 127}};
// The count has to match the number of rows, since effect_row checks an effect number against it
// alone.
const SoundEffectTable SoundEffects = {41, k_effect_rows};

enum { FIRST_ROTATING_VOICE = 8, VOICE_COUNT = 24, COIN_SOUND = 7 };

static void write_board_word(uint32_t address, uint16_t value)
{
    // Writing byte by byte puts the low byte first whatever the host's own byte order.
    uint8_t *p = static_cast<uint8_t *>(PortBoardToHost(address));
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Attract with demo sound off keeps the cabinet quiet.
static bool attract_quiet(void)
{
    return AttractActive && !(CoinSettings & 0x40);
}

void init_sound(void)
{
    MusicQueue.write = MusicQueue.read = MusicQueue.pump = 0;
    for (uint16_t &s : MusicQueue.slots) s = 0xffff;
    // Sixteen vertical syncs pass on either side of the board write, so this routine holds its
    // caller for 32 of them.
    for (int i = 0; i < 16; i++) VerticalSync(0);
    write_board_word(BOARD_SOUND_WORD, 0x4000);
    for (int i = 0; i < 16; i++) VerticalSync(0);
    if (SoundLib.system_init) SoundLib.system_init();
    if (SoundLib.set_tick_mode) SoundLib.set_tick_mode(1);
    if (SoundLib.start_tick) SoundLib.start_tick();
    if (SoundLib.set_master_volume) SoundLib.set_master_volume(127, 127);
    NextEffectVoice = FIRST_ROTATING_VOICE;
    for (SoundBankSlot &s : SoundBankSlots) s.id = -1;
}

void queue_music_command(uint16_t command)
{
    if ((DeveloperFlags & 0x10) || attract_quiet()) return;
    uint8_t next = static_cast<uint8_t>((MusicQueue.write + 1) & 7);
    // One slot always stays empty so that equal indices can mean an empty ring. It therefore holds
    // seven commands: with read at 0 and write at 7, the next would be 0 and the new command is
    // dropped.
    if (next == MusicQueue.read) return;
    MusicQueue.slots[MusicQueue.write] = command;
    MusicQueue.write = next;
}

// A command takes three frames: an idle one, its high byte, its low byte.
void pump_music_queue(void)
{
    MusicCommandQueue &q = MusicQueue;
    if (q.read == q.write) return;
    uint16_t command = q.slots[q.read & 7];
    // For command 0x1234 the first call only sets pump to 2, the second writes 0x12 and the third
    // 0x34. The slot is freed only after the low byte, so a command being sent still takes up room
    // in the ring.
    if (q.pump == 2) {
        write_board_word(BOARD_SOUND_LATCH, command >> 8);
        q.pump = 1;
    } else if (q.pump == 1) {
        write_board_word(BOARD_SOUND_LATCH, command & 0xff);
        q.slots[q.read & 7] = 0xffff;
        q.read = static_cast<uint8_t>((q.read + 1) & 7);
        q.pump = 0;
    } else {
        q.pump = 2;
    }
}

static int open_bank_once(SoundBankSlot &slot, void *header, const void *body)
{
    if (slot.id >= 0 && SoundLib.close_bank) SoundLib.close_bank(slot.id);
    // The slot is marked closed before the attempt, so a retry does not close the same bank twice.
    slot.id = -1;
    int id = SoundLib.open_bank_header ? SoundLib.open_bank_header(header, -1) : -1;
    if (id >= 0) {
        int sent = SoundLib.transfer_bank_body ? SoundLib.transfer_bank_body(body, id) : -1;
        if (SoundLib.bank_transfer_status) SoundLib.bank_transfer_status(1);
        // The transfer has to answer with the id the header was given; any other answer counts as
        // a failed attempt.
        if (sent != id) id = -1;
    }
    slot.id = static_cast<int16_t>(id);
    return id;
}

int open_sample_bank(int index, void *header, const void *body, const SoundEffectTable *effects)
{
    if (index < 0 || index >= 8) return 1;
    SoundBankSlot &slot = SoundBankSlots[index];
    slot.effects = effects;
    // Each try opens the header afresh. The result is 0 at the first success and 1 after four
    // failures.
    for (int attempt = 0; attempt < 4; attempt++)
        if (open_bank_once(slot, header, body) >= 0) return 0;
    return 1;
}

void close_sample_bank(int index)
{
    if (index < 0 || index >= 8) return;
    SoundBankSlot &slot = SoundBankSlots[index];
    if (slot.id >= 0 && SoundLib.close_bank) SoundLib.close_bank(slot.id);
    slot.id = -1;
}

// The effect's row, or null for a bank or effect number the tables do not hold.
static const SoundEffectRow *effect_row(int index, int effect)
{
    if (index < 0 || index >= 8) return nullptr;
    const SoundEffectTable *t = SoundBankSlots[index].effects;
    if (!t || effect < 0 || effect >= t->count) return nullptr;
    return &t->rows[effect];
}

static int rotating_voice(void)
{
    int voice = NextEffectVoice;
    // The rotation runs from 8 to 23 and back to 8, so a voice comes round again after 16 effects.
    // Voices 0 to 7 are used only by callers that name them.
    NextEffectVoice = static_cast<uint16_t>(voice + 1 >= VOICE_COUNT ? FIRST_ROTATING_VOICE : voice + 1);
    return voice;
}

static void play(int index, int effect, int voice, int volume_percent, int fine, bool own_fine)
{
    const SoundEffectRow *row = effect_row(index, effect);
    // The coin exemption goes by effect number alone, so effect 7 is heard in attract whichever
    // bank is asked for.
    if (!row || (effect != COIN_SOUND && attract_quiet())) return;
    // The rotating voice is taken only after the checks, so a muted or unknown effect does not use
    // up a turn.
    if (voice < 0) voice = rotating_voice();
    // The division rounds down: a row volume of 127 at 50 percent gives 63.
    int volume = row->volume * volume_percent / 100;
    if (SoundLib.play_note)
        SoundLib.play_note(voice, SoundBankSlots[index].id, row->program, row->tone, row->note,
                           own_fine ? fine : row->fine, volume, volume);
}

void play_sound_effect(int index, int effect, int voice)
{
    // The false flag makes the row's own fine value count; the 0 before it is ignored.
    play(index, effect, voice, 100, 0, false);
}

void play_sound_effect_scaled(int index, int effect, int voice, int percent, int fine)
{
    play(index, effect, voice, percent, fine, true);
}

int release_voice(int voice)
{
    return SoundLib.release_voice ? SoundLib.release_voice(voice) : -1;
}

void stop_all_voices(void)
{
    // The mask has one bit for each of the 24 voices.
    if (SoundLib.set_voice_keys) SoundLib.set_voice_keys(0, 0xffffff);
}

void set_master_volume_level(int level)
{
    if (SoundLib.set_main_volume) SoundLib.set_main_volume(level, level, 0, 0);
}

int set_voice_volume(int voice, int left, int right)
{
    return SoundLib.set_voice_volume ? SoundLib.set_voice_volume(voice, left, right) : -1;
}

void clear_repeat_sounds(void)
{
    // A negative countdown marks a free record. This has to run before the first tick or schedule,
    // because a zeroed record has countdown 0 and counts as busy.
    for (RepeatSound &r : RepeatSounds) r.countdown = -1;
}

// An interval of 0 counts as 1, so every frame plays.
void schedule_repeat_sound(int index, int effect, int repeats, int interval, int step, int fine_multiplier)
{
    for (RepeatSound &r : RepeatSounds) {
        if (r.countdown >= 0) continue;
        int every = interval > 0 ? interval : 1;
        // Three repeats at interval 10 start at 20 and play at 20, 10 and 0. With no repeats the
        // countdown is negative, so the record stays free and nothing plays. The product has to
        // fit in 16 signed bits. When both records are busy the request is dropped.
        r.countdown = static_cast<int16_t>(every * (repeats - 1));
        r.index = static_cast<uint16_t>(index);
        r.effect = static_cast<uint16_t>(effect);
        r.interval = static_cast<uint16_t>(every);
        r.step = static_cast<uint16_t>(step);
        r.percent = 100;
        r.fine_multiplier = static_cast<uint16_t>(fine_multiplier);
        return;
    }
}

void tick_repeat_sounds(void)
{
    for (RepeatSound &r : RepeatSounds) {
        if (r.countdown < 0) continue;
        // A zeroed record has interval 0, which would make the remainder below a division by zero.
        int every = r.interval ? r.interval : 1;
        if (r.countdown % every == 0) {
            // The fine value falls to 0 by the last repeat: countdowns 20, 10 and 0 at interval 10
            // with multiplier 5 give 10, 5 and 0.
            int fine = r.countdown / every * r.fine_multiplier;
            play_sound_effect_scaled(r.index, r.effect, -1, r.percent, fine > 0 ? fine : 0);
            // The volume drops after each play and stops at 0: a step of 30 gives 100, 70, 40, 10
            // and then 0 percent.
            r.percent = static_cast<uint16_t>(r.percent > r.step ? r.percent - r.step : 0);
        }
        // The step from 0 to -1 after the last play frees the record for schedule_repeat_sound.
        r.countdown--;
    }
}
