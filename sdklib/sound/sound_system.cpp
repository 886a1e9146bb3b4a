// Start-up of the library and its tick: the processor reset, the voice table,
// and the tick chained behind the vertical blank or on root counter 2.
#include "sdklib/sound/sound_lib.h"

#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/spu/spu.h"

#include <cstring>

// Brings the sound chip, the voice table and the sequence slots to a known state, then drives
// SoundTick from an interrupt. SoundSystemInit resets the hardware through SoundSpuInit and the
// tables through SoundLibraryReset. SetSoundTickMode records a rate that StartSoundTick or
// StartSoundTickCallback then installs, so the mode has to be set before the start. They share
// g_sound, whose tick settings the interrupt handlers read; it begins as zeros except for the tick
// function, which the library reset leaves in place.
static SoundLibraryState InitialState(void)
{
    SoundLibraryState s{};
    s.tick.function = SoundTick;
    return s;
}

SoundLibraryState g_sound = InitialState();
int16_t g_sound_programs = 128;

enum : uint32_t { ROOT_COUNTER_2 = EVENT_ROOT_COUNTER_2, ROOT_COUNTER_VBLANK = EVENT_VBLANK };
// In the chip's 8-byte units: 0xFFFE * 8 is byte address 0x7FFF0, the last 16 bytes of the 512 KB
// sound RAM.
enum : uint32_t { REVERB_START = 0xFFFE };

static int g_transfer_event_made;
static uint32_t g_transfer_event;

// Takes effect once per run; later calls return at once, so SoundSpuInit can be repeated without
// registering a second event.
void SoundTransferEventInit(void)
{
    if (g_transfer_event_made) return;
    g_transfer_event_made = 1;
    BeginCriticalSection();
    SetDmaChannelCallback(4, SoundRamTransferDone);
    g_transfer_event = RegisterEvent(EVENT_SOUND_TRANSFER, 0x20, EVENT_MODE_FLAG, nullptr);
    ActivateEvent(g_transfer_event);
    EndCriticalSection();
}

void SoundSpuInit(int keep_ram)
{
    ResetInterrupts();
    SoundChipReset(keep_ram);
    SoundTransferEventInit();
    g_sound_ram.reverb_on = 0;
    g_sound_ram.reverb_reserved = 0;
    g_sound_ram.reverb_start = REVERB_START;
    Quon_SpuWrite(0x1A2, REVERB_START);
    // There is no allocation table until SoundVoiceTableInit sets one up.
    g_sound_ram.table = nullptr;
    g_sound_ram.capacity = 0;
    g_sound_ram.end_index = -1;
    SoundRamSetTransferMode(0);
}

static void ResetVoiceRecord(SoundVoiceRecord &r)
{
    std::memset(&r, 0, sizeof r);
    r.sample = 255;
    r.reset_word = 24;
    r.word_64 = 64;
    // Owner numbers of sequence slots start at 0, so -1 keeps SequenceReleaseVoices and
    // SequenceSetVolume off a voice that no sequence holds.
    r.owner = -1;
    r.tone = 255;
}

static void ResetSequencerSettings(void)
{
    std::memset(g_sound.sequencer, 0, sizeof g_sound.sequencer);
    SoundWrite16(g_sound.sequencer + 12, 0x3FFF);
    SoundWrite16(g_sound.sequencer + 14, 0x3FFF);
}

// Writes the voice registers directly and zeroes the update flags, so the closing SoundVoiceUpdate
// sends keys and reverb bits but no stored attributes over the values just written. A count above
// SOUND_VOICES is cut to it.
void SoundVoiceTableInit(int voices)
{
    g_sound_ram.transfer_idle = 1;
    SoundRamTableSetup(SOUND_RAM_TABLE_ENTRIES, g_sound_ram_table);
    g_sound.adsr2_addend = 0;
    std::memset(g_sound.attributes, 0, sizeof g_sound.attributes);
    std::memset(g_sound.update, 0, sizeof g_sound.update);
    std::memset(g_sound.slot_state, 0, sizeof g_sound.slot_state);
    g_sound.open_slots = 0;
    g_sound.voice_count = (uint8_t)(voices < SOUND_VOICES ? voices : SOUND_VOICES);
    static const SoundVoiceWrite k_table_voice[] = {{0x6, 0x200}, {0x4, 0x1000}, {0x8, 0x80FF},
                                                    {0x0, 0},     {0x2, 0},      {0xA, 0x4000}};
    for (uint32_t v = 0; v < g_sound.voice_count; v++) {
        ResetVoiceRecord(g_sound.voices[v]);
        SoundWriteVoice(v, k_table_voice);
        SoundVoiceKeyOff((int)v);
    }
    // Voices 16-23 keep their pending key off, so the update below keys them off.
    g_sound.key_on[0] = g_sound.key_on[1] = 0;
    g_sound.key_off[0] = 0;
    g_sound.reverb_send[0] = g_sound.reverb_send[1] = 0;
    g_sound.mono = 0;
    ResetSequencerSettings();
    g_sound_programs = 128;
    SoundVoiceUpdate();
}

void SoundLibraryReset(void)
{
    static const SoundVoiceWrite k_reset_voice[] = {{0x0, 0},      {0x2, 0}, {0x4, 0x1000}, {0x6, 0x3000},
                                                    {0x8, 0x00BF}, {0xA, 0}, {0xC, 0},      {0xE, 0}};
    for (uint32_t v = 0; v < SOUND_VOICES; v++) SoundWriteVoice(v, k_reset_voice);
    Quon_SpuWrite(0x180, 0x3FFF);
    Quon_SpuWrite(0x182, 0x3FFF);
    for (uint32_t r = 0x184; r <= 0x19E; r += 2) Quon_SpuWrite(r, 0);
    // Runs after the loop above and replaces its values at offsets 0x0 to 0xA; the zeros at 0xC
    // and 0xE stay.
    SoundVoiceTableInit(SOUND_VOICES);
    std::memset(&g_sound_sequences, 0, sizeof g_sound_sequences);
    g_sound.tick_rate = 60;
    g_sound.sequence_mask = 0;
    g_sound.busy = 0;
}

void SoundSystemInit(void)
{
    ResetInterrupts();
    // The 1 keeps the contents of sound RAM: SoundChipReset then skips ClearVoicesAndRam, and the
    // voice registers get their values from SoundLibraryReset.
    SoundSpuInit(1);
    SoundLibraryReset();
}

void SoundSpuReady(void) {}

void SetSoundTickMode(uint32_t mode)
{
    SoundTickSettings &t = g_sound.tick;
    // Bit 12 is a flag beside the rate: 0x1078 gives rate_only 1 and m 120. ChooseCounter looks at
    // the flag only for modes outside its listed cases, where it stops a counter from being
    // started.
    t.rate_only = (mode >> 12) & 1;
    uint32_t m = t.rate_only ? mode & 0xFFF : mode;
    t.mode = m;
    bool pal = GetVideoStandard() == 1;
    switch (m) {
    case 0:
    case 5: g_sound.tick_rate = pal ? 50 : 60; break;
    // Modes 1 and 4 ask for 60 and 50 ticks a second. When the display already runs at that rate
    // the mode becomes 5, the vertical blank; otherwise it becomes the rate itself and
    // ChooseCounter derives a root counter 2 target from it.
    case 1:
        g_sound.tick_rate = 60;
        t.mode = pal ? 60 : 5;
        break;
    case 2: g_sound.tick_rate = 240; break;
    case 3: g_sound.tick_rate = 120; break;
    case 4:
        g_sound.tick_rate = 50;
        t.mode = pal ? 5 : 50;
        break;
    default: g_sound.tick_rate = m; break;
    }
}

static void StartCounterTick(uint32_t counter, uint32_t target)
{
    SoundTickSettings &t = g_sound.tick;
    // Interrupts stay off until the handler is in place, so no vertical blank falls between taking
    // out the old handler and saving it for SoundTickVblankHandler to call.
    BeginCriticalSection();
    RestartRootCounter(counter);
    StartRootCounter(counter, (uint16_t)target, ROOT_MODE_INTERRUPT);
    if (t.line == SOUND_LINE_VBLANK) {
        t.saved_handler = SetInterruptHandler(IRQ_VBLANK, nullptr);
        SetInterruptHandler(IRQ_VBLANK, SoundTickVblankHandler);
    } else {
        SetInterruptHandler(IRQ_ROOT_COUNTER_2, t.half_rate ? SoundTickHalfRateHandler : t.function);
    }
    EndCriticalSection();
}

// Picks the counter and target for the tick mode; false when nothing ticks.
static bool ChooseCounter(uint32_t *counter, uint32_t *target)
{
    SoundTickSettings &t = g_sound.tick;
    *counter = ROOT_COUNTER_2;
    switch (t.mode) {
    case 0: t.line = SOUND_LINE_NONE; return false;
    // Targets divide 4233600 counts a second: 17640 gives 240 ticks and 35280 gives 120.
    case 2: *target = 17640; return true;
    case 3: *target = 35280; return true;
    case 5:
        t.line = SOUND_LINE_VBLANK;
        *counter = ROOT_COUNTER_VBLANK;
        *target = 1;
        return true;
    default:
        if (t.rate_only) return false;
        // The target has to fit the counter's 16 bits. A rate of 70 gives 60480, but 60 would give
        // 70560, so lower rates use half the count and run the tick on every second interrupt:
        // 2116800 / 60 = 35280 interrupts at 120 a second, which makes 60 ticks.
        if (t.mode >= 70) {
            *target = 4233600 / t.mode;
        } else {
            *target = 2116800 / t.mode;
            t.half_rate = 1;
        }
        return true;
    }
}

static bool PrepareTick(uint32_t *counter, uint32_t *target)
{
    SoundTickSettings &t = g_sound.tick;
    t.vblank_callback = 0;
    t.line = SOUND_LINE_COUNTER_2;
    t.saved_handler = nullptr;
    // A half-rate flag left from an earlier start would halve a faster tick.
    t.half_rate = 0;
    return ChooseCounter(counter, target);
}

void StartSoundTick(void)
{
    uint32_t counter, target;
    if (PrepareTick(&counter, &target)) StartCounterTick(counter, target);
}

// Differs from StartSoundTick only in mode 5, where the tick is registered as the vertical-blank
// callback and the interrupt handler is not replaced.
void StartSoundTickCallback(void)
{
    uint32_t counter, target;
    if (!PrepareTick(&counter, &target)) return;
    if (g_sound.tick.mode != 5) {
        StartCounterTick(counter, target);
        return;
    }
    g_sound.tick.vblank_callback = 1;
    BeginCriticalSection();
    SetVblankCallback(g_sound.tick.function);
    EndCriticalSection();
}

void SoundTickVblankHandler(void)
{
    if (g_sound.tick.saved_handler) g_sound.tick.saved_handler();
    if (g_sound.tick.function) g_sound.tick.function();
}

// Runs the tick on every second interrupt: a call that finds the toggle at 0 only sets it, and the
// next one clears it and ticks.
void SoundTickHalfRateHandler(void)
{
    if (g_sound.tick.half_rate_toggle) {
        g_sound.tick.half_rate_toggle = 0;
        if (g_sound.tick.function) g_sound.tick.function();
    } else {
        g_sound.tick.half_rate_toggle = 1;
    }
}

void SoundTick(void)
{
    // ReleaseVoice holds the same flag, so an interrupt that arrives during it drops this tick.
    // Pending keys and attributes stay in g_sound for the next one.
    if (g_sound.busy == 1) return;
    g_sound.busy = 1;
    // The registers are written before the sequences step, so what a sequence step changes in the
    // voice table is heard one tick later.
    SoundVoiceUpdate();
    SoundSequenceTick();
    g_sound.busy = 0;
}
