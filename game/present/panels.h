#pragma once
// The head-up panel beside each field: label sprites and the grade mark, the
// four panel numbers, the all-clear and streak counters, the level with the
// next section level and the gravity gauge. Layout 0 is one field, 1 versus,
// 2 two fields without versus.
#include "game/present/packets.h"

#include <cstdint>

constexpr int PANEL_SPRITES = 10;
constexpr int PANEL_LAYOUTS = 3;

struct PanelPackets {
    SpriteRecord sprite[2][2][PANEL_SPRITES]; // player, buffer
    SpriteRecord counter_icon[2];
    SpriteRecord all_clear_icon[2][2];
    GouraudQuadRecord gauge_back[2][2];
    GouraudQuadRecord gauge_fill[2][2];
    DrawModeRecord mode[2];
    uint32_t gauge_blink;
};
extern PanelPackets Panel;

// Prepares the digit banks and panel packets and loads the colour strip.
void init_number_sprites(void);
void draw_player_panel(int layout);
void draw_grade_panel(int layout);
// Also clamps each shown player's level to 999 and to its section's level,
// written back into the player's record.
void draw_level_counter(int layout);
// Where a player's grade mark is shown on a one-field or two-field screen.
void grade_mark_place(int player, int16_t *x, int16_t *y);
