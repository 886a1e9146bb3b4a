// Banks and notes: opening, placing and closing banks, and what a note writes.
#include "tests/sound/sound_fixture.h"

#include "quon/spu/spu.h"

#include <cstring>

namespace {

// Reads a little-endian halfword, the byte order of the bank header.
uint16_t Read16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

class SoundBankTest : public SoundTest {
  protected:
    // Opens the bank with its body and clears the trace, so a test sees only register writes made
    // after the upload.
    int Open()
    {
        int slot = TestBankOpen(&bank);
        TraceClear();
        return slot;
    }
};

TEST_F(SoundBankTest, OpeningIndexesToneBlocksAndPlacesSamples)
{
    int slot = OpenSoundBankHeader(bank.header, -1);
    ASSERT_EQ(slot, 0);
    // Programs with tones count up the blocks; one without takes the next number.
    EXPECT_EQ(TestBankProgram(&bank, 0)[8], 0);
    // Only programs 0 and 2 have tones. Program 1 therefore gets 1, the number program 2's block
    // then takes, and program 3 gets 2.
    EXPECT_EQ(TestBankProgram(&bank, 1)[8], 1);
    EXPECT_EQ(TestBankProgram(&bank, 2)[8], 1);
    EXPECT_EQ(TestBankProgram(&bank, 3)[8], 2);
    // Samples 1, 2, 3 of 64, 32 and 16 bytes from the first free address.
    EXPECT_EQ(Read16(TestBankProgram(&bank, 0) + 12), 0x1010 >> 3);
    // Opening stores sample addresses in the program records, two to a record and divided by 8:
    // 0x1010 becomes 0x202 and 0x1010 + 64 becomes 0x20A.
    EXPECT_EQ(Read16(TestBankProgram(&bank, 0) + 14), (0x1010 + 64) >> 3);
    EXPECT_EQ(Read16(TestBankProgram(&bank, 1) + 12), (0x1010 + 96) >> 3);
    EXPECT_EQ(TransferSoundBankBody(bank.body.data(), slot), slot);
    // 64 + 32 + 16 bytes, the three samples back to back.
    uint8_t placed[112];
    Quon_SpuRamRead(0x1010, placed, sizeof placed);
    EXPECT_EQ(std::memcmp(placed, bank.body.data(), sizeof placed), 0);
    // Closing frees the RAM for the next bank.
    CloseSoundBank(slot);
    // The allocator hands out the bank's old start address again, which it could not do while the
    // bank still held it.
    EXPECT_EQ(SoundRamAlloc(8), 0x1010);
}

// A slot of -1 asks for the first free one, while 0 to 15 name a particular slot. With all sixteen
// taken, both forms are refused, as are numbers outside that range.
TEST_F(SoundBankTest, SlotsAreTakenInOrderUntilNoneIsFree)
{
    for (int s = 0; s < 16; s++) ASSERT_EQ(OpenSoundBankHeader(bank.header, -1), s);
    EXPECT_EQ(OpenSoundBankHeader(bank.header, -1), -1);
    EXPECT_EQ(OpenSoundBankHeader(bank.header, 3), -1);
    EXPECT_EQ(OpenSoundBankHeader(bank.header, 16), -1);
    EXPECT_EQ(OpenSoundBankHeader(bank.header, -2), -1);
}

TEST_F(SoundBankTest, HeadersOutsideTheFormatOrTheBufferAreRefused)
{
    struct Case {
        const char *name;
        void (*spoil)(uint8_t *header);
    };
    const Case cases[] = {
        {"magic", [](uint8_t *h) { h[2] = 'X'; }},
        {"more tone blocks than programs", [](uint8_t *h) { h[18] = 129; }},
        {"tables past the header buffer", [](uint8_t *h) { h[18] = 4; }},
        {"sample starts past the program records",
         [](uint8_t *h) {
             h[22] = 0;
             std::memcpy(h, "qBAV", 4);
             h[22] = 128;
         }},
        {"samples that do not fit the RAM",
         [](uint8_t *h) {
             // Skips the 128 program records and the bank's two tone blocks of 512 bytes to reach
             // the sample sizes.
             uint8_t *sizes = h + SOUND_BANK_TABLES + SOUND_BANK_PROGRAM_BYTES * 128 + 512 * 2;
             // Samples 1 and 2 each become 0xFFFF units of 8 bytes, 524280 bytes, so together they
             // need about twice the 512 KB of sound RAM.
             sizes[2] = sizes[3] = 0xFF;
             sizes[4] = sizes[5] = 0xFF;
         }},
        {"no samples at all",
         [](uint8_t *h) { std::memset(h + SOUND_BANK_TABLES + SOUND_BANK_PROGRAM_BYTES * 128 + 512 * 2, 0, 8); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the header afresh each time, since both the previous case and opening itself
        // change its bytes.
        TestBankBuild(&bank);
        c.spoil(bank.header);
        EXPECT_EQ(OpenSoundBankHeader(bank.header, -1), -1);
        // The slot is free again and nothing was placed.
        TestBankBuild(&bank);
        int slot = OpenSoundBankHeader(bank.header, -1);
        // Getting slot 0 again shows that the refused header did not keep it.
        EXPECT_EQ(slot, 0);
        // A bank still waiting for its body ignores this close. The transfer below completes it,
        // so that the second close can free slot 0 for the next case.
        CloseSoundBank(slot);
        TransferSoundBankBody(bank.body.data(), slot);
        CloseSoundBank(slot);
    }
    EXPECT_EQ(OpenSoundBankHeader(nullptr, -1), -1);
}

// The first letter of the magic sets the number of program records, and the version byte sets the
// unit of the sample sizes.
TEST_F(SoundBankTest, AnOldFormatHeaderHas64ProgramsButTheVersionChoosesTheUnit)
{
    // "?BAV" version 7: 64 programs (tone table right after them), sizes in 8-byte units.
    uint8_t header[SOUND_BANK_HEADER_BYTES] = {};
    std::memcpy(header, "qBAV", 4);
    header[4] = 7;
    header[18] = 1;
    header[22] = 1;
    header[24] = 127;
    header[32] = 1; // program 0 has a tone block
    header[33] = 127;
    header[36] = 64;
    // 32 + 16 * 64 = 1056, where a header with 128 programs would still have program records.
    uint8_t *tone = header + 32 + 16 * 64;
    tone[2] = 127;
    tone[3] = 64;
    tone[4] = 60;
    tone[22] = 1;
    uint8_t *sizes = header + 32 + 16 * 64 + 512;
    sizes[2] = 4; // 32 bytes
    int slot = OpenSoundBankHeader(header, -1);
    ASSERT_GE(slot, 0);
    // The bank took exactly 4 * 8 = 32 bytes. The 8 bytes allocated here are not given back and
    // count in the sum at the end of the test.
    EXPECT_EQ(SoundRamAlloc(8), 0x1010 + 32);
    uint8_t body[32] = {0, 1};
    ASSERT_EQ(TransferSoundBankBody(body, slot), slot);
    EXPECT_EQ(PlayNote(0, slot, 0, 0, 60, 0, 127, 127), 0);
    // Program 64 is the first number past the 64 records.
    EXPECT_EQ(PlayNote(0, slot, 64, 0, 60, 0, 127, 127), -1);
    // Version 4 halves the unit.
    header[4] = 4;
    slot = OpenSoundBankHeader(header, -1);
    ASSERT_GE(slot, 0);
    // 32 bytes of the first bank, 8 from the allocation above, then 4 units of 4 bytes for this
    // bank.
    EXPECT_EQ(SoundRamAlloc(8), 0x1010 + 32 + 8 + 16);
}

// Follows one slot from header only to complete. Notes need the body in place, and the body is
// accepted just once.
TEST_F(SoundBankTest, SlotStatesGuardTransferCloseAndNotes)
{
    int slot = OpenSoundBankHeader(bank.header, -1);
    ASSERT_GE(slot, 0);
    // Header only: no note, and closing leaves it alone.
    EXPECT_EQ(PlayNote(0, slot, 0, 0, 60, 0, 127, 127), -1);
    CloseSoundBank(slot);
    // Success here proves that the close above did not free the slot.
    EXPECT_EQ(TransferSoundBankBody(bank.body.data(), slot), slot);
    EXPECT_EQ(TransferSoundBankBody(bank.body.data(), slot), -1);
    // Slot 5 was never opened, so there is no header to match a body with.
    EXPECT_EQ(TransferSoundBankBody(bank.body.data(), 5), -1);
    EXPECT_EQ(TransferSoundBankBody(bank.body.data(), -1), -1);
    EXPECT_EQ(PlayNote(0, slot, 0, 0, 60, 0, 127, 127), 0);
    EXPECT_EQ(SoundBankTransferStatus(1), 0);
    EXPECT_EQ(SoundBankTransferStatus(0), 1);
}

// One PlayNote call and the raw values its voice registers should then receive.
struct NoteCase {
    const char *name;
    int program, tone, note, fine, left, right;
    uint16_t pitch, volume_left, volume_right;
};

TEST_F(SoundBankTest, NotesSetPitchVolumeAndPan)
{
    int slot = Open();
    ASSERT_GE(slot, 0);
    // Call volume 100 gives 12900 before squaring; pan 32 keeps 32/63 of the right side.
    const NoteCase cases[] = {
        {"centre", 0, 0, 60, 0, 127, 127, 4096, 0x3FFF, 0x3FFF},
        {"an octave up", 0, 0, 72, 0, 127, 127, 8192, 0x3FFF, 0x3FFF},
        {"an octave down", 0, 0, 48, 0, 127, 127, 2048, 0x3FFF, 0x3FFF},
        {"two octaves down", 0, 0, 36, 0, 127, 127, 1024, 0x3FFF, 0x3FFF},
        {"a semitone up", 0, 0, 61, 0, 127, 127, 4339, 0x3FFF, 0x3FFF},
        {"a fine step up", 0, 0, 60, 8, 127, 127, 4110, 0x3FFF, 0x3FFF},
        {"fine past 127 carries a semitone", 0, 0, 60, 136, 127, 127, 4355, 0x3FFF, 0x3FFF},
        {"louder left: pan 32", 0, 0, 60, 0, 100, 50, 4096, 10157, 2620},
        {"louder right: pan 95", 0, 0, 60, 0, 50, 100, 4096, 2620, 10157},
        {"silent", 0, 0, 60, 0, 0, 0, 4096, 0, 0},
    };
    for (const NoteCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(PlayNote(7, slot, c.program, c.tone, c.note, c.fine, c.left, c.right), 7);
        // Cleared between the call and the tick, so the writes compared below are those sent by
        // SoundTick.
        TraceClear();
        SoundTick();
        // Each voice has 16 bytes of registers, so voice 7 starts at 0x70: volumes at 0x70 and
        // 0x72, pitch at 0x74, sample start at 0x76 and envelope at 0x78 and 0x7A.
        EXPECT_EQ(TraceWritesTo(0x74), (std::vector<uint16_t>{c.pitch}));
        EXPECT_EQ(TraceWritesTo(0x70), (std::vector<uint16_t>{c.volume_left}));
        EXPECT_EQ(TraceWritesTo(0x72), (std::vector<uint16_t>{c.volume_right}));
        EXPECT_EQ(TraceWritesTo(0x76), (std::vector<uint16_t>{0x1010 >> 3}));
        EXPECT_EQ(TraceWritesTo(0x78), (std::vector<uint16_t>{0x000F}));
        EXPECT_EQ(TraceWritesTo(0x7A), (std::vector<uint16_t>{0x1FC0}));
        // Key-on has one bit per voice. The exact one-element list also rules out a second write.
        EXPECT_EQ(TraceWritesTo(0x188), (std::vector<uint16_t>{1 << 7}));
    }
}

TEST_F(SoundBankTest, TonesChooseTheirSampleAndReverbSend)
{
    int slot = Open();
    ASSERT_GE(slot, 0);
    ASSERT_EQ(PlayNote(1, slot, 0, 1, 60, 0, 127, 127), 1);   // sample 2
    ASSERT_EQ(PlayNote(17, slot, 2, 3, 60, 0, 127, 127), 17); // program 2's block: sample 3
    ASSERT_EQ(PlayNote(4, slot, 0, 4, 60, 0, 127, 127), 4);   // reverb send
    SoundTick();
    // Voice 1 has its start address at 0x16 and voice 17 at 0x116.
    EXPECT_EQ(TraceWritesTo(0x16), (std::vector<uint16_t>{(0x1010 + 64) >> 3}));
    EXPECT_EQ(TraceWritesTo(0x116), (std::vector<uint16_t>{(0x1010 + 96) >> 3}));
    // Voices 0 to 15 are keyed on through 0x188 and 16 to 23 through 0x18A, so voice 17 shows up
    // as bit 1 of the second register.
    EXPECT_EQ(TraceWritesTo(0x188), (std::vector<uint16_t>{(1 << 1) | (1 << 4)}));
    EXPECT_EQ(TraceWritesTo(0x18A), (std::vector<uint16_t>{1 << 1}));
    // Only the tone with mode 4 sets its reverb bit, that of voice 4.
    EXPECT_EQ(TraceWritesTo(0x198), (std::vector<uint16_t>{1 << 4}));
}

// Tone 2 carries sample number 255, which selects noise instead of a stored sample. The call still
// succeeds and returns its voice.
TEST_F(SoundBankTest, ANoiseToneIsSetUpButNotKeyedOn)
{
    int slot = Open();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(PlayNote(3, slot, 0, 2, 60, 0, 127, 127), 3);
    SoundTick();
    EXPECT_EQ(TraceWritesTo(0x188), (std::vector<uint16_t>{0}));
    EXPECT_EQ(TraceWritesTo(0x38).size(), 1u); // its envelope went out
    EXPECT_TRUE(TraceWritesTo(0x34).empty());  // but no pitch
}

TEST_F(SoundBankTest, RefusedNotesChangeNothingAndLeaveTheGuardClear)
{
    int slot = Open();
    ASSERT_GE(slot, 0);
    struct Case {
        const char *name;
        int voice, slot, program, tone, note, fine, left, right;
    };
    // Each row breaks one limit and keeps the other arguments valid. Note -1 lies 61 semitones
    // below the centre note 60, one more than allowed, and tone 3 has sample number 0, meaning
    // none.
    const Case cases[] = {
        {"voice 24", 24, slot, 0, 0, 60, 0, 127, 127},
        {"negative voice", -1, slot, 0, 0, 60, 0, 127, 127},
        {"slot 16", 0, 16, 0, 0, 60, 0, 127, 127},
        {"free slot", 0, 5, 0, 0, 60, 0, 127, 127},
        {"program 128", 0, slot, 128, 0, 60, 0, 127, 127},
        {"negative program", 0, slot, -1, 0, 60, 0, 127, 127},
        {"a program past the tone blocks", 0, slot, 3, 0, 60, 0, 127, 127},
        {"tone 16", 0, slot, 0, 16, 60, 0, 127, 127},
        {"no sample", 0, slot, 0, 3, 60, 0, 127, 127},
        {"more than 60 semitones down", 0, slot, 0, 0, -1, 0, 127, 127},
        {"fine past the table", 0, slot, 0, 0, 60, 256, 127, 127},
        {"negative fine", 0, slot, 0, 0, 60, -1, 127, 127},
        {"negative volume", 0, slot, 0, 0, 60, 0, 0, -1},
    };
    // The whole saved state is compared byte for byte, so a refusal that had already altered a
    // voice would be caught.
    uint8_t before[SOUND_STATE_SIZE], after[SOUND_STATE_SIZE];
    Quon_SoundStateSave(before);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayNote(c.voice, c.slot, c.program, c.tone, c.note, c.fine, c.left, c.right), -1);
        Quon_SoundStateSave(after);
        EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    }
    // A sample number past the bank's samples.
    TestBankTone(&bank, 0, 5)[22] = 4;
    EXPECT_EQ(PlayNote(0, slot, 0, 5, 60, 0, 127, 127), -1);
    // A good note and its release must still work after all the refusals.
    EXPECT_EQ(PlayNote(0, slot, 0, 0, 60, 0, 127, 127), 0);
    EXPECT_EQ(ReleaseVoice(0), 0);
}

TEST_F(SoundBankTest, ANoteIsHeardFromTheNextTick)
{
    int slot = Open();
    ASSERT_GE(slot, 0);
    int16_t out[2 * 256];
    Quon_SpuMix(out, 256); // let any earlier voice end
    ASSERT_EQ(PlayNote(0, slot, 0, 0, 60, 0, 127, 127), 0);
    // Overwrites only the first 64 frames. The loop below walks the whole buffer, so it also
    // requires silence in the last 192 frames of the earlier mix.
    Quon_SpuMix(out, 64);
    for (int16_t s : out) ASSERT_EQ(s, 0) << "before the tick";
    SoundTick();
    Quon_SpuMix(out, 256);
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs((int)s));
    // The sample is a full-scale square wave at full volume, so its peak lies far above this
    // threshold.
    EXPECT_GT(peak, 1000);
}

} // namespace
