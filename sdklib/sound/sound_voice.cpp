// The voice table's output: values collected during a frame reach the
// processor's registers in the tick, key offs before key ons; keys, volumes and
// common attributes.
#include "sdklib/sound/sound_lib.h"

#include "quon/spu/spu.h"

// Collects voice changes in g_sound and sends them to the chip once per tick. The voice setters
// and SoundVoiceKeyOff only store values, update flags and key bits; SoundVoiceUpdate polls the
// envelopes, writes what is flagged and clears it. SetVoiceKeys and the common attributes bypass
// this and write registers at once. The busy flag keeps ReleaseVoice and the tick from changing
// the table at the same time.
enum : uint32_t { AUTO_RELEASE_TICKS = 15 };

static uint32_t VoiceBit(int voice)
{
    return 1u << voice;
}

// Marks voices whose envelope read 0 in every poll at ring positions 0 to 14.
static void AutoRelease(void)
{
    // One nonzero reading keeps a voice out of the result until the ring overwrites that entry, so
    // a brief zero in the envelope does not free it.
    uint32_t silent = 0xFFFFFF;
    for (uint32_t i = 0; i < AUTO_RELEASE_TICKS; i++) silent &= g_sound.poll_masks[i];
    for (int v = 0; v < g_sound.voice_count; v++) {
        if (!(silent & VoiceBit(v))) continue;
        if (g_sound.voices[v].state == SOUND_VOICE_NOISE) SoundSetNoiseVoices(0, 0xFFFFFF);
        g_sound.voices[v].state = SOUND_VOICE_IDLE;
    }
}

static void PollEnvelopes(void)
{
    // The index wraps from 15 to 0, and the oldest mask is cleared before this poll's bits go in.
    // Each voice has 16 bytes of registers with its envelope level at 0xC, so voice 3 is read at
    // 0x3C.
    g_sound.poll_index = (g_sound.poll_index + 1) & 15;
    uint32_t &mask = g_sound.poll_masks[g_sound.poll_index];
    mask = 0;
    for (int v = 0; v < g_sound.voice_count; v++) {
        uint16_t level = Quon_SpuRead(16 * (uint32_t)v + 0xC);
        g_sound.voices[v].envelope = (int16_t)level;
        if (level == 0) mask |= VoiceBit(v);
    }
}

static void WriteAttributes(uint32_t v)
{
    const SoundVoiceAttributes &a = g_sound.attributes[v];
    uint8_t flags = g_sound.update[v];
    if (flags & 0x01) {
        Quon_SpuWrite(16 * v + 0x0, a.volume_left);
        Quon_SpuWrite(16 * v + 0x2, a.volume_right);
    }
    if (flags & SOUND_UPDATE_PITCH) Quon_SpuWrite(16 * v + 0x4, a.pitch);
    if (flags & SOUND_UPDATE_START) Quon_SpuWrite(16 * v + 0x6, a.start_address);
    if (flags & 0x10) {
        Quon_SpuWrite(16 * v + 0x8, a.adsr1);
        Quon_SpuWrite(16 * v + 0xA, a.adsr2);
    }
    // Without this the same values would be written again on every tick.
    g_sound.update[v] = 0;
}

void SoundVoiceUpdate(void)
{
    PollEnvelopes();
    if (!g_sound.auto_release_off) AutoRelease();
    // When a voice has both bits pending, the key off wins and the key on is lost.
    g_sound.key_on[0] &= (uint16_t)~g_sound.key_off[0];
    g_sound.key_on[1] &= (uint16_t)~g_sound.key_off[1];
    // Attributes go out before the key ons below, so a voice starts with its new address and
    // pitch. The loop covers all voices, not just voice_count, because the volume setters accept
    // them all.
    for (uint32_t v = 0; v < SOUND_VOICES; v++) WriteAttributes(v);
    Quon_SpuWrite(0x18C, g_sound.key_off[0]);
    Quon_SpuWrite(0x18E, g_sound.key_off[1]);
    Quon_SpuWrite(0x188, g_sound.key_on[0]);
    Quon_SpuWrite(0x18A, g_sound.key_on[1]);
    Quon_SpuWrite(0x198, g_sound.reverb_send[0]);
    Quon_SpuWrite(0x19A, g_sound.reverb_send[1]);
    // Keys are one-time triggers and are dropped once sent; the reverb sends are lasting state and
    // stay.
    g_sound.key_on[0] = g_sound.key_on[1] = 0;
    g_sound.key_off[0] = g_sound.key_off[1] = 0;
}

// Frees the record at once, but the chip hears of it only at the next SoundVoiceUpdate. Voice 18
// becomes bit 2 of the second word. The number is not checked here, so callers must pass a valid
// voice.
void SoundVoiceKeyOff(int voice)
{
    SoundVoiceRecord &r = g_sound.voices[voice];
    r.state = SOUND_VOICE_IDLE;
    r.pitch = 0;
    r.sample = 0;
    if (voice < 16)
        g_sound.key_off[0] |= (uint16_t)VoiceBit(voice);
    else
        g_sound.key_off[1] |= (uint16_t)VoiceBit(voice - 16);
    g_sound.key_on[0] &= (uint16_t)~g_sound.key_off[0];
    g_sound.key_on[1] &= (uint16_t)~g_sound.key_off[1];
}

// Writes the key registers directly, leaving the voice records and pending key bits untouched.
void SetVoiceKeys(int on, uint32_t mask)
{
    mask &= 0xFFFFFF;
    if (on != 0 && on != 1) return;
    uint32_t low = on ? 0x188 : 0x18C;
    Quon_SpuWrite(low, (uint16_t)mask);
    Quon_SpuWrite(low + 2, (uint16_t)(mask >> 16));
}

// A mask of 0 selects every item.
static bool Selected(uint64_t mask, uint64_t item)
{
    return mask == 0 || (mask & item) != 0;
}

// With a selected mode from 1 to 7 the value is a sweep: bit 15 set, the mode in the bits below it
// and the volume clamped to 0..127. Mode 3 with volume 200 gives 0xA07F. Otherwise bit 15 is
// cleared and the volume is used as a plain level.
static uint16_t MainVolumeValue(const SoundCommonAttributes &a, int16_t volume, int16_t mode, uint64_t mode_item)
{
    if (Selected(a.mask, mode_item) && mode >= 1 && mode <= 7) {
        int16_t v = volume < 0 ? 0 : volume > 127 ? 127 : volume;
        return (uint16_t)((0x8000 + (mode - 1) * 0x1000) | v);
    }
    return (uint16_t)(volume & 0x7FFF);
}

static void SetControlBit(uint16_t bit, bool on)
{
    uint16_t control = Quon_SpuRead(0x1AA);
    Quon_SpuWrite(0x1AA, (uint16_t)(on ? control | bit : control & ~bit));
}

void SetSoundCommonAttributes(const SoundCommonAttributes *attributes)
{
    const SoundCommonAttributes &a = *attributes;
    if (Selected(a.mask, SOUND_ATTR_MAIN_LEFT))
        Quon_SpuWrite(0x180, MainVolumeValue(a, a.main_left, a.main_mode_left, SOUND_ATTR_MAIN_MODE_LEFT));
    if (Selected(a.mask, SOUND_ATTR_MAIN_RIGHT))
        Quon_SpuWrite(0x182, MainVolumeValue(a, a.main_right, a.main_mode_right, SOUND_ATTR_MAIN_MODE_RIGHT));
    if (Selected(a.mask, SOUND_ATTR_CD_LEFT)) Quon_SpuWrite(0x1B0, (uint16_t)a.cd_left);
    if (Selected(a.mask, SOUND_ATTR_CD_RIGHT)) Quon_SpuWrite(0x1B2, (uint16_t)a.cd_right);
    if (Selected(a.mask, SOUND_ATTR_EXT_LEFT)) Quon_SpuWrite(0x1B4, (uint16_t)a.ext_left);
    if (Selected(a.mask, SOUND_ATTR_EXT_RIGHT)) Quon_SpuWrite(0x1B6, (uint16_t)a.ext_right);
    if (Selected(a.mask, SOUND_ATTR_CD_REVERB)) SetControlBit(0x4, a.cd_reverb != 0);
    if (Selected(a.mask, SOUND_ATTR_CD_MIX)) SetControlBit(0x1, a.cd_mix != 0);
    if (Selected(a.mask, SOUND_ATTR_EXT_REVERB)) SetControlBit(0x8, a.ext_reverb != 0);
    if (Selected(a.mask, SOUND_ATTR_EXT_MIX)) SetControlBit(0x2, a.ext_mix != 0);
}

void SetMasterVolume(int left, int right)
{
    SoundCommonAttributes a{};
    // The mask must not be 0, which would select everything and zero the CD and external volumes
    // too. The modes are left out, so the levels are plain.
    a.mask = SOUND_ATTR_MAIN_LEFT | SOUND_ATTR_MAIN_RIGHT;
    // 127 * 129 is 16383, or 0x3FFF, the full level.
    a.main_left = (int16_t)(left * 129);
    a.main_right = (int16_t)(right * 129);
    SetSoundCommonAttributes(&a);
}

static bool BadVoice(int voice)
{
    return voice < 0 || voice >= SOUND_VOICES;
}

// A level of 0..127 scaled to 0..0x3FFF and squared, so the ear hears it evenly.
static uint16_t SquaredLevel(int level)
{
    // Level 64 gives 8256, and 8256 * 8256 / 16383 is 4160, about a quarter of full volume; level
    // 127 gives exactly 0x3FFF.
    uint32_t l = (uint16_t)(level * 129);
    return (uint16_t)(l * l / 0x3FFF);
}

int SetVoiceVolume(int voice, int left, int right)
{
    if (BadVoice(voice)) return -1;
    g_sound.attributes[voice].volume_left = SquaredLevel(left);
    g_sound.attributes[voice].volume_right = SquaredLevel(right);
    g_sound.update[voice] |= SOUND_UPDATE_VOLUME;
    return 0;
}

// Stores the register values as given, without the squaring in SetVoiceVolume.
int SetVoiceVolumeRaw(int voice, uint16_t left, uint16_t right)
{
    if (BadVoice(voice)) return -1;
    g_sound.attributes[voice].volume_left = left;
    g_sound.attributes[voice].volume_right = right;
    g_sound.update[voice] |= SOUND_UPDATE_VOLUME;
    return 0;
}

// Reads the chip, so a volume set since the last tick does not show yet. Dividing by 129 undoes
// the scaling but not the squaring: 64 set through SetVoiceVolume reads back as 32.
int GetVoiceVolume(int voice, uint16_t *left, uint16_t *right)
{
    if (BadVoice(voice)) return -1;
    *left = (uint16_t)(Quon_SpuRead(16 * (uint32_t)voice + 0x0) / 129);
    *right = (uint16_t)(Quon_SpuRead(16 * (uint32_t)voice + 0x2) / 129);
    return 0;
}

// Returns -1 both for a bad voice and when the table is busy, in which case nothing is queued and
// the caller has to try again.
int ReleaseVoice(int voice)
{
    if (g_sound.busy == 1) return -1;
    g_sound.busy = 1;
    int result = -1;
    if (!BadVoice(voice)) {
        SoundVoiceKeyOff(voice);
        result = 0;
    }
    g_sound.busy = 0;
    return result;
}
