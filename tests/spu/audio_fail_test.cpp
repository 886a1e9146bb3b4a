// Audio output without a usable device: the game must run on silently.

#include "platform/sdl3_audio.h"
#include "quon/spu/spu.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

static std::string InitLog(int &result)
{
    testing::internal::CaptureStderr();
    result = Quon_AudioInit();
    return testing::internal::GetCapturedStderr();
}

// A lock that another thread can take while we hold it means there is no mutex.
static bool LockIsNoOp()
{
    Quon_AudioLock();
    SDL_Thread *t = SDL_CreateThread(
        [](void *) -> int {
            Quon_AudioLock();
            Quon_AudioUnlock();
            return 0;
        },
        "probe", nullptr);
    int status = -1;
    SDL_WaitThread(t, &status);
    Quon_AudioUnlock();
    return status == 0;
}

TEST(AudioFailure, UnopenableDeviceReportsAndLeavesNoMutex)
{
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "disk", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority("SDL_AUDIO_DISK_OUTPUT_FILE", "/nonexistent-dir/out.raw", SDL_HINT_OVERRIDE);
    int result = 0;
    std::string log = InitLog(result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("[E]["), std::string::npos) << log;
    EXPECT_NE(log.find("[Quon_AudioInit] failed to open audio device: "), std::string::npos) << log;
    EXPECT_GT(log.size(), log.find("device: ") + 9) << "SDL's error is named";
    EXPECT_EQ(Quon_AudioIsPaused(), 1);
    EXPECT_TRUE(LockIsNoOp());
    int16_t frame[2] = {1, 1};
    Quon_SpuMix(frame, 1); // the processor was initialised and mixes on the caller's thread
    EXPECT_EQ(frame[0], 0);
}

TEST(AudioFailure, MissingDriverFailsInit)
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
    int result = 0;
    std::string log = InitLog(result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("[Quon_AudioInit] failed to init SDL audio: "), std::string::npos) << log;
    EXPECT_TRUE(LockIsNoOp());
}
