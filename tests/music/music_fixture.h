#pragma once
// A music board started on programs the tests assemble, with a 4 MB sample ROM and
// a DSP ROM of zeros, and a stand-in for the audio library's streams.
#include "port/music/music_board.h"
#include "tests/fixtures/romset_z80_asm.h"

#include <gtest/gtest.h>

#include <vector>

// Starts the board; program bytes beyond the image are filled from fill(offset).
void MusicStart(const std::vector<uint8_t> &image, uint8_t (*fill)(uint32_t offset) = nullptr);
void MusicSetLatch(uint16_t word);
uint16_t MusicLatch(void);

// A stream whose queue is a byte count, with every call recorded.
struct FakeStream {
    int queued = 0;
    std::vector<int> puts;
    int clears = 0;
    std::vector<float> ratios;
};
extern FakeStream g_fake_stream;
extern const MusicStreamOps k_fake_stream_ops;
SDL_AudioStream *FakeStreamHandle(void);

class MusicTest : public ::testing::Test {
  protected:
    void TearDown() override;
};
