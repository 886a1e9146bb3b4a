/*
 * Saves the processor into a byte block, loads it back, and checks the layout, the replayed output
 * and the handling of bad values. The block comes in two sizes: both hold the registers, voices,
 * reverb rings and the first 0x1000 bytes of RAM, and the larger one appends the rest of RAM.
 * Offsets are written out as numbers, so moving a field in the format breaks these tests.
 */
#include "spu_fixture.h"

#include <cstring>

using State = SpuTest;

static std::vector<uint8_t> Save(int with_ram)
{
    // Filling with 0xEE first shows whether the padding checked as zero later is really written by
    // the save.
    std::vector<uint8_t> b(Quon_SpuStateSize(with_ram), 0xEE);
    Quon_SpuStateSave(b.data(), with_ram);
    return b;
}

template <typename T>
static T At(const std::vector<uint8_t> &b, size_t offset)
{
    T v;
    // Copying avoids reading through a misaligned pointer. Nothing checks the range, so offset
    // plus the size of T must stay inside the block.
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

// A voice playing a looping two-block sample with reverb on, a few frames in.
static void Playing()
{
    std::array<int, 28> n;
    for (int i = 0; i < 28; i++) n[i] = (i * 7) & 15;
    SpuTest::PutBlock(0x2000, SpuTest::Block(6, 2, BLOCK_LOOP_START, n));
    SpuTest::PutBlock(0x2010, SpuTest::Block(5, 1, BLOCK_END | BLOCK_REPEAT, n));
    Quon_SpuWrite(REG_CONTROL, 0xC080);
    Quon_SpuWrite(REG_MAIN_VOL_L, 0x3FFF);
    Quon_SpuWrite(REG_MAIN_VOL_R, 0x3FFF);
    Quon_SpuWrite(REG_REVERB_VOL_L, 0x3000);
    Quon_SpuWrite(REG_REVERB_VOL_R, 0x3000);
    Quon_SpuWrite(REG_REVERB_START, 0xE000);
    for (uint32_t off = 0x1C0; off < 0x200; off += 2) Quon_SpuWrite(off, (uint16_t)(0x0100 + off));
    Quon_SpuWrite(REG_REVERB_SEND_LO, 0x0004);
    SpuTest::SetupVoice(2, 0x2000, 0x2000, 0x000F, 0x0000);
    Quon_SpuWrite(0x20, 0x3000);
    Quon_SpuWrite(0x22, 0x2000);
    // 0x1000 is one sample a frame, so this pitch is about 1.33 and leaves a fraction in the
    // phase. Together with 301 frames, an odd count, the save happens midway through a block and
    // between the two reverb sides.
    Quon_SpuWrite(0x24, 0x1555);
    SpuTest::KeyOn(2);
    SpuTest::Mix(301);
}

TEST_F(State, SizesWithAndWithoutRam)
{
    EXPECT_EQ(Quon_SpuStateSize(0), 7888u);
    // The difference is 520192 bytes, which is the 0x80000 of RAM less the 0x1000 that both sizes
    // contain.
    EXPECT_EQ(Quon_SpuStateSize(1), 528080u);
}

TEST_F(State, FieldsSitAtTheirOffsets)
{
    Playing();
    Quon_SpuSetTransferAddress(0x12346);
    Quon_SpuAuxWrite(9, 0xCAFE);
    g_spu.ram[0x0FFF] = 0x5A;
    g_spu.ram[0x1000] = 0xA5;
    std::vector<uint8_t> b = Save(1);
    const SpuVoice &v = g_spu.voices[2];
    // Voice records are 108 bytes each from 0x298, so 24 of them end at 0xCB8, where the low RAM
    // begins. That runs to 0x1CB8, the registers fill 0x1CBA to 0x1EBA, and the upper RAM starts
    // at 0x1ED0.
    const size_t voice = 0x298 + 2 * 108;
    EXPECT_EQ(At<uint32_t>(b, 0x0000), 0x12346u);
    EXPECT_EQ(At<uint16_t>(b, 0x0004), g_spu.capture_index);
    EXPECT_EQ(At<uint16_t>(b, 0x0006), 0);
    EXPECT_EQ(At<uint32_t>(b, 0x0008), 301u);
    EXPECT_EQ(At<uint32_t>(b, 0x000C), g_spu.reverb_address);
    EXPECT_EQ(At<int32_t>(b, 0x0010 + 8 * 63 + 4), g_spu.reverb_in[63][1]);
    EXPECT_EQ(At<int16_t>(b, 0x0250 + 2 * 31), g_spu.reverb_out[1][31]);
    EXPECT_EQ(At<uint32_t>(b, 0x0294), g_spu.reverb_out_count[1]);
    EXPECT_EQ(At<uint32_t>(b, voice + 0), v.block_address);
    EXPECT_EQ(At<int16_t>(b, voice + 10), v.history[1]);
    EXPECT_EQ(At<int16_t>(b, voice + 12 + 2 * 27), v.decoded[27]);
    EXPECT_EQ(b[voice + 68], v.block_flags);
    EXPECT_EQ(At<uint32_t>(b, voice + 72), v.phase);
    EXPECT_EQ(At<int16_t>(b, voice + 76 + 6), v.ring[3]);
    EXPECT_EQ(b[voice + 85], 1);
    EXPECT_EQ(At<int32_t>(b, voice + 88), v.env_level);
    EXPECT_EQ(At<uint32_t>(b, voice + 92), v.env_counter);
    EXPECT_EQ(At<int32_t>(b, voice + 96), ENV_SUSTAIN);
    EXPECT_EQ(At<uint16_t>(b, voice + 104), 0x000F);
    EXPECT_EQ(b[0x0CB8 + 0xFFF], 0x5A);
    EXPECT_EQ(b[0x1CB8], 1);
    EXPECT_EQ(b[0x1CB9], 0);
    EXPECT_EQ(At<uint16_t>(b, 0x1CBA + 0x24), 0x1555);
    EXPECT_EQ(At<uint16_t>(b, 0x1CBA + 0x1AA), 0xC080);
    EXPECT_EQ(At<uint16_t>(b, 0x1EBA + 18), 0xCAFE);
    EXPECT_EQ(At<uint16_t>(b, 0x1ECE), 0);
    EXPECT_EQ(b[0x1ED0], 0xA5);
    EXPECT_EQ(b[0x1ED0 + 0x7EFFF], g_spu.ram[0x7FFFF]);
}

TEST_F(State, RoundTripWithRamReplaysTheSameOutput)
{
    Playing();
    std::vector<uint8_t> b = Save(1);
    std::vector<int16_t> first = Mix(2000);
    // Clearing RAM as well means that the sample data, not just the voice state, has to come back
    // from the block.
    Quon_SpuReset(0);
    Quon_SpuStateLoad(b.data(), 1);
    EXPECT_EQ(Save(1), b);
    EXPECT_EQ(Mix(2000), first);
}

TEST_F(State, WithoutRamKeepsUpperRamAndRestoresTheCaptureArea)
{
    Playing();
    std::vector<uint8_t> b = Save(0);
    std::vector<int16_t> first = Mix(500);
    g_spu.ram[0x1000] ^= 0xFF;
    g_spu.ram[0x7FFFF] ^= 0xFF;
    static uint8_t upper[SPU_RAM_SIZE];
    std::memcpy(upper, g_spu.ram, SPU_RAM_SIZE);
    // The flipped bytes must survive, since this block holds no RAM from 0x1000 up, while the
    // capture area goes back to its saved contents.
    Quon_SpuStateLoad(b.data(), 0);
    EXPECT_EQ(std::memcmp(g_spu.ram + 0x1000, upper + 0x1000, SPU_RAM_SIZE - 0x1000), 0);
    EXPECT_EQ(std::memcmp(g_spu.ram, b.data() + 0x0CB8, 0x1000), 0);
    EXPECT_EQ(g_spu.sample_counter, 301u);
}

TEST_F(State, OutOfRangeIndicesAreClampedOnLoad)
{
    Playing();
    std::vector<uint8_t> b = Save(0);
    const size_t voice = 0x298 + 5 * 108;
    std::memset(b.data() + 0x0000, 0xFF, 4);     // transfer address
    std::memset(b.data() + 0x0004, 0xFF, 2);     // capture index
    std::memset(b.data() + 0x000C, 0xFF, 4);     // reverb address
    std::memset(b.data() + 0x0010, 0x7F, 8);     // reverb input beyond 16 bits
    b[voice + 69] = 200;                         // next sample index
    b[voice + 84] = 77;                          // ring position
    b[voice + 85] = 9;                           // active
    std::memset(b.data() + voice + 88, 0x7F, 4); // envelope level
    std::memset(b.data() + voice + 96, 0x7F, 4); // envelope phase
    std::memset(b.data() + voice + 0, 0xFF, 8);  // block and repeat address
    Quon_SpuStateLoad(b.data(), 0);
    const SpuVoice &v = g_spu.voices[5];
    EXPECT_EQ(Quon_SpuGetTransferAddress(), 0x7FFFFu);
    EXPECT_EQ(g_spu.capture_index, 0x3FE);
    EXPECT_EQ(g_spu.reverb_address, 0x7FFFFu);
    EXPECT_EQ(g_spu.reverb_in[0][0], 32767);
    // 28 is a legal value: it stands one past the last sample of a block.
    EXPECT_EQ(v.next_sample, 28);
    // The ring position wraps instead of stopping at its maximum: 77 & 3 is 1, where a clamp would
    // give 3.
    EXPECT_EQ(v.ring_pos, 1);
    EXPECT_EQ(v.active, 1);
    EXPECT_EQ(v.env_level, 0x7FFF);
    EXPECT_EQ(v.env_phase, ENV_OFF);
    EXPECT_EQ(v.block_address, 0x7FFFFu);
    // This is the pitch of voice 5, nearly four samples a frame. Its block address is the last
    // byte of RAM, so a 16-byte block read from there has to wrap.
    Quon_SpuWrite(0x54, 0x3FFF);
    Mix(3000); // must stay inside sound RAM and its rings (the sanitizer build checks)
}
