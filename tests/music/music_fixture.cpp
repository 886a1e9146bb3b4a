/*
 * Puts the music board into a known state and stands in for the audio streams. MusicStart clears
 * the board's clocks and memory, builds the ROM images and passes them to PortMusicInit, while the
 * fake stream operations keep a byte count and a list of calls instead of sound.
 */
#include "tests/music/music_fixture.h"

#include "port/board_memory.h"

#include <cstdlib>
#include <cstring>

FakeStream g_fake_stream;

// Every test starts from a board fresh from power-on: clocks, lines and bank at zero.
void MusicStart(const std::vector<uint8_t> &image, uint8_t (*fill)(uint32_t offset))
{
    g_music.bank = 0;
    g_music.latch = 0;
    g_music.nmi_pending = g_music.int_pending = g_music.interrupt_counter = 0;
    g_music.sample_clock = 0;
    g_music.tick_fraction = 0;
    g_music.stats = {0, -1, 0, 0, 0, 0};
    std::memset(g_music.ram, 0, sizeof g_music.ram);
    // 0xFFFF means no command is waiting; another word would raise an NMI in the first blank.
    MusicSetLatch(0xFFFF);
    uint8_t *program = static_cast<uint8_t *>(calloc(MUSIC_PROGRAM_ROM, 1));
    for (uint32_t i = 0; i < MUSIC_PROGRAM_ROM; i++) program[i] = i < image.size() ? image[i] : fill ? fill(i) : 0;
    uint8_t *samples = static_cast<uint8_t *>(calloc(MUSIC_SAMPLE_ROM, 1));
    uint8_t *dsp = static_cast<uint8_t *>(calloc(MUSIC_DSP_ROM_BYTES, 1));
    PortMusicInit(program, MUSIC_PROGRAM_ROM, samples, dsp, MUSIC_DSP_ROM_BYTES);
}

void MusicSetLatch(uint16_t word)
{
    // The low byte comes first: 0x00A5 is stored as A5 00.
    uint8_t *latch = static_cast<uint8_t *>(PortBoardToHost(BOARD_SOUND_LATCH));
    latch[0] = (uint8_t)word;
    latch[1] = (uint8_t)(word >> 8);
}

uint16_t MusicLatch(void)
{
    const uint8_t *latch = static_cast<const uint8_t *>(PortBoardToHost(BOARD_SOUND_LATCH));
    return (uint16_t)(latch[0] | latch[1] << 8);
}

static int FakeQueued(SDL_AudioStream *)
{
    return g_fake_stream.queued;
}

static bool FakePut(SDL_AudioStream *, const void *, int bytes)
{
    g_fake_stream.puts.push_back(bytes);
    // Nothing here drains the queue, so it grows until a clear or until a test sets it.
    g_fake_stream.queued += bytes;
    return true;
}

static bool FakeClear(SDL_AudioStream *)
{
    g_fake_stream.clears++;
    g_fake_stream.queued = 0;
    return true;
}

static bool FakeRatio(SDL_AudioStream *, float ratio)
{
    g_fake_stream.ratios.push_back(ratio);
    return true;
}

static int FakeGet(SDL_AudioStream *, void *, int)
{
    return 0;
}

const MusicStreamOps k_fake_stream_ops = {FakeQueued, FakePut, FakeClear, FakeRatio, FakeGet};

SDL_AudioStream *FakeStreamHandle(void)
{
    // Only an address to pass around: the fakes ignore it, and real stream calls must not receive
    // it.
    return reinterpret_cast<SDL_AudioStream *>(&g_fake_stream);
}

void MusicTest::TearDown()
{
    // Both handles go before the operations are reset, so the default ones never meet a fake
    // handle.
    g_music.device = nullptr;
    g_music.converter = nullptr;
    PortMusicSetStreamOps(nullptr);
}
