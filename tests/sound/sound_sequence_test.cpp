// Sequences opened by hand in the library's sequence area, stepped by the tick
// through their flags, as the register writes they make.
#include "tests/sound/sound_fixture.h"

#include "sdklib/sound/sound_lib.h"

#include "quon/spu/spu.h"

#include <cstring>

namespace {

// Sequence 1, slot 2.
constexpr int k_sequence = 1;
// Owners are numbered flat, as sequence * slots + slot. The same number indexes the slot array and
// marks the voices that play for the slot.
constexpr int k_owner = k_sequence * SOUND_SEQUENCE_SLOTS + 2;

// Returns a reference into the library's own area, so what a test assigns is what the next tick
// sees.
SoundSequenceSlot &Slot(void)
{
    return g_sound_sequences.slots[k_owner];
}

// Voices 2 and 5 play for the slot (voice 5 on channel 3), voice 9 a plain note.
class SoundSequenceTest : public SoundTest {
  protected:
    // Leaves one slot with values that a reset must visibly change, and voices whose key on has
    // already gone out. The owners are set after PlayNote because a voice it starts counts as a
    // plain note, as voice 9 stays here.
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_EQ(TestBankOpen(&bank), 0);
        for (int voice : {2, 5, 9}) ASSERT_EQ(PlayNote(voice, 0, 0, 0, 60, 0, 127, 127), voice);
        g_sound.voices[2].owner = g_sound.voices[5].owner = k_owner;
        g_sound.voices[5].channel = 3;
        SoundSequenceSlot &s = Slot();
        s.playing = 1;
        s.start = 0x40;
        // Position and tempo differ from start and initial tempo, and the channel map runs
        // backwards (channel 0 maps to 15), so a reset that skips one of them is noticed.
        s.position = 0x95;
        s.initial_tempo = 120;
        s.tempo = 77;
        s.ticks = 1234;
        s.wait = 9;
        s.volume_left = s.volume_right = 127;
        for (int c = 0; c < 16; c++) {
            s.channel_volume[c] = 127;
            s.channel_pan[c] = 64;
            s.channel_map[c] = (uint8_t)(15 - c);
        }
        // Only sequences whose bit is set are stepped, so without this the flags would have no
        // effect.
        g_sound.sequence_mask = 1u << k_sequence;
        // Sends out the pending key ons and volumes, so the first traced tick of a test holds none
        // of them.
        SoundTick();
        TraceClear();
    }

    // The writes of one tick.
    std::vector<RegisterWrite> Tick(void)
    {
        // The trace grows across calls, so it is emptied first to make the returned writes those
        // of this tick alone.
        TraceClear();
        SoundTick();
        return g_trace.writes;
    }
};

TEST_F(SoundSequenceTest, TheTickStepsAnOpenSequenceByItsSlotsFlags)
{
    // The baseline is a tick with no flag set. Each flagged tick must write exactly the same,
    // because a step only queues its key offs for the following tick.
    const std::vector<RegisterWrite> idle = Tick();
    struct Case {
        const char *name;
        uint16_t flags;
        uint16_t flags_after;
        uint8_t playing, paused;
        uint16_t key_off; // written by the tick after the step
    };
    // Stop and pause are both carried out when both are set, leaving playing at 0 and paused at 1.
    // The event flag and the two spare bits survive the step, while stop and pause are cleared by
    // it.
    const Case cases[] = {
        {"event: nothing is read", SOUND_SEQ_EVENT, SOUND_SEQ_EVENT, 1, 0, 0},
        {"stop", SOUND_SEQ_STOP, 0, 0, 0, (1 << 2) | (1 << 5)},
        {"pause", SOUND_SEQ_PAUSE, 0, 1, 1, 0},
        {"pause and stop", SOUND_SEQ_PAUSE | SOUND_SEQ_STOP, 0, 0, 1, (1 << 2) | (1 << 5)},
        {"the spare steps", 0x40 | 0x80, 0x40 | 0x80, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all three fields anew, since the step before may have changed them. The
        // voices are not played again: a stop keys off whatever the slot still owns, even voices
        // an earlier case has released.
        Slot().flags = c.flags;
        Slot().playing = 1;
        Slot().paused = 0;
        EXPECT_EQ(Tick(), idle);
        EXPECT_EQ(Slot().flags, c.flags_after);
        EXPECT_EQ(Slot().playing, c.playing);
        EXPECT_EQ(Slot().paused, c.paused);
        // With the flags cleared, the second tick only sends out what the first one queued.
        Slot().flags = 0;
        Tick();
        EXPECT_EQ(TraceWritesTo(0x18C), (std::vector<uint16_t>{c.key_off}));
    }
}

TEST_F(SoundSequenceTest, ASequenceWhoseBitIsClearIsNotStepped)
{
    Slot().flags = SOUND_SEQ_STOP;
    // Moves the bit to the next sequence, so the stop flag sits in a slot that the tick passes
    // over.
    g_sound.sequence_mask = 1u << (k_sequence + 1);
    // Two ticks are needed: the first would carry out the stop, and only the second would write
    // its key off.
    Tick();
    Tick();
    EXPECT_EQ(Slot().flags, SOUND_SEQ_STOP);
    EXPECT_EQ(Slot().playing, 1);
    EXPECT_EQ(TraceWritesTo(0x18C), (std::vector<uint16_t>{0}));
}

TEST_F(SoundSequenceTest, AResetReleasesTheSlotAndPutsItsChannelsBack)
{
    // A nonzero addend would alter the envelope word of the note played further down; the reset
    // has to clear it.
    g_sound.adsr2_addend = 0x40;
    // Sets bit 0x80 in the register directly, so that the reset has something to switch off. The
    // other control bits must come through unchanged.
    Quon_SpuWrite(0x1AA, (uint16_t)(Quon_SpuRead(0x1AA) | 0x80));
    const uint16_t control = Quon_SpuRead(0x1AA);
    // Of these flags the event and 0x400 are dropped by the reset, while 0x40 and the reset
    // request itself stay.
    Slot().flags = 0x400 | SOUND_SEQ_RESET | SOUND_SEQ_EVENT | 0x40;
    Tick();
    // The reset holds the slot at its start: it stays requested and runs again.
    EXPECT_EQ(Slot().flags, SOUND_SEQ_RESET | 0x40);
    EXPECT_EQ(TraceWritesTo(0x1AA), (std::vector<uint16_t>{(uint16_t)(control & ~0x80)}));
    EXPECT_EQ(Slot().position, 0x40u);
    EXPECT_EQ(Slot().tempo, 120);
    EXPECT_EQ(Slot().ticks, 0u);
    EXPECT_EQ(Slot().wait, 0u);
    for (int c = 0; c < 16; c++) {
        EXPECT_EQ(Slot().channel_volume[c], 127) << c;
        EXPECT_EQ(Slot().channel_pan[c], 64) << c;
        EXPECT_EQ(Slot().channel_map[c], c) << c;
    }
    // A reset releases the voices but is no stop: the playing byte stays.
    EXPECT_EQ(Slot().playing, 1);
    // Voice 11 does not belong to the slot, so the reset that runs again in the next tick must not
    // release it. Its second envelope word is register 16 * 11 + 0xA = 0xBA.
    ASSERT_EQ(PlayNote(11, 0, 0, 0, 60, 0, 127, 127), 11);
    Tick();
    EXPECT_EQ(TraceWritesTo(0x18C), (std::vector<uint16_t>{(1 << 2) | (1 << 5)}));
    // Without the addend a note's second envelope word is the tone's own.
    EXPECT_EQ(TraceWritesTo(0xBA), (std::vector<uint16_t>{0x1FC0}));
}

// Pairs the sequence number handed to SequenceResetAll with the low key off mask expected from it.
struct WholeResetCase {
    int sequence;
    uint16_t key_off; // written by the tick after the reset
};

TEST_F(SoundSequenceTest, AWholeSequenceResetPutsBackEverySlotOfItAndNoOther)
{
    // Voice 2 plays for slot 2 of the sequence, voice 5 for its last slot, voice 9 for a
    // slot of the next sequence.
    const int last = k_sequence * SOUND_SEQUENCE_SLOTS + SOUND_SEQUENCE_SLOTS - 1;
    const int other = k_owner + SOUND_SEQUENCE_SLOTS;
    // The numbers just below and just past the valid range must leave each slot as it was and
    // release no voice.
    const WholeResetCase cases[] = {
        {k_sequence, (1 << 2) | (1 << 5)},
        {-1, 0},
        {SOUND_SEQUENCES, 0},
    };
    for (const WholeResetCase &c : cases) {
        SCOPED_TRACE(c.sequence);
        // A copy, not a reference: the loop that fills the area also overwrites the slot it was
        // taken from.
        SoundSequenceSlot running = Slot();
        // These flags outlast a tick, so a slot that was not reset can be compared with them
        // unchanged afterwards.
        running.flags = 0x400 | SOUND_SEQ_EVENT;
        for (SoundSequenceSlot &s : g_sound_sequences.slots) s = running;
        for (int voice : {2, 5, 9}) ASSERT_EQ(PlayNote(voice, 0, 0, 0, 60, 0, 127, 127), voice);
        g_sound.voices[2].owner = k_owner;
        g_sound.voices[5].owner = last;
        g_sound.voices[9].owner = other;
        // Sends out the new key ons before the reset, so that the next tick shows only what the
        // reset queued.
        Tick();
        SequenceResetAll(c.sequence);
        for (int owner = 0; owner < SOUND_SEQUENCES * SOUND_SEQUENCE_SLOTS; owner++) {
            const SoundSequenceSlot &s = g_sound_sequences.slots[owner];
            // Integer division recovers the sequence from the flat owner number. For the two
            // invalid cases it matches no owner, so the whole area is expected unchanged.
            bool reset = owner / SOUND_SEQUENCE_SLOTS == c.sequence;
            EXPECT_EQ(s.flags, reset ? static_cast<uint16_t>(SOUND_SEQ_RESET) : running.flags) << owner;
            EXPECT_EQ(s.position, reset ? s.start : running.position) << owner;
            EXPECT_EQ(s.tempo, reset ? s.initial_tempo : running.tempo) << owner;
            EXPECT_EQ(s.ticks, reset ? 0u : running.ticks) << owner;
            EXPECT_EQ(s.channel_map[0], reset ? 0 : running.channel_map[0]) << owner;
            EXPECT_EQ(s.playing, 1) << owner;
        }
        Tick();
        EXPECT_EQ(TraceWritesTo(0x18C), (std::vector<uint16_t>{c.key_off}));
    }
}

TEST_F(SoundSequenceTest, ReleasingKeysOffTheOwnersVoicesOnly)
{
    // SOUND_OWNER_NOTE picks out voice 9, which PlayNote started and nobody claimed. The
    // neighbouring slot owns no voice, so its release writes an empty mask.
    const struct {
        int owner;
        uint16_t key_off;
    } cases[] = {{k_owner, (1 << 2) | (1 << 5)}, {SOUND_OWNER_NOTE, 1 << 9}, {k_owner + 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.owner);
        // The notes are started again in each case, and ticked out before the release, so nothing
        // carries over from the case before.
        for (int voice : {2, 5, 9}) ASSERT_EQ(PlayNote(voice, 0, 0, 0, 60, 0, 127, 127), voice);
        g_sound.voices[2].owner = g_sound.voices[5].owner = k_owner;
        Tick();
        SequenceReleaseVoices(c.owner);
        Tick();
        EXPECT_EQ(TraceWritesTo(0x18C), (std::vector<uint16_t>{c.key_off}));
    }
}

struct VolumeCase {
    const char *name;
    int left, right, apply;
    int16_t slot_left, slot_right;
    std::vector<uint16_t> voice2, voice5; // left and right written by the next tick
};

TEST_F(SoundSequenceTest, SettingTheVolumeClampsItAndRecomputesTheSlotsVoices)
{
    // Only voice 5 plays on channel 3, so the two voices come out at different levels from the
    // same slot volume.
    Slot().channel_volume[3] = 64;
    // Channel 64 at full bank, program and tone: 8256 before squaring.
    const VolumeCase cases[] = {
        {"full", 127, 127, 1, 127, 127, {0x3FFF, 0x3FFF}, {4160, 4160}},
        {"clamped to 1 and 127: all right", 0, 300, 1, 1, 127, {0, 0x3FFF}, {0, 4160}},
        {"half right: pan 32", 127, 64, 1, 127, 64, {0x3FFF, 4226}, {4160, 1073}},
        {"stored only", 20, 30, 0, 20, 30, {}, {}},
    };
    for (const VolumeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SequenceSetVolume(k_owner, c.left, c.right, c.apply), 0);
        EXPECT_EQ(Slot().volume_left, c.slot_left);
        EXPECT_EQ(Slot().volume_right, c.slot_right);
        Tick();
        // Voice registers lie 16 bytes apart, so 0x20 and 0x22 are voice 2's left and right, 0x50
        // and 0x52 voice 5's. The left value goes into each list first, matching the table.
        std::vector<uint16_t> voice2 = TraceWritesTo(0x20), voice5 = TraceWritesTo(0x50);
        for (uint16_t v : TraceWritesTo(0x22)) voice2.push_back(v);
        for (uint16_t v : TraceWritesTo(0x52)) voice5.push_back(v);
        EXPECT_EQ(voice2, c.voice2);
        EXPECT_EQ(voice5, c.voice5);
        EXPECT_TRUE(TraceWritesTo(0x90).empty()) << "the plain note keeps its volume";
    }
    EXPECT_EQ(SequenceSetVolume(-1, 100, 100, 1), -1);
    EXPECT_EQ(SequenceSetVolume(SOUND_SEQUENCES * SOUND_SEQUENCE_SLOTS, 100, 100, 1), -1);
}

TEST_F(SoundSequenceTest, AVoiceWhoseBankClosedKeepsItsVolume)
{
    // Closes the bank the voices were started from. The call still succeeds and stores the slot's
    // volume, but sends nothing to voices whose bank is gone.
    CloseSoundBank(0);
    EXPECT_EQ(SequenceSetVolume(k_owner, 50, 50, 1), 0);
    Tick();
    EXPECT_TRUE(TraceWritesTo(0x20).empty());
    EXPECT_EQ(Slot().volume_left, 50);
}

// One slide: the values put into the slot, the ticks at which the level should change, and where
// it ends.
struct SlideCase {
    const char *name;
    uint16_t flag;
    int16_t target, time, step;
    std::vector<int> moves_at; // ticks whose step set the level
    int16_t level;             // the slot's level after the slide
};

TEST_F(SoundSequenceTest, SlidesMoveEverySlideStepTicksFromTheQueriedLevelAndEndWithTheirTime)
{
    // The channel query reads 0, so a rising slide lands on 1 and a falling one on its target.
    const SlideCase cases[] = {
        {"up, every second tick", SOUND_SEQ_SLIDE_UP, 100, 5, 2, {2, 4}, 1},
        {"up to a target of 0: no lower than 1", SOUND_SEQ_SLIDE_UP, 0, 1, 1, {1}, 1},
        {"down", SOUND_SEQ_SLIDE_DOWN, 90, 3, 1, {1, 2, 3}, 90},
        {"the time runs out before a step is due", SOUND_SEQ_SLIDE_DOWN, 90, 2, 3, {}, 127},
        {"a step of 0 moves every tick", SOUND_SEQ_SLIDE_DOWN, 90, 2, 0, {1, 2}, 90},
    };
    for (const SlideCase &c : cases) {
        SCOPED_TRACE(c.name);
        SoundSequenceSlot &s = Slot();
        s.flags = c.flag;
        s.volume_left = s.volume_right = 127;
        s.slide_target = c.target;
        s.slide_time = c.time;
        s.slide_step = c.step;
        // A count left over from the case before would shift the ticks at which the moves fall
        // due.
        s.slide_count = 0;
        std::vector<int> moves;
        // Runs one tick past the slide, because a move in its last tick is written only by the
        // tick after. This also keeps that write out of the next case.
        for (int tick = 1; tick <= c.time + 1; tick++) {
            Tick();
            // A move flags the slot's voices, so the tick after it writes their volume.
            if (!TraceWritesTo(0x20).empty()) moves.push_back(tick - 1);
            // The flag stands until the tick that uses up the time, then clears, whether or not a
            // move fell on that tick.
            if (tick <= c.time) {
                EXPECT_EQ(s.flags & c.flag, tick < c.time ? c.flag : 0) << tick;
            }
        }
        EXPECT_EQ(moves, c.moves_at);
        EXPECT_EQ(s.volume_left, c.level);
        EXPECT_EQ(s.volume_right, c.level);
    }
}

TEST_F(SoundSequenceTest, TheLibraryResetClearsTheArea)
{
    Slot().flags = SOUND_SEQ_STOP;
    SoundSystemInit();
    EXPECT_EQ(g_sound.sequence_mask, 0u);
    // A zeroed area of the same type; comparing it as raw bytes catches leftovers in any field of
    // any slot.
    static const SoundSequenceArea cleared{};
    EXPECT_EQ(std::memcmp(&g_sound_sequences, &cleared, sizeof cleared), 0);
}

} // namespace
