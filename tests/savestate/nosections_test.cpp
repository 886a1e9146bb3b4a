// A program whose game has no zero-initialised data section: no state can be made.
#include "tests/savestate/fake_owners.h"

#include <gtest/gtest.h>

#include <string>

// Gives the program the initialised section, so that only the zero-initialised one is missing.
__attribute__((section(".skvdata"))) uint8_t OnlyGameData[16] = {1};

TEST(NoBssSection, CreateFailsWithTheSectionsMessageAndGlobalsHashIsZero)
{
    FakeReset();
    testing::internal::CaptureStderr();
    SaveState *state = PortStateCreate(0, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(err, "[savestate] the game's data sections are missing\n");

    DeterminismHashes h;
    testing::internal::CaptureStderr();
    PortStateHashes(&h);
    testing::internal::GetCapturedStderr();
    // The missing section zeroes only the globals hash; the hardware and RAM hash is still worked
    // out, so PortStateHashes does not give up as a whole.
    EXPECT_EQ(h.globals, 0u);
    EXPECT_NE(h.hw_ram, 0u);
    EXPECT_EQ(OnlyGameData[0], 1);
}
