#pragma once
// The sound processor's output on the default playback device, and the mutex
// that keeps the mixer (SDL's audio thread) and register writers apart.

struct SDL_AudioStream;

// Re-entrant: run-ahead holds it across frames in which register writes take it
// again. Both are no-ops while no audio output is open.
void Quon_AudioLock();
void Quon_AudioUnlock();

int Quon_AudioInit();
void Quon_AudioCallback(void *userdata, SDL_AudioStream *stream, int additional_amount, int total_amount);
void Quon_AudioPause();
void Quon_AudioResume();
int Quon_AudioIsPaused();
void Quon_AudioShutdown();
