// The music board's block: a load takes a block only when its clocks are ones the board
// can run from and brings the chips' records into range, so the next frames run within
// the board's memory, and the state saves, loads and saves to the same bytes before and after.
#include "fuzz/fuzz_support.h"
#include "port/board_memory.h"
#include "port/music/music_board.h"
#include "tests/fixtures/romset_parts.h"

#include <cstdlib>
#include <cstring>

static FuzzBytes g_start(MUSIC_STATE_SIZE);

static void save(void *block)
{
    PortMusicStateSave(block);
}

static bool load(const void *block)
{
    return PortMusicStateLoad(block) == 0;
}

static uint8_t *copy(const std::vector<uint8_t> &v)
{
    uint8_t *p = static_cast<uint8_t *>(malloc(v.size()));
    memcpy(p, v.data(), v.size());
    return p;
}

static void send(uint8_t byte)
{
    uint8_t *latch = static_cast<uint8_t *>(PortBoardToHost(BOARD_SOUND_LATCH));
    latch[0] = byte;
    latch[1] = 0;
    PortMusicFrame();
}

// The synthetic set's music program, its ROMs and a tune it plays.
void FuzzSetUp(void)
{
    std::vector<uint8_t> program = romset_music_program(), samples = romset_music_samples(), dsp = romset_dsp_rom();
    PortMusicInit(copy(program), program.size(), copy(samples), copy(dsp), dsp.size());
    PortMusicStateSave(g_start.data());
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    PortMusicStateLoad(g_start.data());
    seeds.push_back(g_start);
    FuzzBytes block(MUSIC_STATE_SIZE);
    for (uint8_t byte : {0x04, 0x11, 0x00, 0x00}) {
        send(byte);
        PortMusicFrame();
        PortMusicStateSave(block.data());
        seeds.push_back(block);
    }
    PortMusicStateLoad(g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < MUSIC_STATE_SIZE) return 0;
    PortMusicStateLoad(g_start.data());
    if (PortMusicStateLoad(data) != 0) return 0;
    FuzzCheckSaveLoadSave(MUSIC_STATE_SIZE, save, load);
    send(0x04);
    FUZZ_CHECK(g_music.bank < 16 && g_music.sample_count <= MUSIC_MAX_SAMPLES);
    FuzzCheckSaveLoadSave(MUSIC_STATE_SIZE, save, load);
    return 0;
}
