// Note on: a tone of an open bank's program on one voice, with its pitch,
// volume, pans and envelope; it sounds from the next tick.
#include "sdklib/sound/sound_lib.h"

#include <cmath>

namespace {

// Entry i is 4096 x 2^(i/192): sixteen fine steps to a semitone.
struct PitchTable {
    // NotePitch reads no further than 11 * 16 + 15 = 191; the last entry is the full octave, 8192.
    uint16_t entry[193];
    PitchTable()
    {
        for (int i = 0; i < 193; i++) entry[i] = (uint16_t)std::floor(4096.0 * std::exp2(i / 192.0));
    }
};
const PitchTable k_pitch;

// What FindTone hands to the rest of PlayNote. Both pointers lead into the bank's header, so they
// hold only while that stays in place; start is in 8-byte units.
struct Tone {
    const uint8_t *program;
    const uint8_t *record;
    uint16_t sample;
    uint16_t start;
    uint16_t pitch;
};

} // namespace

// f is the note's distance from the centre, 60 at the centre; -1 when the
// table would be read outside.
static int32_t NotePitch(const uint8_t *tone, int note, int fine)
{
    // The tone's own tuning and the call's add up in 1/128 semitones, and eight of them make a
    // table step. A sum of 128 to 255 moves to the next semitone: 130 gives step 0 with f one
    // higher. A sum above 255 is refused.
    int e = tone[5] + fine;
    int step = e <= 127 ? e >> 3 : (e >> 3) - 16;
    int16_t f = (int16_t)(note - tone[4] + (e > 127 ? 1 : 0) + 60);
    if (e < 0 || step > 15 || f < 0) return -1;
    // Octave 5 is the table as it stands and the others shift it. Note 64 on centre 60 gives f =
    // 64, entry 64 and pitch 5160; f = 48 halves 4096 to 2048, and f = 72 doubles it to 8192.
    int octave = f / 12, semitone = f - 12 * octave;
    uint32_t p = k_pitch.entry[semitone * 16 + step];
    if (f >= 72) {
        // Past 16 places nothing of the 16-bit pitch is left.
        int shift = octave - 5 > 16 ? 16 : octave - 5;
        return (uint16_t)(p << shift);
    }
    return f >= 60 ? p : p >> (5 - octave);
}

// A pan above 63 takes from the left side, one of 63 or less from the right.
static void ApplyPan(int64_t *left, int64_t *right, int pan)
{
    // Pans 63 and 64 both leave the two sides whole; 0 silences the right and 127 the left.
    if (pan > 63)
        *left = *left * (127 - pan) / 63;
    else
        *right = *right * pan / 63;
}

void SoundCallVolumePan(int left, int right, int *volume, int *pan)
{
    // Neither level may be negative, which PlayNote checks: the larger one, the divisor, is then
    // above zero, and two zeros take the equal branch. Levels 100 and 50 give volume 100 and pan
    // 32; 50 and 100 give volume 100 and pan 95.
    if (left == right) {
        *volume = left;
        *pan = 64;
    } else if (left > right) {
        *volume = left;
        *pan = right * 64 / left;
    } else {
        *volume = right;
        *pan = 127 - left * 64 / right;
    }
}

void SoundNoteVolume(const uint8_t *header, const uint8_t *program, const uint8_t *tone, int volume, int pan,
                     uint16_t *left, uint16_t *right)
{
    // 16129 is 127 * 127, so four volumes of 127 give the full 16383. The product is 64-bit
    // because it outgrows 32 bits before the division.
    int64_t v = (int64_t)header[24] * volume * 0x3FFF / 16129;
    v = v * tone[2] * program[1] / 16129;
    int64_t l = v, r = v;
    ApplyPan(&l, &r, tone[3]);
    ApplyPan(&l, &r, program[4]);
    ApplyPan(&l, &r, pan);
    // Mono takes the louder side after all three pans have acted. The squaring below keeps 16383
    // as it is but turns 8191 into 4095.
    if (g_sound.mono) l = r = l > r ? l : r;
    *left = (uint16_t)(l * l / 16383);
    *right = (uint16_t)(r * r / 16383);
}

// Everything a note needs, or false when any index lies outside the bank.
static bool FindTone(int slot, int program, int tone, int note, int fine, Tone *out)
{
    if (slot < 0 || slot >= SOUND_BANK_SLOTS || g_sound.slot_state[slot] != SOUND_SLOT_OPEN) return false;
    // g_sound_programs comes from the bank opened last, so the program is checked again below
    // against this bank's own layout.
    if (program < 0 || program >= g_sound_programs || tone < 0 || tone >= (int)SOUND_BANK_TONES_PER_BLOCK) return false;
    SoundBankLayout layout;
    if (!SoundBankLayoutOf(g_sound.slot_header[slot], &layout) || (uint32_t)program >= layout.programs) return false;
    out->program = g_sound.slot_programs[slot] + SOUND_BANK_PROGRAM_BYTES * program;
    uint32_t block = SoundRead32(out->program + 8);
    if (block >= layout.tone_blocks) return false;
    out->record = g_sound.slot_tones[slot] + SOUND_BANK_TONE_BYTES * (SOUND_BANK_TONES_PER_BLOCK * block + tone);
    out->sample = SoundRead16(out->record + 22);
    // Sample numbers start at 1 and 0 means none. 255 marks a noise tone, which passes whatever
    // the bank's sample count.
    if (out->sample == 0 || (out->sample > layout.samples && out->sample != 255)) return false;
    uint32_t i = out->sample - 1u;
    const uint8_t *starts = g_sound.slot_programs[slot] + SOUND_BANK_PROGRAM_BYTES * (i / 2);
    // Same pairing as in WriteSampleStarts. Noise gives i = 254 and record 127, which a bank of 64
    // programs lacks, hence the bound and the start of 0.
    out->start = i / 2 < layout.programs ? SoundRead16(starts + (i % 2 ? 14 : 12)) : 0;
    int32_t pitch = NotePitch(out->record, note, fine);
    // A pitch outside the table refuses a sampled note, while a noise note goes on with pitch 0.
    if (pitch < 0 && out->sample != 255) return false;
    out->pitch = (uint16_t)(pitch < 0 ? 0 : pitch);
    return true;
}

static void RecordWork(int voice, int slot, int program, int tone, int note, int fine, int volume, int pan,
                       const Tone &t)
{
    // A record of the note only: the voice itself is set from the arguments and t, so the cuts to
    // 8 bits here do not change the sound.
    SoundNoteWork &w = g_sound.note;
    w.program_tones = t.program[0];
    w.bank = (uint8_t)slot;
    w.note = (uint8_t)note;
    w.fine = (uint8_t)fine;
    w.volume = (uint8_t)volume;
    w.pan = (uint8_t)pan;
    w.program = (uint8_t)program;
    w.tone_block = (uint8_t)SoundRead32(t.program + 8);
    w.program_volume = t.program[1];
    w.program_pan = t.program[4];
    w.tone = (uint8_t)tone;
    w.tone_volume = t.record[2];
    w.tone_pan = t.record[3];
    w.priority = t.record[0];
    w.centre = t.record[4];
    w.fine_tune = t.record[5];
    w.range_low = t.record[6];
    w.range_high = t.record[7];
    w.mode = t.record[1];
    w.owner = SOUND_OWNER_NOTE;
    w.sample = t.sample;
    w.voice = (uint16_t)voice;
    w.voice_x8 = (uint16_t)(voice * 8);
    w.tone_index = (uint16_t)(w.tone_block * 16 + tone);
    g_sound.current_header = g_sound.slot_header[slot];
    g_sound.current_programs = g_sound.slot_programs[slot];
    g_sound.current_tones = g_sound.slot_tones[slot];
}

static void StartVoice(int voice, int slot, int program, int tone, int note, const Tone &t)
{
    SoundVoiceRecord &r = g_sound.voices[voice];
    r.sample = (int16_t)t.sample;
    r.owner = SOUND_OWNER_NOTE;
    r.bank = (int16_t)slot;
    r.tone_block = (int16_t)SoundRead32(t.program + 8);
    r.program = (int16_t)program;
    r.tone = (int16_t)tone;
    r.note = (int16_t)note;
    r.state = SOUND_VOICE_PLAYING;
    // The previous note's values are replaced here, but nothing is keyed on; that is left to
    // KeyOn.
    r.reset_word = 0;
    r.envelope = 0x7FFF;
    // A new note is never released for the silence of the one before it.
    for (uint32_t &mask : g_sound.poll_masks) mask &= ~(1u << voice);
    SoundVoiceAttributes &a = g_sound.attributes[voice];
    a.start_address = t.start;
    a.adsr1 = SoundRead16(t.record + 16);
    a.adsr2 = (uint16_t)(SoundRead16(t.record + 18) + g_sound.adsr2_addend);
    // Flags are added, not assigned, so updates already pending for this voice survive until the
    // tick.
    g_sound.update[voice] |= SOUND_UPDATE_START | SOUND_UPDATE_ADSR;
}

static void KeyOn(int voice, const Tone &t, uint16_t left, uint16_t right)
{
    SoundVoiceAttributes &a = g_sound.attributes[voice];
    a.pitch = t.pitch;
    g_sound.voices[voice].pitch = (int16_t)t.pitch;
    a.volume_left = left;
    a.volume_right = right;
    g_sound.update[voice] |= SOUND_UPDATE_VOLUME | SOUND_UPDATE_PITCH;
    // Voice 18 lands in the second word, bit 2.
    int half = voice >> 4;
    uint16_t bit = (uint16_t)(1u << (voice & 15));
    // Bit 2 of the tone's mode byte selects reverb; the else branch clears what an earlier note on
    // this voice left set.
    if (t.record[1] & 4)
        g_sound.reverb_send[half] |= bit;
    else
        g_sound.reverb_send[half] &= (uint16_t)~bit;
    g_sound.key_on[half] |= bit;
    // Drops a pending key-off for each voice that is waiting to be keyed on, so an earlier release
    // cannot end the new note.
    g_sound.key_off[0] &= (uint16_t)~g_sound.key_on[0];
    g_sound.key_off[1] &= (uint16_t)~g_sound.key_on[1];
}

int PlayNote(int voice, int slot, int program, int tone, int note, int fine, int left, int right)
{
    // Refuses a call made while another is still under way. Past this point there is a single
    // exit, which clears the flag again.
    if (g_sound.busy == 1) return -1;
    g_sound.busy = 1;
    Tone t;
    int result = -1;
    // The voice is checked first because it indexes the voice arrays later. FindTone fills t, so t
    // may only be used once it returns true; a refused note leaves the voice and the work record
    // untouched.
    if (voice >= 0 && voice < SOUND_VOICES && left >= 0 && right >= 0 &&
        FindTone(slot, program, tone, note, fine, &t)) {
        int volume, pan;
        SoundCallVolumePan(left, right, &volume, &pan);
        RecordWork(voice, slot, program, tone, note, fine, volume, pan, t);
        StartVoice(voice, slot, program, tone, note, t);
        // Noise notes are set up but never keyed on.
        if (t.sample == 255) {
            SoundNoiseNoteStart(voice);
        } else {
            uint16_t l, r;
            SoundNoteVolume(g_sound.slot_header[slot], t.program, t.record, volume, pan, &l, &r);
            KeyOn(voice, t, l, r);
        }
        result = voice;
    }
    g_sound.busy = 0;
    return result;
}

// This library starts no noise: a noise tone's voice is set up and left silent.
void SoundNoiseNoteStart(int) {}
