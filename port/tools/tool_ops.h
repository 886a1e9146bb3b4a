#pragma once
// What run-ahead and the test hooks ask of the save states, the audio lock and the
// presentation (and whether there is a picture at all): one table, so that tests can stand
// in for those owners.
#include <cstdint>

struct SaveState;
struct StateTimings;
struct DeterminismHashes;

struct PortToolOps {
    SaveState *(*state_create)(int vram_mode, int audio_mode, int keep_sound_ram);
    int (*state_capture)(SaveState *state, StateTimings *timings);
    int (*state_restore)(SaveState *state, StateTimings *timings);
    uint64_t (*state_hashes)(DeterminismHashes *hashes);
    void (*print_timings)(const char *label, const StateTimings *timings);
    int (*save_file)(const char *path);
    int (*load_file)(const char *path);
    void (*audio_lock)(void);
    void (*audio_unlock)(void);
    void (*set_present_flags)(int flags);
    void (*present)(void);
    int (*video_ready)(void);
};

extern PortToolOps PortTools;
