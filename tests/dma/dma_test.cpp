// DMA channels 0 and 1 driving the motion decoder, their registers and completions.
#include "quon/dma/dma.h"
#include "quon/kernel/kernel.h"
#include "tests/dma/decoder_fixture.h"

#include <string>

// Completions in the order they happen, one character per channel: "01" means channel 0 finished
// before channel 1.
static std::string g_done;
template <char C>
static void done(void)
{
    g_done += C;
}

// Channel 0 reads memory and channel 1 writes it, so only the first carries the from-memory bit.
constexpr uint32_t IN_READY = DMA_START | DMA_BLOCK_MODE | DMA_FROM_MEMORY;
constexpr uint32_t OUT_READY = DMA_START | DMA_BLOCK_MODE;

class Dma : public DecoderTest {
  protected:
    void SetUp() override
    {
        DecoderTest::SetUp();
        Quon_DmaSetControl(DMA_CONTROL_ENABLE_0 | DMA_CONTROL_ENABLE_1);
        // Clearing both channels' control stops any transfer left started by an earlier test,
        // before the callbacks that would log it are installed.
        Program(0, nullptr, 0, 0, 0);
        Program(1, nullptr, 0, 0, 0);
        SetDmaChannelCallback(0, done<'0'>);
        SetDmaChannelCallback(1, done<'1'>);
        g_done.clear();
    }
    void TearDown() override
    {
        SetDmaChannelCallback(0, nullptr);
        SetDmaChannelCallback(1, nullptr);
    }
    // The control word goes last because writing it starts the transfer, which needs address and
    // size in place. Four blocks of 4 words pack as 0x00040004, 16 words in all.
    static void Program(uint32_t channel, const void *address, uint32_t blocks, uint32_t words, uint32_t control)
    {
        Quon_DmaWrite(channel, DMA_ADDRESS, reinterpret_cast<uintptr_t>(address));
        Quon_DmaWrite(channel, DMA_BLOCK, blocks << 16 | words);
        Quon_DmaWrite(channel, DMA_CHANNEL_CONTROL, control);
    }
};

TEST_F(Dma, ChannelZeroFeedsTheDecoderAndChannelOneReadsItsPixels)
{
    std::vector<uint32_t> in = WordsOf(DcBlock(200));
    // The block packs into one word, hence the count of 1. The command goes through the decoder's
    // register, so the transfer begins at in[1].
    in.insert(in.begin(), DECODE | DEPTH8 | SIGNED | 1);
    MotionDecoderWriteRegister(DECODER_COMMAND, in[0]);
    Program(0, &in[1], 1, 1, IN_READY);
    // The transfer finishes inside the control write, so there is nothing to wait for.
    EXPECT_EQ(g_done, "0");
    EXPECT_EQ(Quon_DmaRead(0, DMA_ADDRESS), reinterpret_cast<uintptr_t>(&in[2])) << "moved past the words";
    EXPECT_EQ(Quon_DmaRead(0, DMA_BLOCK), 1u) << "the block count is cleared";
    EXPECT_EQ(Quon_DmaRead(0, DMA_CHANNEL_CONTROL), IN_READY & ~DMA_START);

    // 64 one-byte samples fill 16 words. A DC of 200 gives coefficient 800 and sample 100, or
    // 0x64.
    std::vector<uint32_t> out(16, 0xDDDDDDDD);
    Program(1, out.data(), 4, 4, OUT_READY);
    EXPECT_EQ(g_done, "01");
    for (uint32_t w : out) EXPECT_EQ(w, 0x64646464u);
    EXPECT_EQ(Quon_DmaRead(1, DMA_ADDRESS), reinterpret_cast<uintptr_t>(out.data() + 16));
    EXPECT_EQ(Quon_DmaRead(1, DMA_BLOCK), 4u);
}

TEST_F(Dma, AReadBeforeAnyDecodeFailsAndStaysStartedUntilThereIsOutput)
{
    std::vector<uint32_t> out(16, 0xDDDDDDDD);
    Program(1, out.data(), 1, 16, OUT_READY);
    EXPECT_EQ(g_done, "");
    // The start bit stays set and memory is untouched, so the request is still pending.
    EXPECT_EQ(Quon_DmaRead(1, DMA_CHANNEL_CONTROL), OUT_READY);
    EXPECT_EQ(out[0], 0xDDDDDDDDu);

    // Feeding the decoder lets the waiting read run in the same loop.
    std::vector<uint32_t> in = WordsOf(DcBlock(60));
    MotionDecoderWriteRegister(DECODER_COMMAND, DECODE | DEPTH8 | SIGNED | 1);
    Program(0, in.data(), 1, 1, IN_READY);
    EXPECT_EQ(g_done, "01");
    // A DC of 60 decodes to 30, which is 0x1E.
    EXPECT_EQ(out[15], 0x1E1E1E1Eu);
}

TEST_F(Dma, ChannelsRunOnlyWhenReadyAndEnabled)
{
    std::vector<uint32_t> in = WordsOf(DcBlock(200));
    // Each case breaks one condition of a transfer that would otherwise run.
    struct Case {
        const char *what;
        uint32_t dma_control, channel_control, blocks;
    } cases[] = {
        {"channel 0 not enabled", DMA_CONTROL_ENABLE_1, IN_READY, 1},
        {"not started", DMA_CONTROL_ENABLE_0, IN_READY & ~DMA_START, 1},
        {"not block mode", DMA_CONTROL_ENABLE_0, DMA_START | DMA_FROM_MEMORY, 1},
        {"the wrong direction", DMA_CONTROL_ENABLE_0, DMA_START | DMA_BLOCK_MODE, 1},
        {"stepping backwards", DMA_CONTROL_ENABLE_0, IN_READY | 2, 1},
        {"no words", DMA_CONTROL_ENABLE_0, IN_READY, 0},
    };
    for (const Case &c : cases) {
        MotionDecoderWriteRegister(DECODER_COMMAND, DECODE | DEPTH8 | 1);
        // The first case leaves channel 0 started, so the second also shows that enabling it and
        // rewriting its address and size do not set it off.
        Quon_DmaSetControl(c.dma_control);
        Program(0, in.data(), c.blocks, 1, c.channel_control);
        EXPECT_EQ(g_done, "") << c.what;
        // Bit 28 is the decoder's data-in request; it would drop if the words had arrived.
        EXPECT_EQ(MotionDecoderReadStatus() >> 28 & 1, 1u) << c.what << ": the command still waits";
    }
    // Other bits of the channel control do not matter.
    Quon_DmaSetControl(DMA_CONTROL_ENABLE_0);
    Program(0, in.data(), 1, 1, IN_READY | 0x00700000);
    EXPECT_EQ(g_done, "0");
}

TEST_F(Dma, RegistersOutsideTheTwoChannelsAreRefusedOrIgnored)
{
    // Channel 9 with offset 7 is wrong twice and reports the offset, so that is checked first.
    struct Case {
        uint32_t channel, reg;
        const char *line; // "" for none
    } cases[] = {
        {0, 3, "[Quon_DmaWrite] offset 3 invalid for DMA channel 0"},
        {9, 7, "[Quon_DmaWrite] offset 7 invalid for DMA channel 9"},
        {7, 0, "[Quon_DmaWrite] DMA channel 7 is invalid"},
        {4, DMA_CHANNEL_CONTROL, "[DmaSpu] SyncMode 2 is invalid for SPU"},
        {4, DMA_ADDRESS, ""},
        {2, DMA_CHANNEL_CONTROL, ""},
        {6, DMA_BLOCK, ""},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        Quon_DmaWrite(c.channel, c.reg, 0x01000401);
        std::string err = testing::internal::GetCapturedStderr();
        if (*c.line) {
            EXPECT_NE(err.find(c.line), std::string::npos) << err;
            // Searching backwards from position 0 can match only there, so this tests for a
            // prefix.
            EXPECT_EQ(err.rfind("[W]", 0), 0u) << err;
        } else {
            EXPECT_EQ(err, "") << c.channel;
        }
        // The value just written does not read back from any of these registers.
        EXPECT_EQ(Quon_DmaRead(c.channel, c.reg), 0u) << c.channel;
    }
    EXPECT_EQ(g_done, "");
    Quon_DmaSetControl(0x12345678);
    EXPECT_EQ(Quon_DmaGetControl(), 0x12345678u);
}
