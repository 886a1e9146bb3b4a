#pragma once
// A started library on a started processor (no audio device), with a small bank
// the tests build in memory.
#include "sdklib/sound/sound.h"
#include "tests/sound/sound_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Program 0: 16 tones on samples 1..3 (tone 0 loud, tone 1 sample 2, tone 2 noise,
// tone 3 no sample, tone 4 with the reverb send); program 1: no tones; program 2:
// 4 tones. Sample 1 loops, 2 and 3 end.
struct TestBank {
    uint8_t header[SOUND_BANK_HEADER_BYTES] = {};
    std::vector<uint8_t> body;
};

void TestBankBuild(TestBank *bank);
uint8_t *TestBankProgram(TestBank *bank, int program);
uint8_t *TestBankTone(TestBank *bank, int block, int tone);

// The library started the way the game starts it, with line 0 back to the
// kernel's dispatcher first so the tick chain is made afresh.
void SoundStartLikeTheGame(void);

// Opens and transfers the bank into the first free slot; the slot or -1.
int TestBankOpen(TestBank *bank);

// The bank lives in static storage like the game's, so every test names the same header.
TestBank &SharedTestBank(void);

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override;
    TestBank &bank = SharedTestBank();
};
