#pragma once
// Full-screen fades: an overlay tile drawn last in each frame whose grey ramps
// over a number of frames, darkening (subtracting) or brightening (adding).
#include "game/present/packets.h"

#include <cstdint>

enum : uint8_t {
    FADE_DARKEN = 0,
    FADE_UNDARKEN = 1,
    FADE_BRIGHTEN = 2,
    FADE_UNBRIGHTEN = 3,
    FADE_FLASH = 6,
    FADE_TYPES = 7,
};

struct FadeState {
    uint8_t active;
    uint8_t done;
    uint8_t type;
    uint8_t parameter;
    uint8_t phase;
    int16_t frames;
    int16_t counter;
    DrawModeRecord mode[2];
    TileRecord tile[2];
    GouraudQuadRecord band[2];
    uint32_t step;
    uint32_t accumulator;
    uint16_t level;
};
extern FadeState Fade;

// 0 when the fade is installed; 1, changing nothing, while one is active or
// for a type that names no fade.
int start_fade(int type, int parameter, int frames);
void stop_fade(void);
void run_fade(void);
