// The motion decoder on hand-built blocks. With every scale entry 0x7FFF (first pass 4095,
// second pass 2047) a block whose only coefficient is c decodes to one sample everywhere;
// each case is worked by hand through both passes, e.g. c = 800: (4095 x 800) >> 7 = 25593,
// >> 4 = 1599, (1599 x 2047) >> 7 = 25571, (25571 + 128) >> 8 = 100.
#include "tests/dma/decoder_fixture.h"

using Decoder = DecoderTest;

static void expect_uniform(const std::vector<uint8_t> &bytes, int sample, const char *what)
{
    for (size_t k = 0; k < bytes.size(); k++) ASSERT_EQ(static_cast<int8_t>(bytes[k]), sample) << what << " @" << k;
}

TEST_F(Decoder, DcOnlyBlocksGiveUniformSamples)
{
    struct Case {
        const char *what;
        std::vector<uint16_t> block;
        int sample;
    } cases[] = {
        {"c 800", DcBlock(200), 100},
        {"c -400: -12797, -800, -12794", DcBlock(-100), -50},
        {"c 240: 7678, 479, 7660", DcBlock(60), 30},
        {"c 0", DcBlock(0), 0},
        {"c 2044: 65392, 4087, 65360, 255 saturates", DcBlock(511), 127},
        {"c -2048: -65520, -4095, -65489, -256 saturates", DcBlock(-512), -128},
        {"q 1, Q[0] 1: c 199: 6366, 397, 6348", {Dc(1, 100), PAD}, 25},
        {"q 1, dc 0 gives 0, not -1", {Dc(1, 0), PAD}, 0},
        {"q 5, dc -1: c -1: -32, -2, -32", {Dc(5, -1), PAD}, 0},
        {"the DC is Q[0] x |dc| whatever q: c 119: 3807, 237, 3790", {Dc(63, 60), PAD}, 15},
    };
    for (const Case &c : cases) {
        Decode(DEPTH8 | SIGNED, c.block);
        expect_uniform(Out(16), c.sample, c.what);
    }
}

TEST_F(Decoder, AQuantisedCoefficientIsClampedPast0x400)
{
    std::vector<uint8_t> q(128, 1);
    q[0] = 4;
    LoadQuant(q);
    // Q[0] x 511 = 2044 > 0x400: c 0x7FF saturates. Unclamped, 2 x 2044 - 1 = 4087 would wrap
    // in the first pass ((4095 x 4087) >> 7 = 130755, -317 in 17 bits) and give -1.
    Decode(DEPTH8 | SIGNED, {Dc(1, 511), PAD});
    expect_uniform(Out(16), 127, "c 0x7FF");
    Decode(DEPTH8 | SIGNED, {Dc(1, -511), PAD});
    expect_uniform(Out(16), -128, "c -0x7FF");
}

TEST_F(Decoder, TheFirstPassWrapsInSeventeenBits)
{
    std::vector<uint8_t> q(128, 8);
    q[0] = 4;
    LoadQuant(q);
    // Coefficient 0x7FF at position 0 and 3 at position 8 (scan place 2: w (8 x 2 + 4) >> 3 = 2)
    // share column 0: (4095 x 2047) >> 7 = 65488 and (4095 x 3) >> 7 = 95 make 65583, which is
    // -65489 in 17 bits; >> 4 = -4094, (-4094 x 2047) >> 7 = -65473, -256 saturates. Unwrapped
    // the column would give 4098, 65535 and 127.
    Decode(DEPTH8 | SIGNED, {Dc(1, 511), RunLevel(1, 2), PAD});
    expect_uniform(Out(16), -128, "wrapped");
}

// Scale rows 0 and 2 only: a coefficient at natural position 2 (row 0, column 2) shows,
// one at position 8 (row 1) does not.
TEST_F(Decoder, RunLevelPairsTakeTheZigzagOrderUnlessQIsZero)
{
    std::vector<uint16_t> scale(64, 0);
    for (int k = 0; k < 8; k++) scale[k] = scale[16 + k] = 0x7FFF;
    LoadScale(scale);
    std::vector<uint8_t> q(128, 8);
    LoadQuant(q);
    struct Case {
        const char *what;
        std::vector<uint16_t> block;
        int sample;
    } cases[] = {
        {"q 0: scan place 2 is position 2, c 4 x 200", {Dc(0, 0), RunLevel(1, 200), PAD}, 100},
        {"q 1: scan place 2 is position 8", {Dc(1, 0), RunLevel(1, 200), PAD}, 0},
        {"q 1: scan place 5 is position 2; w (8 x 200 + 4) >> 3 = 200, c 399: 12764, 797, 12745",
         {Dc(1, 0), RunLevel(4, 200), PAD},
         50},
        {"q 1, level -200: w (1600 + 7) >> 3 = 200, c -399: -12765, -798, -12762",
         {Dc(1, 0), RunLevel(4, -200), PAD},
         -50},
    };
    for (const Case &c : cases) {
        Decode(DEPTH8 | SIGNED, c.block);
        expect_uniform(Out(16), c.sample, c.what);
    }
}

TEST_F(Decoder, ABlockEndsAtARunPastTheEndOrAfterPosition63)
{
    // A run past 63 is not taken: 0xFC05 then heads the next block (q 63, dc 5: c 9 gives 1).
    Decode(DEPTH8 | SIGNED, {Dc(0, 200), RunLevel(63, 5), PAD});
    expect_uniform(Out(16), 100, "first block");
    expect_uniform(Out(16), 1, "the halfword left in place");
    Out(1, -1); // only padding left

    // 63 pairs of run 0 fill the block; the next halfword heads the next one.
    std::vector<uint16_t> h = {Dc(0, 0)};
    for (int k = 0; k < 63; k++) h.push_back(RunLevel(0, 0));
    h.push_back(Dc(0, 60));
    h.push_back(PAD);
    Decode(DEPTH8 | SIGNED, h);
    expect_uniform(Out(16), 0, "the full block");
    expect_uniform(Out(16), 30, "the block after it");

    // Padding between blocks is skipped, however much of it there is.
    Decode(DEPTH8 | SIGNED, {PAD, PAD, Dc(0, 60), PAD, PAD, PAD, Dc(0, -100), PAD});
    expect_uniform(Out(16), 30, "after padding");
    expect_uniform(Out(16), -50, "after more padding");
}

TEST_F(Decoder, EachDepthPutsOutItsUnitSize)
{
    struct Case {
        uint32_t depth;
        std::vector<uint16_t> unit;
        uint64_t bytes;
    } cases[] = {
        {DEPTH4, DcBlock(200), 32},
        {DEPTH8, DcBlock(200), 64},
        {DEPTH24, Macroblock(0, 0, 200, 200, 200, 200), 768},
        {DEPTH15, Macroblock(0, 0, 200, 200, 200, 200), 512},
    };
    for (const Case &c : cases) {
        Decode(c.depth, c.unit);
        Out(c.bytes / 4);
        Out(1, -1); // only the last block's end marker is left
        // One word more than the input holds: the rest is zeros and the transfer fails.
        Decode(c.depth, c.unit);
        std::vector<uint8_t> bytes = Out(c.bytes / 4 + 1, -1);
        for (uint64_t k = c.bytes; k < bytes.size(); k++) EXPECT_EQ(bytes[k], 0) << c.bytes;
    }
}

TEST_F(Decoder, SamplesBecomePixelsOfTheDepth)
{
    struct Case {
        uint32_t flags;
        std::vector<uint16_t> unit;
        uint64_t words;
        std::vector<uint8_t> pattern; // repeated over the unit
    } cases[] = {
        // Four-bit: min((s + 8) >> 4, 7), two a byte, unsigned with the top bit flipped.
        {DEPTH4 | SIGNED, DcBlock(200), 8, {0x66}}, // 100: 6
        {DEPTH4, DcBlock(200), 8, {0xEE}},
        {DEPTH4 | SIGNED, DcBlock(-100), 8, {0xDD}}, // -50: -3
        {DEPTH4, DcBlock(-100), 8, {0x55}},
        {DEPTH4 | SIGNED, DcBlock(511), 8, {0x77}}, // 127: 8, kept at 7
        {DEPTH8, DcBlock(200), 16, {0xE4}},
        {DEPTH8 | SIGNED, DcBlock(-100), 16, {0xCE}},
        // Cr -50, Cb 50, Y 100: R 25600 - 17950 = 7650; G 25600 + 9120 (9150 with its low five
        // bits cleared; uncleared it would round to 119) - 4400 = 30320; B 25600 + 22700 = 48300.
        {DEPTH24 | SIGNED, Macroblock(-100, 100, 200, 200, 200, 200), 192, {30, 118, 127}},
        {DEPTH24, Macroblock(-100, 100, 200, 200, 200, 200), 192, {0x9E, 0xF6, 0xFF}},
        // 15-bit: (v + 1024) >> 11 = 4, 15 and 24, kept within -16..15.
        {DEPTH15 | SIGNED, Macroblock(-100, 100, 200, 200, 200, 200), 128, {0xE4, 0x3D}},
        {DEPTH15 | SIGNED | TOP_BIT, Macroblock(-100, 100, 200, 200, 200, 200), 128, {0xE4, 0xBD}},
        {DEPTH15, Macroblock(-100, 100, 200, 200, 200, 200), 128, {0xF4, 0x7F}},
        // Y 127, Cr 127: R 32512 + 45593 = 78105 wraps to -52967 in 17 bits and saturates at
        // -128; G 32512 - 23264 = 9248 gives 36; B 32512 gives 127.
        {DEPTH24 | SIGNED, Macroblock(511, 0, 511, 511, 511, 511), 192, {0x80, 36, 127}},
    };
    for (const Case &c : cases) {
        Decode(c.flags, c.unit);
        std::vector<uint8_t> bytes = Out(c.words);
        for (size_t k = 0; k < bytes.size(); k++)
            ASSERT_EQ(bytes[k], c.pattern[k % c.pattern.size()]) << std::hex << c.flags << " byte " << std::dec << k;
    }
}

TEST_F(Decoder, MacroblocksPlaceTheirQuartersInRowsOfSixteen)
{
    Decode(DEPTH24 | SIGNED, Macroblock(0, 0, 200, -100, 60, 0)); // Y0..Y3 = 100, -50, 30, 0
    std::vector<uint8_t> bytes = Out(192);
    auto pixel = [&](int x, int y) { return static_cast<int8_t>(bytes[3 * (16 * y + x)]); };
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int want = y < 8 ? (x < 8 ? 100 : -50) : (x < 8 ? 30 : 0);
            ASSERT_EQ(pixel(x, y), want) << x << "," << y;
            ASSERT_EQ(bytes[3 * (16 * y + x) + 1], bytes[3 * (16 * y + x)]) << "grey without colour";
        }
}

TEST_F(Decoder, ATransferMayEndInsideAUnitAndTheNextGoesOn)
{
    std::vector<uint16_t> two = Macroblock(-100, 60, 200, -100, 60, 0);
    std::vector<uint16_t> second = Macroblock(60, -100, 0, 200, 511, -512);
    two.insert(two.end(), second.begin(), second.end());
    Decode(DEPTH24 | SIGNED, two);
    std::vector<uint8_t> whole = Out(384);
    for (uint64_t first : {1, 100, 191, 192, 193, 383}) {
        Decode(DEPTH24 | SIGNED, two);
        std::vector<uint8_t> a = Out(first), b = Out(384 - first);
        a.insert(a.end(), b.begin(), b.end());
        EXPECT_EQ(a, whole) << first;
    }
}

TEST_F(Decoder, AFailedDecodeCommandLeavesZerosUntilTheNextOne)
{
    std::vector<uint16_t> two = DcBlock(200);
    two.insert(two.end(), {Dc(0, 60), PAD});
    Decode(DEPTH8 | SIGNED, two);
    EXPECT_EQ(MotionDecoderReadStatus() & 0xFFFF, 1u) << "two words left";
    std::vector<uint32_t> words = WordsOf(DcBlock(200));
    MotionDecoderWriteRegister(DECODER_COMMAND, DECODE | DEPTH8 | SIGNED | 5);
    EXPECT_EQ(MotionDecoderDmaIn(words.data(), words.size()), -1) << "5 words claimed, 1 sent";
    EXPECT_EQ(MotionDecoderReadStatus() & 0xFFFF, 0xFFFFu) << "the input is dropped";
    Out(16, -1); // the command still waits for its words
    std::vector<uint32_t> zeros(16, 0xDDDDDDDD);
    EXPECT_EQ(MotionDecoderEmitMacroblocks(zeros.data(), 16), -1);
    for (uint32_t w : zeros) EXPECT_EQ(w, 0u);
    Decode(DEPTH8 | SIGNED, DcBlock(200));
    expect_uniform(Out(16), 100, "after a good command");

    // Running out of input inside a macroblock zeros the rest and fails later transfers too.
    std::vector<uint16_t> cut = Macroblock(0, 0, 200, 200, 200, 200);
    cut.resize(6);
    Decode(DEPTH24 | SIGNED, cut);
    std::vector<uint8_t> bytes = Out(192, -1);
    for (uint8_t b : bytes) EXPECT_EQ(b, 0);
    EXPECT_EQ(MotionDecoderEmitMacroblocks(zeros.data(), 1), -1);
}

TEST_F(Decoder, TransfersNeedACommandAndTheirDirectionEnabled)
{
    std::vector<uint32_t> words = WordsOf(DcBlock(200));
    EXPECT_EQ(MotionDecoderDmaIn(words.data(), words.size()), -1) << "no command";
    MotionDecoderWriteRegister(DECODER_CONTROL, DECODER_DATA_OUT);
    EXPECT_EQ(MotionDecoderRunCommand(DECODE | DEPTH8 | 1, words.data(), 1), -1) << "data-in off";
    MotionDecoderWriteRegister(DECODER_CONTROL, DECODER_DATA_IN);
    EXPECT_EQ(MotionDecoderRunCommand(DECODE | DEPTH8 | 1, words.data(), 1), 0);
    Out(16, -1); // data-out off
    MotionDecoderWriteRegister(DECODER_CONTROL, DECODER_DATA_IN | DECODER_DATA_OUT);
    Out(16);
    for (uint32_t command : {0u, 4u << 29, 7u << 29})
        EXPECT_EQ(MotionDecoderRunCommand(command, words.data(), 1), -1) << std::hex << command;
    EXPECT_EQ(MotionDecoderRunCommand(DECODE | 2, nullptr, 2), -1) << "no words";
    EXPECT_EQ(MotionDecoderRunCommand(QUANT, words.data(), 32), -1) << "one table is 16 words";
    EXPECT_EQ(MotionDecoderRunCommand(DECODE, nullptr, 0), 0) << "an empty decode";
}

TEST_F(Decoder, ResetKeepsTheLoadedTables)
{
    MotionDecoderWriteRegister(DECODER_COMMAND, DECODE | 3);
    MotionDecoderWriteRegister(DECODER_CONTROL, DECODER_RESET | DECODER_DATA_IN | DECODER_DATA_OUT);
    EXPECT_EQ(MotionDecoderReadStatus(), 0x8004FFFFu) << "idle: nothing pending, nothing left";
    Decode(DEPTH8 | SIGNED, DcBlock(200));
    expect_uniform(Out(16), 100, "with the scale table of before");
}

TEST_F(Decoder, TheStatusWordFollowsTheDecode)
{
    // A block that fills all 64 places: nothing of the input is left once it is decoded.
    std::vector<uint16_t> block = {Dc(0, 200)};
    for (int k = 0; k < 63; k++) block.push_back(RunLevel(0, 0));
    std::vector<uint32_t> words = WordsOf(block);
    const uint32_t command = DECODE | DEPTH8 | SIGNED | 32; // bits 25-28: 0110
    MotionDecoderWriteRegister(DECODER_COMMAND, command);
    // Waiting for its words: data-in request (28), busy (29), no output (31).
    EXPECT_EQ(MotionDecoderReadStatus(), 0xB004FFFFu);
    ASSERT_EQ(MotionDecoderDmaIn(words.data(), 32), 0);
    // 32 words left (31 in bits 0-15), depth and flags in 23-26, output coming (27), busy.
    EXPECT_EQ(MotionDecoderReadStatus(), 0x2B04001Fu);
    Out(8);
    // The input all read, half the block still to go out.
    EXPECT_EQ(MotionDecoderReadStatus(), 0x0B04FFFFu);
    Out(8);
    EXPECT_EQ(MotionDecoderReadStatus(), 0x8304FFFFu);
    Out(1, -1);
}
