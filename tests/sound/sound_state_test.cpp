// The "snd" block: a round trip, and loads refused for what is not this program's own.
#include "tests/sound/sound_fixture.h"

#include "quon/kernel/kernel.h"

#include <cstring>
#include <functional>

namespace {

using Block = std::vector<uint8_t>;

// Asks the library for the size first, so the buffer always fits what the save writes.
Block Save(void)
{
    Block b(Quon_SoundStateSize());
    Quon_SoundStateSave(b.data());
    return b;
}

// Copies bytes in the machine's own order, since a byte vector gives no promise that the offset is
// aligned for a 64-bit access.
void Put64(Block &b, size_t offset, uint64_t v)
{
    std::memcpy(&b[offset], &v, 8);
}

uint64_t Get64(const Block &b, size_t offset)
{
    uint64_t v;
    std::memcpy(&v, &b[offset], 8);
    return v;
}

// Starts each test with an open bank and a queued note, so the saved block holds real pointers and
// a voice in use instead of mostly zeros. The tests patch that block at fixed byte offsets, so a
// change of its layout means changing them as well.
class SoundStateTest : public SoundTest {
  protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        slot = TestBankOpen(&bank);
        ASSERT_EQ(slot, 0);
        ASSERT_EQ(PlayNote(6, slot, 0, 0, 62, 0, 90, 120), 6);
        TraceClear();
    }
    int slot = -1;
};

TEST_F(SoundStateTest, SizeIs2416)
{
    EXPECT_EQ(Quon_SoundStateSize(), 2416u);
    EXPECT_EQ(Save().size(), 2416u);
}

TEST_F(SoundStateTest, ALoadedBlockTicksAsTheSavedLibraryWould)
{
    Block saved = Save();
    // Pointers are saved as raw addresses, so a block only fits a program whose bank and functions
    // lie at the same places.
    EXPECT_EQ(Get64(saved, 0x720), (uint64_t)(uintptr_t)bank.header);
    EXPECT_EQ(Get64(saved, 0x948), (uint64_t)(uintptr_t)SoundTick);
    SoundTick();
    std::vector<RegisterWrite> first = g_trace.writes;
    // Changes the state after the save, so the load has something to undo; the comparison below
    // confirms that the block really differs.
    PlayNote(1, slot, 0, 1, 70, 0, 127, 127);
    ReleaseVoice(2);
    ASSERT_NE(Save(), saved);
    ASSERT_EQ(Quon_SoundStateLoad(saved.data()), 0);
    EXPECT_EQ(Save(), saved);
    TraceClear();
    SoundTick();
    EXPECT_EQ(g_trace.writes, first);
}

TEST_F(SoundStateTest, AFreshLibraryWithNullPointersLoads)
{
    Block saved = Save();
    // Three tables of 16 pointers each, at 0x720, 0x7A0 and 0x820.
    for (size_t offset = 0x720; offset < 0x8A0; offset += 8) Put64(saved, offset, 0);
    for (size_t offset = 0x920; offset < 0x938; offset += 8) Put64(saved, offset, 0);
    // The 16 slot states and the open count must be cleared along with the headers, since an open
    // slot without a header is refused.
    std::memset(&saved[0x6E8], 0, 16);
    saved[0x6FA] = saved[0x6FB] = 0;
    Put64(saved, 0x948, 0);
    Put64(saved, 0x950, 0);
    EXPECT_EQ(Quon_SoundStateLoad(saved.data()), 0);
}

TEST_F(SoundStateTest, ForeignPointersAndBadCountsAreRefusedWithNothingChanged)
{
    static uint8_t other_buffer[SOUND_BANK_HEADER_BYTES];
    const uint64_t header = (uint64_t)(uintptr_t)bank.header;
    // Each case spoils one thing in an otherwise good block. Counts are set just past their limit,
    // such as 25 voices where there are 24, or poll index 16 in a ring of 0 to 15.
    const struct {
        const char *name;
        std::function<void(Block &)> spoil;
    } cases[] = {
        {"tick function", [](Block &b) { Put64(b, 0x948, (uint64_t)(uintptr_t)SoundTickHalfRateHandler); }},
        {"saved handler", [](Block &b) { Put64(b, 0x950, (uint64_t)(uintptr_t)SoundTick); }},
        {"bank header", [](Block &b) { Put64(b, 0x720 + 8, (uint64_t)(uintptr_t)other_buffer); }},
        {"program table", [header](Block &b) { Put64(b, 0x7A0, header + 40); }},
        {"tone table", [header](Block &b) { Put64(b, 0x820, header + 32 + 16 * 64); }},
        {"table without header", [header](Block &b) { Put64(b, 0x7A0 + 8, header + 32); }},
        {"note header", [](Block &b) { Put64(b, 0x920, 0x1000); }},
        {"spare pointer", [](Block &b) { Put64(b, 0x938, 1); }},
        {"open slot without header",
         [](Block &b) {
             b[0x6E8 + 1] = 1;
             // Raised to 2 to agree with the two slots now marked open, so the refusal comes from
             // the missing header and not from a wrong count.
             b[0x6FA] = 2;
         }},
        {"slot state", [](Block &b) { b[0x6E8] = 3; }},
        {"open count", [](Block &b) { b[0x6FA] = 2; }},
        {"bank past the RAM", [](Block &b) { b[0x8A0 + 2] = 0x08; }},
        {"voice count", [](Block &b) { b[0x6F8] = 25; }},
        {"poll index", [](Block &b) { b[0x684] = 16; }},
        {"busy guard", [](Block &b) { b[0x960] = 2; }},
        {"interrupt line", [](Block &b) { b[0x940 + 26] = 5; }},
        {"voice state", [](Block &b) { b[0x1A4 + 52 * 3 + 27] = 3; }},
        {"sequence past the area", [](Block &b) { b[0x964] = 1 << SOUND_SEQUENCES; }},
    };
    Block good = Save();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Block bad = good;
        c.spoil(bad);
        EXPECT_EQ(Quon_SoundStateLoad(bad.data()), -1);
        // A refused load must not leave a half-copied state, and each following case relies on the
        // good one still being in place.
        EXPECT_EQ(Save(), good);
    }
}

} // namespace
