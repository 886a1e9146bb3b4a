#pragma once
// The two built-in font images: 4-bit texels, two to a byte (the left one in
// the low half), glyph bodies in the bright indices 8-15 shaded from top to
// bottom and a shadow in index 1.
#include "game/flow/startup_graphics.h"

#include <cstdint>

constexpr int MENU_FONT_WIDTH = 128, MENU_FONT_HEIGHT = 64;
constexpr int BIG_FONT_WIDTH = 256, BIG_FONT_HEIGHT = 72;
constexpr uint8_t GLYPH_SHADOW = 1;

struct MenuFontImage {
    SpriteImageHeader head;
    uint8_t texels[MENU_FONT_HEIGHT][MENU_FONT_WIDTH / 2];
};

struct BigFontImage {
    SpriteImageHeader head;
    uint8_t texels[BIG_FONT_HEIGHT][BIG_FONT_WIDTH / 2];
};

// Menu glyph of code ch at (8 (ch mod 16), 8 ((ch div 16) mod 8)); big glyph
// of a code from 32 on at (12 (ch mod 16), 12 ((ch - 32) div 16)).
extern const MenuFontImage MenuFont;
extern const BigFontImage BigFont;

inline int font_texel(const uint8_t *row, int x)
{
    return (row[x / 2] >> (4 * (x & 1))) & 0xF;
}
