#pragma once
// The 12-pixel sprite font of the records and its 16x12 grade symbols: callers
// write text into per-buffer banks during a frame, the main loop links the banks
// of the buffer being built once a frame.
#include "game/present/packets.h"

#include <cstdint>

constexpr int RANKING_FONT_ROOM = 96;
constexpr int GRADE_SYMBOL_ROOM = 8;
constexpr int RANKING_COLOURS = 16;
// Colour index of the narrow advance, drawn with palette entry 0.
constexpr int RANKING_NARROW = 255;
// Ordering-table entries of the records' layers (higher entries are drawn first).
enum : int { OT_RANKING_GLOW = 66, OT_RANKING = 68, OT_RANKING_BARS = 69 };

struct RankingFontBank {
    SpriteRecord font[RANKING_FONT_ROOM];
    SpriteRecord symbol[GRADE_SYMBOL_ROOM];
    uint16_t font_count;
    uint16_t symbol_count;
};
extern RankingFontBank RankingFont[2];
extern uint16_t ranking_palette[RANKING_COLOURS];

// The palette and both buffers' banks, with their counts 0.
void init_ranking_font(void);
void draw_ranking_text(int x, int y, const char *text, int colour);
void draw_grade_symbols(int x, int y, const char *text, int colour);
// 1 and the cell of a character of the font; 0 with u = v = 0 for one without.
int font_cell_of_char(char c, int *u, int *v);
// -1 reads the mode word; any other value is stored and returned.
int32_t ranking_text_mode(int32_t value);
void flush_ranking_sprites(void);
