// The hotkey's save over stand-in owners: captured at once, written by the worker thread into
// the same file any state would make, waited for by a load, a second save and the exit, and
// its verdict, failure and reason included, handed back once it is seen finished.
#include "tests/savestate/fake_owners.h"
#include "tests/savestate/fake_sections.h"
#include "tests/support/case_folder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/reasons.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

class StateFileWorker : public testing::Test {
  protected:
    void SetUp() override
    {
        FakeReset();
        memset(FakeGameData, 0x3C, sizeof FakeGameData);
        memset(FakeGameBss, 0xC3, sizeof FakeGameBss);
        path = (dir / "state1.skvstate").string();
    }
    void TearDown() override
    {
        PortStateSaveFileWait();
        int result;
        PortStateSaveFileDone(&result);
    }
    // The verdict of the save under way, once it is done.
    int verdict(void)
    {
        PortStateSaveFileWait();
        int result = 1;
        EXPECT_EQ(PortStateSaveFileDone(&result), 1);
        return result;
    }
    // Named after the case, so that a death test's child started anew writes where this one reads.
    CaseFolder folder;
    fs::path dir = folder.path;
    std::string path;
};

TEST_F(StateFileWorker, WritesTheSameFileAsAnyOtherStateWouldMake)
{
    ASSERT_EQ(PortStateSaveFileStart(path.c_str()), 0) << SDL_GetError();
    ASSERT_EQ(verdict(), 0) << SDL_GetError();
    SaveState *other = PortStateCreate(STATE_VRAM_CPU, STATE_AUDIO_ALL, 1);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(PortStateCapture(other, nullptr), 0);
    const fs::path streamed = dir / "streamed.skvstate";
    ASSERT_EQ(PortStateWriteFile(other, streamed.string().c_str()), 0) << SDL_GetError();
    PortStateFree(other);
    const Bytes file = ReadFileBytes(path);
    EXPECT_GT(file.size(), 40u);
    EXPECT_EQ(file, ReadFileBytes(streamed));
}

TEST_F(StateFileWorker, ALoadAtOnceReadsTheStateJustSaved)
{
    ASSERT_EQ(PortStateSaveFileStart(path.c_str()), 0) << SDL_GetError();
    FakeGameData[5] = 0x01;
    FakeLive[STATE_BLOCK_ZN][0] ^= 0xFF;
    const uint8_t saved_zn = FakeLive[STATE_BLOCK_ZN][0] ^ 0xFF;
    ASSERT_EQ(PortStateLoadFile(path.c_str()), 0) << SDL_GetError();
    EXPECT_EQ(FakeGameData[5], 0x3C);
    EXPECT_EQ(FakeLive[STATE_BLOCK_ZN][0], saved_zn);
    // The load waited, but the verdict is still there for the frame that reports it.
    EXPECT_EQ(verdict(), 0);
}

TEST_F(StateFileWorker, ASecondSaveWaitsForTheFirstAndItsStateIsTheOneOnTheDisk)
{
    ASSERT_EQ(PortStateSaveFileStart(path.c_str()), 0) << SDL_GetError();
    FakeGameData[7] = 0x77;
    ASSERT_EQ(PortStateSaveFileStart(path.c_str()), 0) << SDL_GetError();
    EXPECT_EQ(verdict(), 0);
    int result;
    EXPECT_EQ(PortStateSaveFileDone(&result), 0) << "a verdict is handed back once";
    FakeGameData[7] = 0;
    ASSERT_EQ(PortStateLoadFile(path.c_str()), 0) << SDL_GetError();
    EXPECT_EQ(FakeGameData[7], 0x77);
}

TEST_F(StateFileWorker, AFailedWriteIsReportedWithItsReasonOnceSeen)
{
    fs::create_directory(path);
    ASSERT_EQ(PortStateSaveFileStart(path.c_str()), 0) << SDL_GetError();
    EXPECT_EQ(verdict(), -1);
    EXPECT_EQ(std::string(SDL_GetError()), "cannot write " + path + ": " + reason_is_a_folder());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file";
}

TEST_F(StateFileWorker, AStateThatCannotBeCapturedStartsNothing)
{
    FakeVramSaveFails = true;
    EXPECT_EQ(PortStateSaveFileStart(path.c_str()), -1);
    EXPECT_STREQ(SDL_GetError(), "the state could not be captured");
    PortStateSaveFileWait();
    int result;
    EXPECT_EQ(PortStateSaveFileDone(&result), 0);
    EXPECT_FALSE(fs::exists(path));
}

// The user pressed the key just before quitting: the file is there, whole, after the exit.
TEST_F(StateFileWorker, TheExitWaitsForTheSaveUnderWay)
{
    EXPECT_EXIT(
        {
            if (PortStateSaveFileStart(path.c_str()) != 0) _Exit(2);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    SaveState *state = PortStateCreate(STATE_VRAM_CPU, STATE_AUDIO_ALL, 1);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(PortStateReadFile(state, path.c_str()), 0) << SDL_GetError();
    PortStateFree(state);
}

} // namespace
