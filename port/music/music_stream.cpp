// The board's samples on their way out: its own playback stream with drift
// control, or the converter the WAV recorder draws 44100 Hz frames from.
#include "port/music/music_board.h"

#include "platform/plat_env.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Sends each blank's samples from g_music to a playback stream or to the WAV converter.
// PortMusicAudioInit opens one of the two at most, and only once the board is running;
// MusicStreamFrame then feeds it every blank. The playback path steers its queue length through
// the stream's rate, while PortMusicMixInto pulls resampled frames out of the converter. The
// per-blank calls go through g_ops, so they can be replaced, but opening the streams calls SDL
// directly.
static int Queued(SDL_AudioStream *stream)
{
    return SDL_GetAudioStreamQueued(stream);
}

static const MusicStreamOps k_sdl_ops = {Queued, SDL_PutAudioStreamData, SDL_ClearAudioStream,
                                         SDL_SetAudioStreamFrequencyRatio, SDL_GetAudioStreamData};
static const MusicStreamOps *g_ops = &k_sdl_ops;
static const uint8_t SilenceBlock[4 * MUSIC_TARGET_FRAMES] = {};

void PortMusicSetStreamOps(const MusicStreamOps *ops)
{
    g_ops = ops ? ops : &k_sdl_ops;
}

int PortMusicParseGain(const char *text, float *gain)
{
    char *end;
    double v = strtod(text, &end);
    // Text after the number is ignored, so "0.5x" gives 0.5; "inf" and "nan" parse but are turned
    // down here.
    int number = end != text && std::isfinite(v);
    *gain = number ? (float)v : 0.0f;
    return number;
}

// Keeps about 1200 frames queued before each blank's samples: silence when the
// queue runs dry, a fresh start when it has run far ahead, and a rate a little
// off 1 in between.
static void DriftControl(SDL_AudioStream *stream)
{
    MusicQueueStats &s = g_music.stats;
    // A frame is 4 bytes, two 16-bit channels.
    int q = g_ops->queued(stream), f = q / 4;
    s.vblanks++;
    // The first 60 blanks stay out of the queue figures, so start-up does not distort them.
    if (s.vblanks > 60) {
        if (f == 0) s.underruns++;
        if (s.fewest == -1 || f < s.fewest) s.fewest = f;
        if (f > s.most) s.most = f;
    }
    // With 800 bytes queued, f is 200 and 1000 frames of silence bring the queue to 1200. The
    // first blank's fill is not counted as a refill.
    if (q < MUSIC_REFILL_BYTES) {
        g_ops->put(stream, SilenceBlock, 4 * (MUSIC_TARGET_FRAMES - f));
        if (s.vblanks >= 2) s.refills++;
    }
    int bytes = 4 * g_music.sample_count;
    g_ops->put(stream, g_music.samples, bytes);
    // The limit is 9601 frames. Clearing also discards the samples just put, so they are queued
    // again.
    if (g_ops->queued(stream) >= MUSIC_OVERFLOW_BYTES) {
        g_ops->clear(stream);
        s.overflows++;
        g_ops->put(stream, g_music.samples, bytes);
        f = g_music.sample_count;
    } else {
        f = g_ops->queued(stream) / 4;
    }
    // 1500 queued frames give 1.00125, slightly faster playback that drains the queue; 600 give
    // 0.9975. The limits hold the change to half a percent.
    float r = 1.0f + (float)(f - MUSIC_TARGET_FRAMES) * 0.005f / (float)MUSIC_TARGET_FRAMES;
    g_ops->set_ratio(stream, r < 0.995f ? 0.995f : r > 1.005f ? 1.005f : r);
}

void MusicStreamFrame(void)
{
    if (g_music.device) DriftControl(g_music.device);
    if (g_music.converter) g_ops->put(g_music.converter, g_music.samples, 4 * g_music.sample_count);
}

static SDL_AudioSpec BoardSpec(void)
{
    // 8 MHz over 332.8 ticks a sample (19968000000 / 60000000) is 24038.46 Hz, cut to a whole
    // number.
    return SDL_AudioSpec{SDL_AUDIO_S16LE, 2, 24038};
}

void PortMusicAudioInit(int mode)
{
    const char *gain = Plat_EnvGet("SKV_MUSIC_GAIN");
    // Handled before the early return; an unset or empty variable leaves the gain as it was.
    if (gain && *gain && !PortMusicParseGain(gain, &g_music.gain))
        fprintf(stderr, "[music] SKV_MUSIC_GAIN: expected a decimal number; \"%s\" gives no music\n", gain);
    if (mode == MUSIC_AUDIO_NONE || !g_music.running) return;
    SDL_AudioSpec board = BoardSpec();
    if (mode == MUSIC_AUDIO_WAV) {
        SDL_AudioSpec wav = {SDL_AUDIO_F32LE, 2, 44100};
        g_music.converter = SDL_CreateAudioStream(&board, &wav);
        if (!g_music.converter) fprintf(stderr, "[music] no resampler: %s\n", SDL_GetError());
        return;
    }
    if (!SDL_WasInit(SDL_INIT_AUDIO) && !SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        fprintf(stderr, "[music] no audio: %s\n", SDL_GetError());
        return;
    }
    g_music.device = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &board, nullptr, nullptr);
    if (!g_music.device) {
        fprintf(stderr, "[music] no audio device: %s\n", SDL_GetError());
        return;
    }
    // The device stream applies the gain itself; on the WAV path MixSample does.
    SDL_SetAudioStreamGain(g_music.device, g_music.gain);
    // SDL opens the device stream paused, so nothing plays until this call.
    SDL_ResumeAudioStreamDevice(g_music.device);
}

// Clamped in floating point, then truncated toward zero.
static int16_t MixSample(int16_t sound, float music)
{
    float v = (float)sound + music * g_music.gain * 32768.0f;
    // At gain 1, sound 30000 plus music 0.25 makes 38192 and is held at 32767.
    v = v > 32767.0f ? 32767.0f : v >= -32768.0f ? v : -32768.0f;
    return (int16_t)v;
}

void PortMusicMixInto(int16_t *buffer, int frames)
{
    if (!g_music.converter || frames <= 0) return;
    float music[2 * 512];
    for (;;) {
        int want = frames < 512 ? frames : 512;
        int got = g_ops->get(g_music.converter, music, 8 * want);
        // A converted frame is 8 bytes, two floats. When the converter runs out or fails, the
        // remaining frames keep their sound without music.
        if (got < 8) return;
        int k = got / 8;
        for (int i = 0; i < 2 * k; i++) buffer[i] = MixSample(buffer[i], music[i]);
        buffer += 2 * k;
        if (k >= frames) return;
        frames -= k;
    }
}

void PortMusicQueueReport(void)
{
    const MusicQueueStats &s = g_music.stats;
    // Up to 60 blanks no queue figures have been gathered, and fewest would still be -1.
    if (!g_music.device || s.vblanks <= 60) return;
    fprintf(stderr,
            "[stats] music queue: %d to %d frames before each blank's samples (target %d), %ld underruns, %ld "
            "refills, %ld overflows dropped\n",
            s.fewest, s.most, MUSIC_TARGET_FRAMES, (long)s.underruns, (long)s.refills, (long)s.overflows);
}
