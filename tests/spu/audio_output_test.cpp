// Runs SDL's audio thread on the dummy driver; these tests share one process's
// audio output, so they run in the order written.

#include "platform/sdl3_audio.h"
#include "quon/spu/spu_core.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

// The audio thread advances the counter while it mixes, so the read is made under the lock.
// Callers may already hold the lock, since it is re-entrant.
static uint32_t Counter()
{
    Quon_AudioLock();
    uint32_t c = g_spu.sample_counter;
    Quon_AudioUnlock();
    return c;
}

// Waits (up to 10 s) for the audio thread to mix past the given count.
static bool MixesPast(uint32_t count)
{
    // 1000 tries of 10 ms each. The thread needs the lock to mix, so a caller that still holds it
    // would wait out the full time and get false.
    for (int i = 0; i < 1000; i++) {
        if (Counter() > count) return true;
        SDL_Delay(10);
    }
    return false;
}

// Has to come before the first successful init, because it relies on there being no mutex and no
// open device.
TEST(AudioOutput, LocksAreNoOpsAndDeviceReadsPausedBeforeInit)
{
    Quon_AudioLock();
    Quon_AudioLock();
    Quon_AudioUnlock();
    Quon_AudioUnlock();
    Quon_AudioUnlock(); // unbalanced: still harmless without a mutex
    EXPECT_EQ(Quon_AudioIsPaused(), 1);
    Quon_AudioPause();
    Quon_AudioResume();
}

TEST(AudioOutput, InitOpensTheDeviceOnceAndTheThreadPulls)
{
    testing::internal::CaptureStderr();
    int result = Quon_AudioInit();
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, 0) << log;
    EXPECT_NE(log.find("[I]["), std::string::npos) << log;
    EXPECT_NE(log.find("[Quon_SpuInit] SPU emulation initialized\n"), std::string::npos) << log;
    EXPECT_EQ(g_spu.initialised, 1);
    EXPECT_EQ(Quon_AudioIsPaused(), 0);
    Quon_AudioLock();
    // A marker byte: if the second Quon_AudioInit below set the processor up afresh, it would be
    // lost.
    g_spu.ram[0x3000] = 0x42;
    Quon_AudioUnlock();
    EXPECT_EQ(Quon_AudioInit(), 0);
    EXPECT_EQ(g_spu.ram[0x3000], 0x42); // the processor was not cleared again
    EXPECT_TRUE(MixesPast(Counter()));
}

TEST(AudioOutput, ReentrantLockHoldsTheAudioThreadOffUntilFullyReleased)
{
    // Two locks give a depth of two. The first unlock leaves one, so the counter must still stand;
    // the second lets the thread mix again.
    Quon_AudioLock();
    Quon_AudioLock();
    uint32_t held = g_spu.sample_counter;
    // Long enough for the thread to ask for more frames, so a lock that failed to hold it off
    // would show as a changed counter.
    SDL_Delay(100);
    EXPECT_EQ(g_spu.sample_counter, held);
    Quon_AudioUnlock();
    SDL_Delay(100);
    EXPECT_EQ(g_spu.sample_counter, held);
    Quon_AudioUnlock();
    EXPECT_TRUE(MixesPast(held));
}

TEST(AudioOutput, RegisterWritesAndReadsRaceTheMixerSafely)
{
    for (int v = 0; v < SPU_VOICES; v++) {
        Quon_SpuWrite(16 * v + 0x0, 0x3FFF);
        Quon_SpuWrite(16 * v + 0x4, (uint16_t)(0x800 + 0x100 * v));
        Quon_SpuWrite(16 * v + 0x6, 0x200);
        Quon_SpuWrite(16 * v + 0xE, 0x200);
    }
    const uint8_t block[16] = {0x08, 0x07, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3, 4, 5, 6};
    // 0x1000 is 0x200 * 8: registers 0x6 and 0xE of each voice above hold this address in units of
    // 8 bytes.
    Quon_SpuRamWrite(0x1000, block, sizeof block);
    Quon_SpuWrite(REG_CONTROL, 0xC000);
    Quon_SpuWrite(REG_MAIN_VOL_L, 0x3FFF);
    // Writes and unlocked reads while the audio thread mixes: for the race detector.
    for (int round = 0; round < 50; round++) {
        Quon_SpuWrite(REG_KEY_ON_LO, 0xFFFF);
        Quon_SpuWrite(REG_KEY_ON_HI, 0x00FF);
        SDL_Delay(2);
        for (int v = 0; v < SPU_VOICES; v++) (void)Quon_SpuRead(16 * v + 0xC);
        Quon_SpuWrite(REG_KEY_OFF_LO, 0xFFFF);
    }
    // The last round ended with key-offs, so the voices are keyed on again; 16 more mixed frames
    // then give each envelope time to leave zero before it is read.
    Quon_SpuWrite(REG_KEY_ON_LO, 0xFFFF);
    Quon_SpuWrite(REG_KEY_ON_HI, 0x00FF);
    EXPECT_TRUE(MixesPast(Counter() + 16));
    for (int v = 0; v < SPU_VOICES; v++) EXPECT_NE(Quon_SpuRead(16 * v + 0xC), 0) << v;
}

TEST(AudioOutput, CallbackMixesExactlyTheFramesAsked)
{
    Quon_AudioPause();
    EXPECT_EQ(Quon_AudioIsPaused(), 1);
    // The same format on both sides means no conversion, so the bytes available equal the bytes
    // the callback put in.
    const SDL_AudioSpec spec = {SDL_AUDIO_S16LE, 2, 44100};
    SDL_AudioStream *stream = SDL_CreateAudioStream(&spec, &spec);
    ASSERT_NE(stream, nullptr);
    struct Case {
        int bytes, frames;
    };
    // A frame is 4 bytes, two 16-bit samples: 10000 / 4 = 2500 and 24580 / 4 = 6145. Less than a
    // whole frame, zero and negative requests must mix nothing.
    for (Case c : {Case{10000, 2500}, Case{3, 0}, Case{0, 0}, Case{-4, 0}, Case{8192 * 3 + 4, 6145}}) {
        // Frames left from the case before would be added to the available count.
        SDL_ClearAudioStream(stream);
        Quon_AudioLock(); // keeps the device's own pulls out of the count
        uint32_t before = g_spu.sample_counter;
        Quon_AudioCallback(nullptr, stream, c.bytes, c.bytes);
        EXPECT_EQ(g_spu.sample_counter - before, (uint32_t)c.frames) << c.bytes;
        Quon_AudioUnlock();
        EXPECT_EQ(SDL_GetAudioStreamAvailable(stream), 4 * c.frames) << c.bytes;
    }
    SDL_DestroyAudioStream(stream);
    Quon_AudioResume();
    EXPECT_EQ(Quon_AudioIsPaused(), 0);
}

// Must stay last, since the tests above use the open device. The second shutdown checks that
// closing an already closed output does no harm.
TEST(AudioOutput, ShutdownClosesEverything)
{
    Quon_AudioShutdown();
    EXPECT_EQ(Quon_AudioIsPaused(), 1);
    Quon_AudioShutdown();
}
