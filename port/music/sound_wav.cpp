// The WAV recorder: each vertical blank's sound processor output with the music
// added, in emulated time; the header is kept true as the file grows, so a recording
// whose program is killed still plays.
#include "port/music/sound_start.h"

#include "platform/plat_file_stream.h"
#include "port/music/music_board.h"
#include "port/record_file.h"
#include "quon/spu/spu.h"

#include <cstdio>
#include <cstring>

namespace {

// 44100 frames a second at the frame rate of 59.8260978565 Hz.
constexpr double FRAMES_PER_VBLANK = 737.1364936048326;
constexpr uint32_t CHUNK = 2048;
// A quarter of a second of the recording: at most that is left uncounted by a kill.
constexpr uint32_t HEADER_EVERY_VBLANKS = 15;

struct {
    int on;      // WAV mode: the mixers run every vertical blank, into the file or not
    int writing; // the file still takes samples
    int fd;
    int seekable; // its header can be rewritten: a pipe keeps its first, of unknown length
    uint32_t frames;
    double carry;
    uint32_t vblanks;
    char path[RECORD_PATH_SIZE];
} g_wav;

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
// counts more than the file holds.
int WriteHeader(void)
{
    if (!g_wav.seekable) return 1;
    uint8_t header[44];
    PortWavHeader(header, g_wav.frames);
    return Quon_StreamPut(g_wav.fd, 0, header, sizeof header);
}

// The header counts what the file holds, and the file takes nothing more; 1, or 0 when
// that could not be written.
int StopWriting(void)
{
    g_wav.writing = 0;
    int ok = WriteHeader();
    return Quon_StreamClose(g_wav.fd) && ok;
}

void Failed(void)
{
    PortRecordFileFailed("sound", g_wav.path, "; recording stopped");
    StopWriting();
}

void Full(void)
{
    fprintf(stderr, "[sound] %s holds the most a WAV header counts (%lu frames, 6 h 45 min); recording stopped\n",
            g_wav.path, (unsigned long)WAV_MAX_FRAMES);
    if (!StopWriting()) PortRecordFileFailed("sound", g_wav.path, "");
}

// Appends k rendered frames, as many as the header can still count.
void Append(const int16_t *buffer, uint32_t k)
{
    uint32_t fit = PortWavFramesToWrite(g_wav.frames, k);
    if (fit > 0 && !PortRecordFileAppend(g_wav.fd, buffer, 4ull * fit)) {
        Failed();
        return;
    }
    g_wav.frames += fit;
    if (fit < k) Full();
}

} // namespace

uint32_t PortWavFramesToWrite(uint32_t written, uint32_t wanted)
{
    uint32_t room = WAV_MAX_FRAMES - written;
    return wanted < room ? wanted : room;
}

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

// A header that counted no frames for good would have a reader of the pipe take none.
void PortWavStreamHeader(uint8_t header[44])
{
    PortWavHeader(header, 0);
    Put32(header + 4, 0xFFFFFFFFu);
    Put32(header + 40, 0xFFFFFFFFu);
}

int PortWavOpen(const char *path)
{
    snprintf(g_wav.path, sizeof g_wav.path, "%s", path);
    int fd = PortRecordFileCreate("sound", "SKV_WAV", path);
    if (fd < 0) return -1;
    int seekable = Quon_StreamSeekable(fd);
    uint8_t header[44];
    if (seekable)
        PortWavHeader(header, 0);
    else
        PortWavStreamHeader(header);
    if (!PortRecordFileAppend(fd, header, sizeof header)) {
        PortRecordFileFailed("sound", path, "");
        Quon_StreamClose(fd);
        return -1;
    }
    Quon_SpuInit();
    g_wav.on = g_wav.writing = 1;
    g_wav.fd = fd;
    g_wav.seekable = seekable;
    g_wav.frames = 0;
    g_wav.carry = 0;
    g_wav.vblanks = 0;
    return 0;
}

// After a failed write the mixers still run, so the game's sound goes on as it would.
void PortWavFrame(void)
{
    if (!g_wav.on) return;
    double t = g_wav.carry + FRAMES_PER_VBLANK;
    uint32_t n = (uint32_t)t;
    g_wav.carry = t - n;
    static int16_t buffer[2 * CHUNK];
    while (n > 0) {
        uint32_t k = n < CHUNK ? n : CHUNK;
        Quon_SpuMix(buffer, (int)k);
        PortMusicMixInto(buffer, (int)k);
        if (g_wav.writing) Append(buffer, k);
        n -= k;
    }
    if (g_wav.writing && ++g_wav.vblanks % HEADER_EVERY_VBLANKS == 0 && !WriteHeader()) Failed();
}

void PortWavFinish(void)
{
    if (g_wav.writing && !StopWriting()) PortRecordFileFailed("sound", g_wav.path, "");
    g_wav.on = 0;
}
