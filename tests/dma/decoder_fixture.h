#pragma once
// Hand-built decoder input: halfwords two to a word, blocks of a DC value only, and a
// decoder with every scale entry 0x7FFF and every quantiser 1.
#include "quon/dma/motion_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

constexpr uint32_t DECODE = 1u << 29, QUANT = 2u << 29, SCALE = 3u << 29;
constexpr uint32_t DEPTH4 = 0, DEPTH8 = 1u << 27, DEPTH24 = 2u << 27, DEPTH15 = 3u << 27;
constexpr uint32_t SIGNED = 1u << 26, TOP_BIT = 1u << 25;
constexpr uint16_t PAD = 0xFE00;

// The first halfword in the low half of its word; an odd count ends in padding.
inline std::vector<uint32_t> WordsOf(std::vector<uint16_t> h)
{
    if (h.size() % 2) h.push_back(PAD);
    std::vector<uint32_t> w(h.size() / 2);
    for (size_t k = 0; k < w.size(); k++) w[k] = h[2 * k] | static_cast<uint32_t>(h[2 * k + 1]) << 16;
    return w;
}

inline uint16_t Dc(int q, int value)
{
    return static_cast<uint16_t>(q << 10 | (value & 0x3FF));
}

inline uint16_t RunLevel(int run, int level)
{
    return static_cast<uint16_t>(run << 10 | (level & 0x3FF));
}

// The quantiser bypassed: coefficient 0 is 4 x value.
inline std::vector<uint16_t> DcBlock(int value)
{
    return {Dc(0, value), PAD};
}

// Cr, Cb, then the four luminance quarters.
inline std::vector<uint16_t> Macroblock(int cr, int cb, int y0, int y1, int y2, int y3)
{
    std::vector<uint16_t> h;
    for (int value : {cr, cb, y0, y1, y2, y3})
        for (uint16_t v : DcBlock(value)) h.push_back(v);
    return h;
}

class DecoderTest : public testing::Test {
  protected:
    std::vector<uint32_t> input;
    void SetUp() override
    {
        MotionDecoderWriteRegister(DECODER_CONTROL, DECODER_RESET | DECODER_DATA_IN | DECODER_DATA_OUT);
        LoadScale(std::vector<uint16_t>(64, 0x7FFF));
        LoadQuant(std::vector<uint8_t>(128, 1));
    }
    static void LoadScale(const std::vector<uint16_t> &scale)
    {
        std::vector<uint32_t> w = WordsOf(scale);
        ASSERT_EQ(MotionDecoderRunCommand(SCALE, w.data(), 32), 0);
    }
    static void LoadQuant(const std::vector<uint8_t> &luminance_then_colour)
    {
        std::vector<uint32_t> w(32);
        memcpy(w.data(), luminance_then_colour.data(), 128);
        ASSERT_EQ(MotionDecoderRunCommand(QUANT | 1, w.data(), 32), 0);
    }
    void Decode(uint32_t flags, const std::vector<uint16_t> &halfwords)
    {
        input = WordsOf(halfwords);
        uint32_t command = DECODE | flags | static_cast<uint32_t>(input.size());
        ASSERT_EQ(MotionDecoderRunCommand(command, input.data(), input.size()), 0);
    }
    static std::vector<uint8_t> Out(uint64_t words, int expect = 0)
    {
        std::vector<uint32_t> w(words, 0xDDDDDDDD);
        EXPECT_EQ(MotionDecoderDmaOut(w.data(), words), expect);
        std::vector<uint8_t> bytes(4 * words);
        memcpy(bytes.data(), w.data(), bytes.size());
        return bytes;
    }
};
