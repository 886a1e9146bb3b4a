// The "music" block: a round trip that runs on identically, and what a load refuses or masks.
#include "tests/music/music_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using Block = std::vector<uint8_t>;

// Counts in RAM and keeps a DSP voice moving, so the state changes every blank.
std::vector<uint8_t> Busy(void)
{
    Z80Asm a;
    a.di();
    a.ld(SP, (uint16_t)0xFFF0);
    a.ld(HL, (uint16_t)0xF000);
    a.label("loop");
    a.inc(AT_HL);
    // The chip's status byte is written to the bank register at 0xD003, so the saved bank depends
    // on the chip too.
    a.ld_a_mem(0xD007);
    a.ld_mem_a(0xD003);
    a.jr("loop");
    return a.assemble();
}

Block Save(void)
{
    Block b(PortMusicStateSize());
    PortMusicStateSave(b.data());
    return b;
}

// Copies bytes because a field may lie at an unaligned offset. Callers name T, as it decides how
// many bytes are overwritten.
template <typename T>
void Put(Block &b, size_t at, T v)
{
    std::memcpy(&b[at], &v, sizeof v);
}

TEST_F(MusicTest, TheBlockIs10744BytesAndRunsOnAsSaved)
{
    MusicStart(Busy());
    for (int frame = 0; frame < 3; frame++) PortMusicFrame();
    Block saved = Save();
    ASSERT_EQ(saved.size(), 10744u);
    PortMusicFrame();
    Block after_one = Save();
    int16_t samples_after_one[16];
    std::memcpy(samples_after_one, g_music.samples, sizeof samples_after_one);
    ASSERT_NE(after_one, saved);
    // Moves the board one blank past the state to be compared, so the load has to bring back all
    // that changed.
    PortMusicFrame();
    ASSERT_EQ(PortMusicStateLoad(saved.data()), 0);
    EXPECT_EQ(Save(), saved);
    PortMusicFrame();
    // The blank replayed from the loaded state must give the same block as the first time, and the
    // same first 16 sample values.
    EXPECT_EQ(Save(), after_one);
    EXPECT_EQ(std::memcmp(samples_after_one, g_music.samples, sizeof samples_after_one), 0);
}

TEST_F(MusicTest, TheBlockHoldsNoAddressOfThisProcess)
{
    MusicStart(Busy());
    PortMusicFrame();
    Block first = Save();
    MusicStart(Busy()); // new ROM buffers, elsewhere in memory
    PortMusicFrame();
    EXPECT_EQ(Save(), first);
    // The eight bytes at 4200 must be zero in the block and not hold a pointer, which would differ
    // from run to run.
    uint64_t reference;
    std::memcpy(&reference, &first[4200], 8);
    EXPECT_EQ(reference, 0u);
}

TEST_F(MusicTest, ALoadMasksTheBankAndRefusesClocksItCannotRunFrom)
{
    MusicStart(Busy());
    PortMusicFrame();
    Block good = Save();
    Block masked = good;
    // Only the low four bits of the bank are kept: 0x1F loads as 0x0F, and the load still
    // succeeds.
    Put<uint32_t>(masked, 4096, 0x1F);
    ASSERT_EQ(PortMusicStateLoad(masked.data()), 0);
    EXPECT_EQ(g_music.bank, 0x0Fu);
    PortMusicStateLoad(good.data());
    // Each case breaks one field of a good block, mostly at the first value out of range: a
    // counter of 32000 is already a full timer period. NAN compares false with everything, so a
    // plain test for too low or too high would let it through.
    const struct {
        const char *name;
        size_t at;
        int kind; // 0 double, 1 i32, 2 i64
        // A double holds all of these numbers exactly, and kind picks the type and width they are
        // written with.
        double value;
    } cases[] = {
        {"fraction 1", 4184, 0, 1.0},
        {"negative fraction", 4184, 0, -0.25},
        {"fraction no number", 4184, 0, NAN},
        {"fraction infinite", 4184, 0, INFINITY},
        {"counter 32000", 4172, 1, 32000},
        {"negative counter", 4172, 1, -1},
        {"sample clock a period", 4176, 2, 19968000000.0},
        {"negative sample clock", 4176, 2, -5},
        {"NMI 2", 4196, 1, 2},
        {"INT -1", 4168, 1, -1},
    };
    for (const auto &c : cases) {
        Block bad = good;
        if (c.kind == 0) Put<double>(bad, c.at, c.value);
        if (c.kind == 1) Put<int32_t>(bad, c.at, (int32_t)c.value);
        if (c.kind == 2) Put<int64_t>(bad, c.at, (int64_t)c.value);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortMusicStateLoad(bad.data()), -1) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[music] state not loaded"), std::string::npos);
        // A refused load must leave the board as it was, not half loaded, which also lets the next
        // case start from the same state.
        EXPECT_EQ(Save(), good) << c.name;
    }
}

TEST_F(MusicTest, TheChipsRecordsGoThroughTheirOwnChecks)
{
    MusicStart(Busy());
    PortMusicFrame();
    Block b = Save();
    // The echo position far past its line, and a step no instruction reaches.
    Put<int16_t>(b, 4200 + 2466, 30000);
    Put<uint16_t>(b, 4104, 0xFFFF);
    testing::internal::CaptureStderr();
    // Unlike the clocks above, bad values in the chip's record don't refuse the load: it returns 0
    // and the echo position comes back within its line.
    ASSERT_EQ(PortMusicStateLoad(b.data()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_LT(g_music.chip.echo_position, DSP_ECHO_LINE);
    // Running on shows that the board still works after the step value of 0xFFFF was loaded.
    for (int frame = 0; frame < 2; frame++) PortMusicFrame();
    EXPECT_GT(g_music.ram[0], 0);
}

TEST_F(MusicTest, ALoadWhileStoppedChangesNothing)
{
    MusicStart(Busy());
    PortMusicFrame();
    Block before = Save();
    Block other = before;
    // One byte is flipped so that a load that did go through would show up in the last comparison.
    other[0] ^= 0xFF;
    g_music.running = 0;
    // A stopped board answers 0, as for success, although nothing is loaded.
    EXPECT_EQ(PortMusicStateLoad(other.data()), 0);
    g_music.running = 1;
    EXPECT_EQ(Save(), before);
}

} // namespace
