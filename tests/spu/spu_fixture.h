/*
 * Gives each SPU test a freshly reset global processor and the means to drive it through sound RAM
 * and register writes. A typical test builds a block, puts it in RAM, sets up a voice, keys it on
 * and then mixes or inspects g_spu.
 */
#pragma once
// A processor cleared to power-on state before each test, with helpers to lay
// hand-made ADPCM blocks into sound RAM and key voices on.

#include "quon/spu/spu_core.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

class SpuTest : public testing::Test {
  public:
    void SetUp() override
    {
        Quon_SpuInit();
        Quon_SpuReset(0);
        // Stored directly, so clearing the registers does not go through Quon_SpuWrite. This
        // follows the reset to remove whatever it left in them.
        for (auto &r : g_spu.regs) r.store(0);
        for (auto &a : g_spu.aux) a = 0;
        Quon_SpuSetOutputGain(1.0f);
    }

    // One 16-byte block: header, flags and 28 nibbles (low nibble first).
    static std::array<uint8_t, 16> Block(int shift, int filter, uint8_t flags, const std::array<int, 28> &nibbles)
    {
        std::array<uint8_t, 16> b{};
        b[0] = (uint8_t)(shift | filter << 4);
        b[1] = flags;
        // The array must start zeroed because two nibbles are OR-ed into each byte: nibbles 1 and
        // 2 give 0x21. The mask also lets callers pass -1 for 15.
        for (int i = 0; i < 28; i++) b[2 + i / 2] |= (uint8_t)((nibbles[i] & 0xF) << (4 * (i & 1)));
        return b;
    }

    static std::array<int, 28> Nibbles(int value)
    {
        std::array<int, 28> n;
        n.fill(value);
        return n;
    }

    static void PutBlock(uint32_t address, const std::array<uint8_t, 16> &b)
    {
        Quon_SpuRamWrite(address, b.data(), (uint32_t)b.size());
    }

    static void SetupVoice(int v, uint32_t start, uint32_t repeat, uint16_t adsr1, uint16_t adsr2)
    {
        // Address registers count in units of 8 bytes, so 0x1000 is written as 0x200 and lower
        // bits are lost.
        Quon_SpuWrite(16 * v + 0x6, (uint16_t)(start / 8));
        Quon_SpuWrite(16 * v + 0xE, (uint16_t)(repeat / 8));
        Quon_SpuWrite(16 * v + 0x8, adsr1);
        Quon_SpuWrite(16 * v + 0xA, adsr2);
    }

    static void KeyOn(int v)
    {
        // Voices 16 and up use the second register: voice 18 sets bit 2 of 0x18A.
        Quon_SpuWrite(v < 16 ? 0x188 : 0x18A, (uint16_t)(1u << (v & 15)));
    }

    static std::vector<int16_t> Mix(int frames)
    {
        std::vector<int16_t> out(2 * (size_t)frames);
        Quon_SpuMix(out.data(), frames);
        return out;
    }

    static std::string CaptureLog(void (*body)())
    {
        testing::internal::CaptureStderr();
        body();
        return testing::internal::GetCapturedStderr();
    }
};
