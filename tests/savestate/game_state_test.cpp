// Save states of the real program: every real owner, the game's own sections and
// video memory on the GPU, with the game running its frames in between.
#include "game/main/game_main.h"
#include "platform/sdl3_video.h"
#include "port/tools/savestate.h"
#include "quon/libgpu/libgpu.h"
#include "tests/savestate/live_game.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The game is started once for the whole process and never reset, so each test picks it up at the
// frame where the previous one left it. The tests therefore compare against hashes, frame counts
// and pictures they take themselves, never against fixed ones.
class GameState : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(LiveGameStart(), 0);
        LiveGameFrames(5);
    }
    void SetUp() override
    {
        // LiveGameStart remembers its first result, so this is cheap after a good start, and after
        // a failed one it stops each test before its body runs.
        ASSERT_EQ(LiveGameStart(), 0);
    }
    void TearDown() override
    {
        PortStateFree(state);
    }
    // Overwrites `state` without freeing the old one, so a test that makes several must free each
    // before the next; TearDown frees only the last. It captures stderr itself and so must not be
    // called inside another capture, as googletest allows one at a time.
    SaveState *make(int vram, int audio, int keep)
    {
        testing::internal::CaptureStderr();
        state = PortStateCreate(vram, audio, keep);
        sizes_line = testing::internal::GetCapturedStderr();
        return state;
    }
    SaveState *state = nullptr;
    std::string sizes_line;
};

uint64_t combined_hash(void)
{
    DeterminismHashes h;
    return PortStateHashes(&h);
}

// A failed read is recorded as a failure but does not stop the test: the caller still gets a
// buffer of the full size.
std::vector<uint8_t> vram_now(void)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(Quon_VramSize()));
    EXPECT_TRUE(Quon_VramSaveCpu(pixels.data()));
    return pixels;
}

// Hashes after each frame, not just the last, so two runs that part and meet again still compare
// unequal. The starting state itself is not in the list.
std::vector<uint64_t> hashes_over_frames(int n)
{
    std::vector<uint64_t> hashes;
    for (int i = 0; i < n; ++i) {
        LiveGameFrames(1);
        hashes.push_back(combined_hash());
    }
    return hashes;
}

TEST_F(GameState, SizesLineShowsEveryOwnersBlock)
{
    uint8_t *data, *bss;
    uint64_t data_size, bss_size;
    ASSERT_EQ(PortGameSections(&data, &data_size, &bss, &bss_size), 0);
    // The two section sizes depend on the build and are asked for; the other numbers are fixed, so
    // an owner whose block changes size fails here until its number is updated.
    std::string sections = "[savestate] sizes: game_data=" + std::to_string(data_size) +
                           " game_bss=" + std::to_string(bss_size) +
                           " hw+ram=492312 thread=104 sched=4560 kanji=72088 zn=2072 quirks=52 frame=8 input=16 "
                           "gte=216 gs=312 gpusys=696 video=124 kernel=1000 ";
    ASSERT_NE(make(STATE_VRAM_CPU, STATE_AUDIO_ALL, 1), nullptr);
    EXPECT_EQ(sizes_line, sections + "spu=528080 snd=2416 music=10744 vram=2097152\n");
    PortStateFree(state);
    ASSERT_NE(make(STATE_VRAM_GPU, STATE_AUDIO_NO_MUSIC, 0), nullptr);
    // Leaving out the music takes 528080 - 7888 = 520192 bytes off the spu block alone; snd and
    // music keep their sizes. Only STATE_AUDIO_NONE brings all three to 0.
    EXPECT_EQ(sizes_line, sections + "spu=7888 snd=2416 music=10744 vram=2097152\n");
    PortStateFree(state);
    ASSERT_NE(make(STATE_VRAM_GPU, STATE_AUDIO_NONE, 1), nullptr);
    EXPECT_EQ(sizes_line, sections + "spu=0 snd=0 music=0 vram=2097152\n");
}

// The game goes on from a restored state exactly as it went on from the moment of the capture.
TEST_F(GameState, RestoredGameRunsOnAsItDidAfterTheCapture)
{
    for (int vram : {STATE_VRAM_CPU, STATE_VRAM_GPU}) {
        SCOPED_TRACE(vram);
        PortStateFree(state);
        ASSERT_NE(make(vram, STATE_AUDIO_ALL, 1), nullptr);
        ASSERT_EQ(PortStateCapture(state, nullptr), 0);
        uint64_t at_capture = combined_hash();
        uint16_t frame = FrameCounter;
        std::vector<uint64_t> first = hashes_over_frames(20);
        // Guards the test itself: had the game stood still, the restore below would prove nothing.
        // Twenty frames are too few for the 16-bit counter to come round to the same value.
        EXPECT_NE(FrameCounter, frame);

        ASSERT_EQ(PortStateRestore(state, nullptr), 0);
        EXPECT_EQ(FrameCounter, frame);
        EXPECT_EQ(combined_hash(), at_capture);
        EXPECT_EQ(hashes_over_frames(20), first);
    }
}

// A block its owner refuses, early in the order or late, is found before anything is put
// back: run-ahead's kind of state then leaves the game where the hidden frames took it.
TEST_F(GameState, ARefusedBlockLeavesTheRunningGameWhole)
{
    ASSERT_NE(make(STATE_VRAM_GPU, STATE_AUDIO_NO_MUSIC, 0), nullptr);
    for (int b : {STATE_BLOCK_THREAD, STATE_BLOCK_SCHED, STATE_BLOCK_MODEL, STATE_BLOCK_KANJI, STATE_BLOCK_GPUSYS,
                  STATE_BLOCK_KERNEL, STATE_BLOCK_SND}) {
        SCOPED_TRACE(b);
        ASSERT_EQ(PortStateCapture(state, nullptr), 0);
        uint16_t captured = FrameCounter;
        // Moves the game off the captured frame, so that even a partly applied restore would show
        // in the counter, the hash or the picture.
        LiveGameFrames(3);
        uint64_t running = combined_hash();
        uint16_t frame = FrameCounter;
        std::vector<uint8_t> picture = vram_now();
        StateBlockEntry table[STATE_BLOCK_COUNT];
        PortStateBlockTable(state, table);
        std::vector<uint8_t> good(table[b].data, table[b].data + table[b].length);
        // The table points at the state's own bytes, so this spoils the state itself; the copy in
        // `good` is what lets it be mended below.
        memset(table[b].data, 0xFF, table[b].length);

        testing::internal::CaptureStderr();
        EXPECT_EQ(PortStateRestore(state, nullptr), -1);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(FrameCounter, frame);
        EXPECT_EQ(combined_hash(), running);
        EXPECT_EQ(vram_now(), picture);

        memcpy(table[b].data, good.data(), good.size());
        // The same state restores once its bytes are back, so the refusal came from the block's
        // content and did not use up the state.
        ASSERT_EQ(PortStateRestore(state, nullptr), 0);
        EXPECT_EQ(FrameCounter, captured);
        LiveGameFrames(1);
    }
}

TEST_F(GameState, TwoRestoresOfOneStateGiveTheSameHashes)
{
    ASSERT_NE(make(STATE_VRAM_CPU, STATE_AUDIO_ALL, 1), nullptr);
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    DeterminismHashes after[2];
    // Both restores come from a single capture, with seven frames run before each, so the first
    // must leave the state unchanged for the second. The comparison takes in every separate hash,
    // not just the combined one.
    for (DeterminismHashes &h : after) {
        LiveGameFrames(7);
        ASSERT_EQ(PortStateRestore(state, nullptr), 0);
        PortStateHashes(&h);
    }
    EXPECT_EQ(memcmp(&after[0], &after[1], sizeof after[0]), 0);
}

TEST_F(GameState, VideoMemoryComesBackInBothModes)
{
    for (int vram : {STATE_VRAM_CPU, STATE_VRAM_GPU}) {
        SCOPED_TRACE(vram);
        PortStateFree(state);
        ASSERT_NE(make(vram, STATE_AUDIO_NONE, 0), nullptr);
        RECT r = {100, 300, 64, 32};
        ClearImage(&r, 200, 40, 10);
        DrawSync(0);
        std::vector<uint8_t> before = vram_now();
        ASSERT_EQ(PortStateCapture(state, nullptr), 0);
        ClearImage(&r, 10, 220, 90);
        DrawSync(0);
        // The second colour must really have changed the picture, or a restore that did nothing
        // would pass.
        ASSERT_NE(vram_now(), before);
        ASSERT_EQ(PortStateRestore(state, nullptr), 0);
        EXPECT_EQ(vram_now(), before);
    }
}

TEST_F(GameState, StateFileLoadedLaterTakesTheGameBack)
{
    // LiveGameStart pointed XDG_DATA_HOME at its temporary folder, so the file lands there.
    std::string path = std::string(getenv("XDG_DATA_HOME")) + "/round.skvstate";
    uint64_t at_save = combined_hash();
    uint16_t frame = FrameCounter;
    std::vector<uint8_t> picture = vram_now();
    testing::internal::CaptureStderr();
    // The result is kept and checked only after the capture has ended, so a failed save cannot
    // leave stderr captured for the next test.
    int saved = PortStateSaveFile(path.c_str());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(saved, 0) << SDL_GetError();
    LiveGameFrames(15);
    RECT r = {0, 0, 1024, 512};
    ClearImage(&r, 1, 2, 3);
    DrawSync(0);

    testing::internal::CaptureStderr();
    int loaded = PortStateLoadFile(path.c_str());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 0) << SDL_GetError();
    EXPECT_EQ(FrameCounter, frame);
    EXPECT_EQ(combined_hash(), at_save);
    EXPECT_EQ(vram_now(), picture);
    LiveGameFrames(3);
}

TEST_F(GameState, DamagedFileLeavesTheRunningGameAlone)
{
    std::string path = std::string(getenv("XDG_DATA_HOME")) + "/damaged.skvstate";
    testing::internal::CaptureStderr();
    ASSERT_EQ(PortStateSaveFile(path.c_str()), 0) << SDL_GetError();
    testing::internal::GetCapturedStderr();
    FILE *f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    fseek(f, 5000, SEEK_SET);
    int c = fgetc(f);
    // Reading moved the position on by one, and C asks for a seek between a read and a write on
    // the same stream. The XOR flips one bit, so the byte differs whatever it held.
    fseek(f, 5000, SEEK_SET);
    fputc(c ^ 0x40, f);
    fclose(f);
    LiveGameFrames(4);
    uint64_t running = combined_hash();
    uint16_t frame = FrameCounter;
    EXPECT_EQ(PortStateLoadFile(path.c_str()), -1);
    EXPECT_STREQ(SDL_GetError(), "the state file is damaged");
    EXPECT_EQ(FrameCounter, frame);
    EXPECT_EQ(combined_hash(), running);
    std::filesystem::remove(path);
}

// A file with a good CRC whose thread block no thread owner would take: the load gets as far
// as the threads, then the running game is put back from the backup.
TEST_F(GameState, BlockAnOwnerRefusesPutsTheRunningGameBack)
{
    std::string path = std::string(getenv("XDG_DATA_HOME")) + "/refused.skvstate";
    testing::internal::CaptureStderr();
    ASSERT_EQ(PortStateSaveFile(path.c_str()), 0) << SDL_GetError();
    testing::internal::GetCapturedStderr();
    std::vector<uint8_t> file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Blocks start after the 40-byte header, each as an 8-byte length and then its bytes: one of
    // 104 bytes moves `at` on by 112. The loop ends on the thread block's length.
    size_t at = 40;
    for (int b = 0; b < STATE_BLOCK_THREAD; ++b) {
        uint64_t length;
        memcpy(&length, &file[at], 8);
        at += 8 + length;
    }
    // Skips the length, which must stay right for the file to be read, and overwrites just the 104
    // bytes of the block.
    memset(&file[at + 8], 0xFF, 104);
    // The header keeps the CRC of everything after it at offset 36. Without a new one the load
    // would stop at the damage check and never reach the thread owner.
    uint32_t crc = static_cast<uint32_t>(crc32_z(crc32(0, Z_NULL, 0), &file[40], file.size() - 40));
    memcpy(&file[36], &crc, 4);
    // The unnamed stream is closed at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());

    LiveGameFrames(6);
    uint64_t running = combined_hash();
    uint16_t frame = FrameCounter;
    std::vector<uint8_t> picture = vram_now();
    testing::internal::CaptureStderr();
    EXPECT_EQ(PortStateLoadFile(path.c_str()), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(SDL_GetError(), "the state could not be restored");
    EXPECT_NE(err.find("thread block refused"), std::string::npos) << err;
    EXPECT_EQ(FrameCounter, frame);
    EXPECT_EQ(combined_hash(), running);
    EXPECT_EQ(vram_now(), picture);
    LiveGameFrames(3);
    std::filesystem::remove(path);
}

} // namespace
