#pragma once
// The text layers: three double-buffered sprite lists (the back list, the menu
// font and the big font) that the writers fill during a frame and the text
// flush links into the display buffer being built.
#include "game/present/packets.h"

#include <cstdint>

constexpr int TEXT_BACK_ROOM = 128;
constexpr int TEXT_MENU_ROOM = 768;
constexpr int TEXT_BIG_ROOM = 512;
// Colour bit 7: half the background plus half the glyph.
constexpr int TEXT_SEMI_TRANSPARENT = 0x80;

struct TextLayers {
    Sprite8Record back[2][TEXT_BACK_ROOM];
    Sprite8Record menu[2][TEXT_MENU_ROOM];
    SpriteRecord big[2][TEXT_BIG_ROOM];
    DrawModeRecord back_mode[2];
    DrawModeRecord menu_mode[2];
    DrawModeRecord big_mode[2];
    uint16_t back_count[2];
    uint16_t menu_count[2];
    uint16_t big_count[2];
};
extern TextLayers Text;

void init_text_layers(void);
void flush_text(void);
void draw_text(int x, int y, const char *text, int colour);
void draw_big_text(int x, int y, const char *text, int colour);
void draw_text_back(int x, int y, const char *text, int colour);
