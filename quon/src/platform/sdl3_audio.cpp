/*
 * Feeds mixed sound to SDL's default playback device through a stream whose callback runs on SDL's
 * audio thread. Init starts the mixer, then creates the mutex before the stream, because the
 * callback takes that mutex; shutdown destroys the two in reverse order. The stream and mutex
 * pointers double as the open or closed state, so locking, pausing and resuming do nothing while
 * they are null.
 */
#include "platform/sdl3_audio.h"

#include "quon/log/log.h"
#include "quon/spu/spu.h"

#include <SDL3/SDL.h>

#include <cstring>

static bool g_audio_initialised;
static SDL_Mutex *g_audio_mutex;
static SDL_AudioStream *g_audio_stream;

void Quon_AudioLock()
{
    if (g_audio_mutex) SDL_LockMutex(g_audio_mutex);
}

void Quon_AudioUnlock()
{
    if (g_audio_mutex) SDL_UnlockMutex(g_audio_mutex);
}

int Quon_AudioInit()
{
    if (g_audio_initialised) return 0;
    Quon_SpuInit();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && !SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        QUON_LOGE("failed to init SDL audio: %s", SDL_GetError());
        return -1;
    }
    g_audio_mutex = SDL_CreateMutex();
    if (!g_audio_mutex) {
        QUON_LOGE("failed to create audio mutex: %s", SDL_GetError());
        return -1;
    }
    const SDL_AudioSpec spec = {SDL_AUDIO_S16LE, 2, 44100};
    g_audio_stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, Quon_AudioCallback, nullptr);
    if (!g_audio_stream) {
        QUON_LOGE("failed to open audio device: %s", SDL_GetError());
        SDL_DestroyMutex(g_audio_mutex);
        g_audio_mutex = nullptr;
        return -1;
    }
    // SDL opens the device paused, so nothing plays until this call; a failure is only logged and
    // init still succeeds.
    if (!SDL_ResumeAudioStreamDevice(g_audio_stream)) QUON_LOGW("failed to resume audio device: %s", SDL_GetError());
    g_audio_initialised = true;
    return 0;
}

void Quon_AudioCallback(void *, SDL_AudioStream *stream, int additional_amount, int)
{
    if (additional_amount <= 0) return;
    int16_t buffer[2048 * 2];
    std::memset(buffer, 0, sizeof buffer);
    Quon_AudioLock();
    // A frame is 4 bytes, two 16-bit channels, so a request for 10000 bytes is 2500 frames, mixed
    // as 2048 and then 452.
    for (int frames = additional_amount / 4; frames > 0;) {
        int n = frames < 2048 ? frames : 2048;
        Quon_SpuMix(buffer, n);
        SDL_PutAudioStreamData(stream, buffer, 4 * n);
        frames -= n;
    }
    Quon_AudioUnlock();
}

void Quon_AudioPause()
{
    if (g_audio_stream) SDL_PauseAudioStreamDevice(g_audio_stream);
}

void Quon_AudioResume()
{
    if (g_audio_stream) SDL_ResumeAudioStreamDevice(g_audio_stream);
}

int Quon_AudioIsPaused()
{
    // With no stream open the output counts as paused.
    return g_audio_stream ? (SDL_AudioStreamDevicePaused(g_audio_stream) ? 1 : 0) : 1;
}

void Quon_AudioShutdown()
{
    if (g_audio_stream) {
        SDL_DestroyAudioStream(g_audio_stream);
        g_audio_stream = nullptr;
    }
    if (g_audio_mutex) {
        SDL_DestroyMutex(g_audio_mutex);
        g_audio_mutex = nullptr;
    }
    g_audio_initialised = false;
}
