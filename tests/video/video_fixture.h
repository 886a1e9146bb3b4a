#pragma once
// A fake clock and sleep for the pacing code, and a platform that has tried to start and failed,
// so nothing opens a window and every frame runs the no-picture path.
#include "platform/sdl3_gpu_platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

extern uint64_t FakeNowUs;
extern std::vector<uint64_t> FakeSleepsNs;

// Advances the fake clock as if the frame's own work took that long.
void FakeWork(double us);

class VideoPacingTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};
