// Sequence slots stepped by the tick: stopping, pausing and resetting a slot (or
// every slot of a sequence), releasing its voices and sliding its volume. Nothing in
// this program opens a sequence, so the tick finds none; a caller that sets up slots
// in the sequence area and their bits in the sequence mask gets them stepped.
#include "sdklib/sound/sound_lib.h"

SoundSequenceArea g_sound_sequences;

enum : int { SEQUENCE_OWNERS = SOUND_SEQUENCES * SOUND_SEQUENCE_SLOTS };

static SoundSequenceSlot *SlotOf(int owner)
{
    return owner >= 0 && owner < SEQUENCE_OWNERS ? &g_sound_sequences.slots[owner] : nullptr;
}

// The library reads no sequence data: an event step finds nothing to do.
void SequenceReadEvent(int) {}

void SequenceSpareStep(int) {}

// No level is kept per channel, so the caller's values stay as they were.
void SequenceChannelVolume(int, int16_t *, int16_t *) {}

void SequenceStepEvent(int owner)
{
    SequenceReadEvent(owner);
}

void SequenceReleaseVoices(int owner)
{
    for (int v = 0; v < g_sound.voice_count; v++)
        if (g_sound.voices[v].owner == owner) SoundVoiceKeyOff(v);
}

void SequenceStop(int owner)
{
    SoundSequenceSlot *slot = SlotOf(owner);
    if (!slot) return;
    SequenceReleaseVoices(owner);
    slot->playing = 0;
    slot->flags &= (uint16_t)~SOUND_SEQ_STOP;
}

void SequencePause(int owner)
{
    SoundSequenceSlot *slot = SlotOf(owner);
    if (!slot) return;
    slot->paused = 1;
    slot->flags &= (uint16_t)~SOUND_SEQ_PAUSE;
}

void SoundClearAdsrAddend(void)
{
    g_sound.adsr2_addend = 0;
}

void SoundReverbOff(void)
{
    SoundSetReverbEnabled(0);
}

void SequenceReset(int owner)
{
    SoundSequenceSlot *slot = SlotOf(owner);
    if (!slot) return;
    slot->flags = (uint16_t)((slot->flags & ~SOUND_SEQ_RESET_CLEARS) | SOUND_SEQ_RESET);
    SequenceReleaseVoices(owner);
    SoundClearAdsrAddend();
    SoundReverbOff();
    slot->position = slot->start;
    slot->tempo = slot->initial_tempo;
    slot->ticks = 0;
    slot->wait = 0;
    for (uint8_t c = 0; c < 16; c++) {
        slot->channel_volume[c] = 127;
        slot->channel_pan[c] = 64;
        slot->channel_map[c] = c;
    }
}

void SequenceResetAll(int sequence)
{
    if (sequence < 0 || sequence >= SOUND_SEQUENCES) return;
    for (int k = 0; k < SOUND_SEQUENCE_SLOTS; k++) SequenceReset(sequence * SOUND_SEQUENCE_SLOTS + k);
}

// The tone a voice plays, looked up again from its record; false when its bank
// is no longer open or the record points outside it.
static bool VoiceTone(const SoundVoiceRecord &r, const uint8_t **program, const uint8_t **tone)
{
    if (r.bank < 0 || r.bank >= SOUND_BANK_SLOTS || g_sound.slot_state[r.bank] != SOUND_SLOT_OPEN) return false;
    SoundBankLayout layout;
    if (!SoundBankLayoutOf(g_sound.slot_header[r.bank], &layout)) return false;
    if (r.program < 0 || (uint32_t)r.program >= layout.programs) return false;
    if (r.tone_block < 0 || (uint32_t)r.tone_block >= layout.tone_blocks) return false;
    if (r.tone < 0 || r.tone >= (int)SOUND_BANK_TONES_PER_BLOCK) return false;
    *program = g_sound.slot_programs[r.bank] + SOUND_BANK_PROGRAM_BYTES * r.program;
    *tone = g_sound.slot_tones[r.bank] + SOUND_BANK_TONE_BYTES * (SOUND_BANK_TONES_PER_BLOCK * r.tone_block + r.tone);
    return true;
}

// A sequence voice is heard at its channel's volume scaled by the slot's.
static void ApplySlotVolume(int voice, const SoundSequenceSlot &slot)
{
    const SoundVoiceRecord &r = g_sound.voices[voice];
    const uint8_t *program, *tone;
    if (!VoiceTone(r, &program, &tone)) return;
    int channel = slot.channel_volume[r.channel & 15];
    int volume, pan;
    SoundCallVolumePan(channel * slot.volume_left / 127, channel * slot.volume_right / 127, &volume, &pan);
    SoundVoiceAttributes &a = g_sound.attributes[voice];
    SoundNoteVolume(g_sound.slot_header[r.bank], program, tone, volume, pan, &a.volume_left, &a.volume_right);
    g_sound.update[voice] |= SOUND_UPDATE_VOLUME;
}

static int16_t SlotLevel(int level)
{
    return (int16_t)(level < 1 ? 1 : level > 127 ? 127 : level);
}

int SequenceSetVolume(int owner, int left, int right, int apply)
{
    SoundSequenceSlot *slot = SlotOf(owner);
    if (!slot) return -1;
    slot->volume_left = SlotLevel(left);
    slot->volume_right = SlotLevel(right);
    if (apply != 1) return 0;
    for (int v = 0; v < g_sound.voice_count; v++)
        if (g_sound.voices[v].owner == owner) ApplySlotVolume(v, *slot);
    return 0;
}

static int StepToward(int level, int direction, int target)
{
    int next = level + direction;
    if (direction > 0 ? next > target : next < target) next = target;
    return next > 127 ? 127 : next;
}

// One tick of a slide: every slide_step ticks the level moves one step in the
// slide's direction, never past its target; the slide ends with its time.
static void SlideVolume(int owner, int direction, uint16_t flag)
{
    SoundSequenceSlot *slot = SlotOf(owner);
    if (!slot) return;
    if (slot->slide_time > 0) slot->slide_time--;
    if (++slot->slide_count >= slot->slide_step) {
        slot->slide_count = 0;
        // The query leaves both levels at 0, so a slide always starts from silence.
        int16_t left = 0, right = 0;
        SequenceChannelVolume(owner, &left, &right);
        SequenceSetVolume(owner, StepToward(left, direction, slot->slide_target),
                          StepToward(right, direction, slot->slide_target), 1);
    }
    if (slot->slide_time == 0) slot->flags &= (uint16_t)~flag;
}

void SequenceVolumeSlide(int owner)
{
    SlideVolume(owner, 1, SOUND_SEQ_SLIDE_UP);
}

void SequenceVolumeStep(int owner)
{
    SlideVolume(owner, -1, SOUND_SEQ_SLIDE_DOWN);
}

namespace {
struct SlotStep {
    uint16_t flags;
    void (*step)(int owner);
};
} // namespace

// In this order; each step may clear its own bit and others, so the flags are
// read again before every step.
static const SlotStep k_slot_steps[] = {
    {SOUND_SEQ_EVENT, SequenceStepEvent},      {SOUND_SEQ_STOP, SequenceStop},
    {SOUND_SEQ_PAUSE, SequencePause},          {SOUND_SEQ_RESET, SequenceReset},
    {SOUND_SEQ_SLIDE_UP, SequenceVolumeSlide}, {SOUND_SEQ_SLIDE_DOWN, SequenceVolumeStep},
    {SOUND_SEQ_SPARE, SequenceSpareStep},
};

void SoundSequenceTick(void)
{
    for (int s = 0; s < SOUND_SEQUENCES; s++) {
        if (!(g_sound.sequence_mask & (1u << s))) continue;
        for (int k = 0; k < SOUND_SEQUENCE_SLOTS; k++) {
            int owner = s * SOUND_SEQUENCE_SLOTS + k;
            for (const SlotStep &step : k_slot_steps)
                if (g_sound_sequences.slots[owner].flags & step.flags) step.step(owner);
        }
    }
}
