#pragma once
// A made-up sample ROM and DSP ROM around one chip, with register writes as
// the Z80 makes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "port/music/dsp.h"

// Sample ROM as the chip sees it: 4 banks; byte a is (a + bank * 0x20) & 0x7F,
// so bank 0 holds its own address's low bits and each bank differs.
inline int RigSampleByte(uint32_t a)
{
    return static_cast<int>((a + (a >> 16) * 0x20) & 0x7F);
}

class DspRig : public ::testing::Test {
  protected:
    static constexpr uint32_t kSampleRomSize = 0x40000;
    std::vector<uint8_t> samples = std::vector<uint8_t>(kSampleRomSize);
    std::vector<uint16_t> rom = std::vector<uint16_t>(DSP_ROM_WORDS);
    DspState dsp{};
    int16_t out[2] = {};

    DspRig()
    {
        for (uint32_t a = 0; a < kSampleRomSize; ++a) samples[a] = static_cast<uint8_t>(RigSampleByte(a));
    }

    void PowerOn()
    {
        PortDspInit(&dsp, samples.data(), kSampleRomSize, rom.data());
    }
    void Sample()
    {
        PortDspSample(&dsp, out);
    }
    // Power-on, initialisation and filter refresh: the next call is the first normal sample.
    void Boot()
    {
        PowerOn();
        for (int i = 0; i < 4; ++i) Sample();
    }
    void BootMode2()
    {
        PowerOn();
        Sample();
        Write(0xE3, DSP_STATE_INIT_2);
        for (int i = 0; i < 10 && dsp.state != DSP_STATE_NORMAL_2; ++i) Sample();
        ASSERT_EQ(dsp.state, DSP_STATE_NORMAL_2);
    }
    void Write(int reg, int value)
    {
        PortDspWrite(&dsp, DSP_WRITE_DATA_HIGH, static_cast<uint8_t>(value >> 8));
        PortDspWrite(&dsp, DSP_WRITE_DATA_LOW, static_cast<uint8_t>(value));
        PortDspWrite(&dsp, DSP_WRITE_REGISTER, static_cast<uint8_t>(reg));
    }
    void SetRom(int index, int value)
    {
        rom[index] = static_cast<uint16_t>(value);
    }
    // PCM voice c from `address` at `rate`, full scale at volume 0x4000, never looping.
    void Play(int c, int address, int rate, int volume = 0x4000)
    {
        Write(8 * c + 1, address);
        Write(8 * c + 2, rate);
        Write(8 * c + 5, 0x7FFF);
        Write(8 * c + 6, volume);
    }
};
