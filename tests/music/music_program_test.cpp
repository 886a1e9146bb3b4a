// The synthetic set's music program on the board: it greets the power-on, takes the game's
// commands a byte a blank and plays or stops its tunes through the DSP chip.
#include "port/board_memory.h"
#include "tests/fixtures/romset_parts.h"
#include "tests/music/music_fixture.h"

#include <cstdlib>
#include <cstring>

namespace {

void StartSyntheticBoard(void)
{
    std::vector<uint8_t> program = romset_music_program(), samples = romset_music_samples(), dsp = romset_dsp_rom();
    auto copy = [](const std::vector<uint8_t> &v) {
        uint8_t *p = static_cast<uint8_t *>(malloc(v.size()));
        std::memcpy(p, v.data(), v.size());
        return p;
    };
    MusicStart({});
    PortMusicInit(copy(program), program.size(), copy(samples), copy(dsp), dsp.size());
}

// The loudest sample of the next blanks.
int Peak(int frames)
{
    int peak = 0;
    for (int f = 0; f < frames; f++) {
        PortMusicFrame();
        for (int i = 0; i < 2 * g_music.sample_count; i++) peak = std::max(peak, std::abs((int)g_music.samples[i]));
    }
    return peak;
}

// As the game sends a command: an idle blank, the high byte, the low byte.
void Send(uint16_t command)
{
    PortMusicFrame();
    MusicSetLatch(command >> 8);
    PortMusicFrame();
    MusicSetLatch(command & 0xFF);
    PortMusicFrame();
}

TEST_F(MusicTest, TheSyntheticProgramGreetsThePowerOnAndThenFallsSilent)
{
    StartSyntheticBoard();
    EXPECT_GT(Peak(30), 1000);
    Peak(60);
    EXPECT_EQ(Peak(10), 0);
}

TEST_F(MusicTest, TheSyntheticProgramPlaysAndStopsItsTunesOnCommand)
{
    StartSyntheticBoard();
    Peak(120);
    Send(0x3001);
    Send(0x0409);
    EXPECT_GT(Peak(60), 1000);
    EXPECT_EQ(MusicLatch(), 0xFFFF);
    EXPECT_EQ(g_music.nmi_pending, 0); // every byte was read
    Send(0x0000);
    Peak(5);
    EXPECT_EQ(Peak(10), 0);
    // Stereo places the voices apart; mono puts them in the middle.
    Send(0x0420);
    Peak(30);
    int16_t left = 0, right = 0;
    for (int i = 0; i < g_music.sample_count; i++) {
        left = std::max(left, g_music.samples[2 * i]);
        right = std::max(right, g_music.samples[2 * i + 1]);
    }
    EXPECT_NE(left, right);
}

// Skipping the halted Z80's idle cycles changes nothing the board can show.
TEST_F(MusicTest, SkippingHaltedCyclesChangesNoStateAndNoSample)
{
    std::vector<std::vector<uint8_t>> blocks[2];
    std::vector<std::vector<int16_t>> samples[2];
    for (int skip = 0; skip < 2; skip++) {
        PortMusicSetHaltSkip(skip);
        StartSyntheticBoard();
        for (int frame = 0; frame < 40; frame++) {
            if (frame == 10) MusicSetLatch(0x04);
            if (frame == 11) MusicSetLatch(0x20);
            PortMusicFrame();
            std::vector<uint8_t> block(PortMusicStateSize());
            PortMusicStateSave(block.data());
            blocks[skip].push_back(block);
            samples[skip].emplace_back(g_music.samples, g_music.samples + 2 * g_music.sample_count);
        }
    }
    PortMusicSetHaltSkip(1);
    for (int frame = 0; frame < 40; frame++) {
        EXPECT_EQ(blocks[0][frame], blocks[1][frame]) << frame;
        EXPECT_EQ(samples[0][frame], samples[1][frame]) << frame;
    }
}

} // namespace
