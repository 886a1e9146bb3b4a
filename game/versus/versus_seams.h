#pragma once
// What the versus match and its items call in the game flow, the effect
// objects and the sound requests. Each is reached through a pointer so the
// match runs headless; the defaults are the real routines, but for the play screen's,
// which the game flow aims at its own.
#include <cstdint>

struct VersusServices {
    void (*play_sound_scaled)(int bank, int effect, int voice, int percent, int fine);
    void (*queue_music)(uint16_t command);
    void (*release_voice)(int voice);
    void (*stop_all_voices)(void);
    void (*draw_field)(void);
    void (*draw_play_screen)(void);   // with the flow's play-screen frame record
    void (*init_frame_sprites)(void); // the same record
    void (*run_objects)(void);
    void (*init_object_pool)(void);
    void (*end_all_objects)(void); // every effect object's state := 2
    void (*draw_stage_background)(void);
    int (*start_fade)(int type, int unused, int frames);
    void (*stop_fade)(void);
    void (*set_default_camera)(void);
    void (*set_display_mask)(int on);
};

extern VersusServices VersusSeams;

void reset_versus_seams(void);
