// The WAV recorder: each vertical blank's sound processor output with the music
// added, in emulated time; the header is kept true as the file grows, so a recording
// whose program is killed still plays.
#include "port/music/sound_start.h"

#include "port/music/music_board.h"
#include "quon/spu/spu.h"

#include <cstdio>
#include <cstring>

namespace {

// 44100 frames a second at the frame rate of 59.8260978565 Hz.
constexpr double FRAMES_PER_VBLANK = 737.1364936048326;
constexpr uint32_t CHUNK = 2048;
// A quarter of a second of the recording: at most that is left uncounted by a kill.
constexpr uint32_t HEADER_EVERY_VBLANKS = 15;

FILE *g_wav;
uint32_t g_frames;
double g_carry;
uint32_t g_vblanks;

void Put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void Put32(uint8_t *p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// The samples go to the file before the header that counts them, so the header never
// counts more than the file holds. A pipe keeps its first header: one written again would
// land among the samples.
void WriteHeader(void)
{
    uint8_t header[44];
    PortWavHeader(header, g_frames);
    if (fflush(g_wav) != 0 || fseek(g_wav, 0, SEEK_SET) != 0) return;
    fwrite(header, 1, sizeof header, g_wav);
    fseek(g_wav, 0, SEEK_END);
    fflush(g_wav);
}

} // namespace

void PortWavHeader(uint8_t header[44], uint32_t frames)
{
    memcpy(header, "RIFF", 4);
    Put32(header + 4, 36 + 4 * frames);
    memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, 2);
    Put32(header + 24, 44100);
    Put32(header + 28, 176400);
    Put16(header + 32, 4);
    Put16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    Put32(header + 40, 4 * frames);
}

int PortWavOpen(const char *path)
{
    FILE *f = fopen(path, "wb");
    if (!f) return -1;
    Quon_SpuInit();
    uint8_t header[44];
    PortWavHeader(header, 0);
    fwrite(header, 1, sizeof header, f);
    fseek(f, 0, SEEK_END);
    g_wav = f;
    g_frames = 0;
    g_carry = 0;
    g_vblanks = 0;
    return 0;
}

// Counts only the frames the file took.
void PortWavFrame(void)
{
    if (!g_wav) return;
    double t = g_carry + FRAMES_PER_VBLANK;
    uint32_t n = (uint32_t)t;
    g_carry = t - n;
    static int16_t buffer[2 * CHUNK];
    while (n > 0) {
        uint32_t k = n < CHUNK ? n : CHUNK;
        Quon_SpuMix(buffer, (int)k);
        PortMusicMixInto(buffer, (int)k);
        g_frames += (uint32_t)fwrite(buffer, 4, k, g_wav);
        n -= k;
    }
    if (++g_vblanks % HEADER_EVERY_VBLANKS == 0) WriteHeader();
}

void PortWavFinish(void)
{
    if (!g_wav) return;
    WriteHeader();
    fclose(g_wav);
    g_wav = nullptr;
}
