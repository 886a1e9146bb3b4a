// The music board's block on a small program of its own: a load takes a block only when its clocks are ones the board
// can run from and brings the chips' records into range, so the next frames run within
// the board's memory, and the state saves, loads and saves to the same bytes before and after.
#include "fuzz/fuzz_support.h"
#include "port/board_memory.h"
#include "port/music/music_board.h"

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

// Halts between interrupts; the timer interrupt writes the last command byte into voice 0's
// rate, the NMI reads the latch.
static const uint8_t k_program[] = {
    0xF3, 0x31, 0xF0, 0xFF, 0xED, 0x56, 0xFB, // DI; LD SP,0xFFF0; IM 1; EI
    0x76, 0x18, 0xFD,                         // HALT; JR back to it
};
static const uint8_t k_timer[] = {
    0xF5, 0x3A, 0x07, 0xD0, 0xE6, 0x80, 0x28, 0x0E,       // PUSH AF; LD A,(0xD007); AND 0x80; JR Z,done
    0x3A, 0x00, 0xF0, 0x32, 0x00, 0xD0, 0x32, 0x01, 0xD0, // LD A,(0xF000); LD (0xD000),A; LD (0xD001),A
    0x3E, 0x02, 0x32, 0x02, 0xD0,                         // LD A,2; LD (0xD002),A
    0xF1, 0xFB, 0xED, 0x4D,                               // done: POP AF; EI; RETI
};
static const uint8_t k_nmi[] = {0xF5, 0xDB, 0x00, 0x32, 0x00, 0xF0, 0xF1, 0xED, 0x45}; // IN A,(0) into 0xF000

static void send(uint8_t byte)
{
    uint8_t *latch = static_cast<uint8_t *>(PortBoardToHost(BOARD_SOUND_LATCH));
    latch[0] = byte;
    latch[1] = 0;
    PortMusicFrame();
}

void FuzzSetUp(void)
{
    uint8_t *program = static_cast<uint8_t *>(calloc(MUSIC_PROGRAM_ROM, 1));
    memcpy(program, k_program, sizeof k_program);
    memcpy(program + 0x38, k_timer, sizeof k_timer);
    memcpy(program + 0x66, k_nmi, sizeof k_nmi);
    uint8_t *samples = static_cast<uint8_t *>(malloc(MUSIC_SAMPLE_ROM));
    for (uint32_t i = 0; i < MUSIC_SAMPLE_ROM; i++) samples[i] = static_cast<uint8_t>(i * 29 + (i >> 11));
    uint8_t *dsp = static_cast<uint8_t *>(calloc(MUSIC_DSP_ROM_BYTES, 1));
    PortMusicInit(program, MUSIC_PROGRAM_ROM, samples, dsp, MUSIC_DSP_ROM_BYTES);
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
