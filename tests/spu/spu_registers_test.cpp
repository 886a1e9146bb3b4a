/*
 * Checks what register writes do at once, before any frame is mixed: storing a value, moving an
 * address, filling sound RAM, or preparing voices for the mixer. Tests look at the register file,
 * the RAM and the voice fields directly, because a register can read back differently from what is
 * stored. Key-on and key-off tests set the sample counter first, since its parity decides the
 * delays.
 */
#include "spu_fixture.h"

#include <cstring>
#include <memory>

using Registers = SpuTest;

TEST_F(Registers, PlainRegistersReadBackWhatWasWritten)
{
    const uint32_t offsets[] = {0x000, 0x002, 0x17E, 0x180, 0x184, 0x190, 0x19C,
                                0x1A4, 0x1AC, 0x1B4, 0x1BE, 0x1C0, 0x1FE};
    for (uint32_t off : offsets) {
        Quon_SpuWrite(off, 0xA5C3);
        EXPECT_EQ(Quon_SpuRead(off), 0xA5C3) << std::hex << off;
    }
}

TEST_F(Registers, StatusIgnoresWritesAndMirrorsControlAndCaptureBit)
{
    Quon_SpuWrite(REG_CONTROL, 0xC0FF);
    Quon_SpuWrite(REG_STATUS, 0xFFFF);
    EXPECT_EQ(SpuReg(REG_STATUS), 0);
    // The low six bits come from the control word, 0xC0FF & 0x3F, although the stored status word
    // is still 0.
    EXPECT_EQ(Quon_SpuRead(REG_STATUS), 0x3F);
    SpuSetReg(REG_STATUS, 0xFFFF); // only bit 11 of the stored word shows
    EXPECT_EQ(Quon_SpuRead(REG_STATUS), 0x83F);
}

TEST_F(Registers, BadOffsetsWarnAndChangeNothing)
{
    struct Case {
        uint32_t offset;
        const char *line;
    };
    // An offset is bad when it is odd or lies at 0x200 or above; the cases cover each reason alone
    // and both together.
    const Case cases[] = {{0x201, "Quon_SpuWrite: bad offset 0x201"},
                          {0x1FF, "Quon_SpuWrite: bad offset 0x1FF"},
                          {0x200, "Quon_SpuWrite: bad offset 0x200"},
                          {0x80000000u, "Quon_SpuWrite: bad offset 0x80000000"}};
    for (const Case &c : cases) {
        // The lambda below has no captures, so it can use this variable only because it is static.
        static uint32_t offset;
        offset = c.offset;
        std::string log = CaptureLog([] { Quon_SpuWrite(offset, 0x1234); });
        EXPECT_NE(log.find("[W]["), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("[Quon_SpuWrite] ") + c.line), std::string::npos) << log;
        for (auto &r : g_spu.regs) ASSERT_EQ(r.load(), 0);
    }
    std::string log = CaptureLog([] { EXPECT_EQ(Quon_SpuRead(0x1FF), 0); });
    EXPECT_NE(log.find("[Quon_SpuRead] Quon_SpuRead: bad offset 0x1FF"), std::string::npos) << log;
}

TEST_F(Registers, TransferAddressAndFifo)
{
    // Addresses are written in units of 8 bytes: 0x0202 * 8 is 0x1010. FIFO words go in low byte
    // first and advance the address, not the register that set it.
    Quon_SpuWrite(REG_TRANSFER_ADDRESS, 0x0202);
    EXPECT_EQ(Quon_SpuGetTransferAddress(), 0x1010u);
    EXPECT_EQ(Quon_SpuRead(REG_TRANSFER_ADDRESS), 0x0202);
    Quon_SpuWrite(REG_TRANSFER_FIFO, 0xBEEF);
    EXPECT_EQ(g_spu.ram[0x1010], 0xEF);
    EXPECT_EQ(g_spu.ram[0x1011], 0xBE);
    EXPECT_EQ(Quon_SpuGetTransferAddress(), 0x1012u);

    Quon_SpuSetTransferAddress(0x7FFFE);
    Quon_SpuWrite(REG_TRANSFER_FIFO, 0x1122);
    EXPECT_EQ(g_spu.ram[0x7FFFE], 0x22);
    EXPECT_EQ(g_spu.ram[0x7FFFF], 0x11);
    EXPECT_EQ(Quon_SpuGetTransferAddress(), 0u);
    EXPECT_EQ(Quon_SpuFifoWrite(0x3344), 2u);
    EXPECT_EQ(g_spu.ram[0], 0x44);
    EXPECT_EQ(Quon_SpuRead(REG_TRANSFER_FIFO), 0x1122); // the direct helper stores no register
}

TEST_F(Registers, ReverbStartSetsCurrentAddress)
{
    Quon_SpuWrite(REG_REVERB_START, 0xF000);
    EXPECT_EQ(g_spu.reverb_address, 0x78000u);
}

TEST_F(Registers, RamCopiesWrapAtTheEnd)
{
    uint8_t src[32];
    for (int i = 0; i < 32; i++) src[i] = (uint8_t)(i + 1);
    // 0xFFFF0 modulo 0x80000 is 0x7FFF0, so 16 bytes fit before the end and the other 16 land at
    // address 0. The source values start at 1, so a byte left at zero would be noticed.
    Quon_SpuRamWrite(0xFFFF0, src, 32); // address is taken modulo RAM size
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(g_spu.ram[0x7FFF0 + i], i + 1);
        EXPECT_EQ(g_spu.ram[i], i + 17);
    }
    uint8_t back[32] = {};
    Quon_SpuRamRead(0x7FFF0, back, 32);
    EXPECT_EQ(std::memcmp(back, src, 32), 0);
}

TEST_F(Registers, OddLengthTransferReadsOnlyItsSource)
{
    // Exactly-sized heap buffer: a read past it trips AddressSanitizer.
    std::unique_ptr<uint8_t[]> src(new uint8_t[7]);
    for (int i = 0; i < 7; i++) src[i] = (uint8_t)(0xA0 + i);
    Quon_SpuSetTransferAddress(0x7FFFC);
    // Four bytes reach the end of RAM and three wrap to 0-2, leaving an odd address of 3. Byte 3
    // must stay zero: the length is not rounded up to a whole word.
    Quon_SpuTransferWrite(src.get(), 7);
    EXPECT_EQ(Quon_SpuGetTransferAddress(), 3u);
    EXPECT_EQ(g_spu.ram[0x7FFFC], 0xA0);
    EXPECT_EQ(g_spu.ram[0x7FFFF], 0xA3);
    EXPECT_EQ(g_spu.ram[2], 0xA6);
    EXPECT_EQ(g_spu.ram[3], 0x00);
    Quon_SpuRamWrite(0x2000, src.get(), 7);
    EXPECT_EQ(g_spu.ram[0x2006], 0xA6);
    EXPECT_EQ(g_spu.ram[0x2007], 0x00);
}

TEST_F(Registers, KeyOnHighRegisterUsesLowByteOnly)
{
    // The 24 voices take 16 bits from the low register and 8 from this one, so its bit 0 is voice
    // 16 and the upper byte selects nothing.
    Quon_SpuWrite(REG_KEY_ON_HI, 0xFF00);
    for (const SpuVoice &v : g_spu.voices) EXPECT_EQ(v.active, 0);
    Quon_SpuWrite(REG_KEY_ON_HI, 0x0001);
    for (int i = 0; i < SPU_VOICES; i++) EXPECT_EQ(g_spu.voices[i].active, i == 16) << i;
}

TEST_F(Registers, KeyOnDelaysFollowTheSampleCounter)
{
    PutBlock(0x1000, Block(0, 0, 0, Nibbles(1)));
    struct Case {
        uint32_t counter;
        int start_delay, hold;
    };
    // An even counter gives a start delay of 3 and a hold of 5, an odd one adds a frame to both.
    // These are the waits that the mixer tests see as frames at level 0.
    for (Case c : {Case{100, 3, 5}, Case{101, 4, 6}}) {
        g_spu.sample_counter = c.counter;
        SetupVoice(5, 0x1000, 0x1000, 0x1234, 0x5678);
        SpuSetReg(16 * 5 + 0xC, 0x7777);
        KeyOn(5);
        const SpuVoice &v = g_spu.voices[5];
        EXPECT_EQ(v.start_delay, c.start_delay);
        EXPECT_EQ(v.env_hold, c.hold);
        EXPECT_EQ(v.env_counter, c.counter + 41);
        EXPECT_EQ(v.active, 1);
        EXPECT_EQ(v.env_phase, ENV_ATTACK);
        EXPECT_EQ(v.adsr1, 0x1234);
        EXPECT_EQ(v.adsr2, 0x5678);
        EXPECT_EQ(Quon_SpuRead(16 * 5 + 0xC), 0);
        EXPECT_EQ(v.next_sample, 4); // four samples already in the ring
        EXPECT_EQ(v.ring_pos, 0);
        // The first block is decoded during key-on itself, so the address already points 16 bytes
        // further on.
        EXPECT_EQ(v.block_address, 0x1010u);
    }
}

TEST_F(Registers, KeyOffDelayDependsOnCounterParity)
{
    g_spu.sample_counter = 6;
    Quon_SpuWrite(REG_KEY_OFF_LO, 0x8001);
    g_spu.sample_counter = 7;
    // Bit 7 here is voice 23, which gets two frames because the counter is odd; voices 0 and 15
    // got one at counter 6.
    Quon_SpuWrite(REG_KEY_OFF_HI, 0xFF80);
    EXPECT_EQ(g_spu.voices[0].keyoff_delay, 1);
    EXPECT_EQ(g_spu.voices[15].keyoff_delay, 1);
    EXPECT_EQ(g_spu.voices[23].keyoff_delay, 2);
    EXPECT_EQ(g_spu.voices[16].keyoff_delay, 0);
    EXPECT_EQ(g_spu.voices[0].released, 0); // the release waits for the mixer
}

TEST_F(Registers, ResetKeepsOrClearsRam)
{
    g_spu.ram[0x4000] = 9;
    SpuSetReg(REG_STATUS, 0x800);
    SpuSetReg(0x1C, 0x1234);
    SpuSetReg(0x10, 0x4321);
    g_spu.voices[3].active = 1;
    // A non-zero argument keeps the RAM. Either way voices stop, and the status word and voice
    // level at 0x1C are cleared, while the voice volume at 0x10 survives.
    Quon_SpuReset(1);
    EXPECT_EQ(g_spu.ram[0x4000], 9);
    EXPECT_EQ(SpuReg(REG_STATUS), 0);
    EXPECT_EQ(SpuReg(0x1C), 0);
    EXPECT_EQ(SpuReg(0x10), 0x4321);
    EXPECT_EQ(g_spu.voices[3].active, 0);
    Quon_SpuReset(0);
    EXPECT_EQ(g_spu.ram[0x4000], 0);
}
