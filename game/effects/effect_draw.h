#pragma once
// What the effect kinds share: the game's flags, the buffer being built, the
// additive draw mode, colour fades, points of a field projected to the screen
// and the glow and square images placed by the start-up graphics.
#include "game/effects/effect_work.h"
#include "game/present/packets.h"

#include <cstdint>

struct PlayerRecord;

// Texture page of the start-up images (x 320, y 0, 4-bit, added to the background).
constexpr uint16_t EFFECT_IMAGE_PAGE = 0x25;
constexpr uint16_t GLOW_CLUT = 0x2014;
constexpr uint16_t SQUARE_CLUT = 0x2B94;
// Page word of the additive draw mode: the background plus the primitive.
constexpr uint16_t ADDITIVE_PAGE = 32;

uint32_t effect_flags(void);
int effect_buffer(void);
void link_effect(int entry, void *packet);
void init_additive_modes(DrawModeRecord (&mode)[2]);
void play_effect_sound(int effect);
PlayerRecord *target_player(int index);

// One eighth off each channel (v - v / 8), and a quarter rounded up (v - ceil(v / 4)).
uint32_t fade_eighth(uint32_t rgb);
int fade_quarter_up(int v);

// The screen point of a field point through the player's field transform.
void project_field_point(const PlayerRecord *player, int x, int y, int z, int16_t *sx, int16_t *sy);

void init_triangle(GouraudTriangleRecord &t, uint32_t c0, uint32_t c1, uint32_t c2);
void set_triangle(GouraudTriangleRecord &t, int x0, int y0, int x1, int y1, int x2, int y2);
void init_line(GouraudLineRecord &l);
void set_line(GouraudLineRecord &l, int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1);
// A semi-transparent quad textured from the start-up images.
void init_image_quad(TexturedQuadPacket &q, uint16_t clut, int u0, int v0, int u1, int v1);
void set_quad_corners(TexturedQuadPacket &q, const int (&x)[4], const int (&y)[4]);
