#pragma once
// The full-screen still picture behind the playfields (a stage background,
// or another picture shown the same way), its white-to-black change at the
// start of a versus match, and the two logo strips of the attract sequence.
#include "game/present/packets.h"

#include <cstdint>

// Left (256 pixels) and right (64 pixels) part of the picture, per display buffer.
struct StageBackground {
    int32_t slot;
    int32_t dimmed;
    uint8_t state;
    uint8_t running;
    uint8_t shown; // a picture was uploaded; nothing is drawn until then
    SpriteRecord sprite[2][2];
    DrawModeRecord mode[2][2];
};
extern StageBackground Background;

// The index of the stage background last loaded; the play screen compares it
// with the section count.
extern uint8_t StageBackgroundIndex;

struct LogoSprites {
    uint8_t shown;
    SpriteRecord sprite[2][2]; // buffer, logo
    DrawModeRecord mode[2][2];
};
extern LogoSprites Logos;

// A change of picture made ready in the other slot; nothing reads it.
struct BackgroundChange {
    int32_t value;
    int32_t index;
    uint8_t *buffer;
    int32_t slot;
    char name[16];
};
extern BackgroundChange PreparedBackground;

constexpr int BACKGROUND_DIMMED = 0x100;

// n: -1 for background 0, else the index plus BACKGROUND_DIMMED for the dimmed
// picture; returns 1.
int load_stage_background(int n);
// Sends a loaded picture to the current slot; 0, or -1 (nothing sent, nothing
// drawn) when the data is no picture.
int upload_background_picture(const void *tim, uint32_t size);
void setup_background_sprites(void);
void draw_stage_background(void);
void draw_background_picture(void);
const char *background_name(int index);
void prepare_background_change(int value, int index);
// One step of the versus change of picture; whether it is running.
int update_background_fade(void);

void load_logos(void);
void draw_logo(int logo);
// "TIM/Q.TIM" as the picture.
void show_full_picture(void);
