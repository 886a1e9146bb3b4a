// The "snd" block: the library's state as it lies in memory. The block holds
// code and data addresses, so a load takes them only when they are this
// program's own: the tick functions and headers that were opened in this run.
#include "sdklib/sound/sound_lib.h"

#include "quon/kernel/kernel.h"
#include "quon/log/log.h"

#include <cstring>

uint32_t Quon_SoundStateSize(void)
{
    return SOUND_STATE_SIZE;
}

void Quon_SoundStateSave(void *block)
{
    std::memcpy(block, &g_sound, sizeof g_sound);
}

// A header pointer with its two tables, or all three null.
static bool TablesAgree(const uint8_t *header, const uint8_t *programs, const uint8_t *tones)
{
    if (!header) return !programs && !tones;
    int count = SoundBankKnownPrograms(header);
    return count > 0 && programs == header + SOUND_BANK_TABLES &&
           tones == header + SOUND_BANK_TABLES + SOUND_BANK_PROGRAM_BYTES * (uint32_t)count;
}

static const char *SlotRefusal(const SoundLibraryState &s)
{
    int used = 0;
    for (int i = 0; i < SOUND_BANK_SLOTS; i++) {
        if (s.slot_state[i] > SOUND_SLOT_HEADER) return "bank slot state";
        if (!TablesAgree(s.slot_header[i], s.slot_programs[i], s.slot_tones[i])) return "foreign bank pointer";
        if (s.slot_state[i] == SOUND_SLOT_FREE) continue;
        used++;
        if (!s.slot_header[i] || (uint64_t)s.slot_address[i] + s.slot_size[i] > 0x80000) return "bank placement";
    }
    return used == s.open_slots ? nullptr : "open bank count";
}

static const char *TickRefusal(const SoundTickSettings &t)
{
    if (t.function != nullptr && t.function != SoundTick) return "foreign tick function";
    if (t.saved_handler != nullptr && t.saved_handler != Quon_VblankDispatch) return "foreign vertical-blank handler";
    if (t.line != SOUND_LINE_VBLANK && t.line != SOUND_LINE_COUNTER_2 && t.line != SOUND_LINE_NONE)
        return "interrupt line";
    if (t.vblank_callback > 1 || t.half_rate > 1) return "tick flags";
    return nullptr;
}

static const char *Refusal(const SoundLibraryState &s)
{
    if (const char *why = TickRefusal(s.tick)) return why;
    if (const char *why = SlotRefusal(s)) return why;
    if (!TablesAgree(s.current_header, s.current_programs, s.current_tones)) return "foreign note pointer";
    if (s.spare_pointer != 0) return "spare pointer";
    if (s.voice_count > SOUND_VOICES || s.poll_index > 15 || (s.busy != 0 && s.busy != 1)) return "counts";
    if (s.sequence_mask >> SOUND_SEQUENCES) return "sequence mask";
    for (const SoundVoiceRecord &v : s.voices)
        if (v.state > SOUND_VOICE_NOISE) return "voice state";
    return nullptr;
}

// The block's state, or -1 with a message when a load must refuse it.
static int ReadBlock(const void *block, SoundLibraryState *s)
{
    std::memcpy(s, block, sizeof *s);
    if (const char *why = Refusal(*s)) {
        QUON_LOGE("snd block refused (%s); nothing loaded", why);
        return -1;
    }
    return 0;
}

int Quon_SoundStateCheck(const void *block)
{
    SoundLibraryState s;
    return ReadBlock(block, &s);
}

int Quon_SoundStateLoad(const void *block)
{
    SoundLibraryState s;
    if (ReadBlock(block, &s) != 0) return -1;
    g_sound = s;
    return 0;
}
