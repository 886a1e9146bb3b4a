#pragma once
// The fonts in video memory: the two built-in fonts with their colour rows,
// the three ROM fonts at their fixed places, the upload helpers and the text
// palette, and the players' name-entry records.
#include <cstdint>

constexpr int TEXT_PALETTE_ENTRIES = 32;
constexpr int TEXT_COLOUR_ROWS = 18;
constexpr int TEXT_CLUT_X = 992;
constexpr int FONT_COUNT = 3;
constexpr int ROM_LOAD_TRIES = 10;

// Colour-table words of the text colours: the menu font uses entry c, the big font 16 + c.
extern uint16_t text_palette[TEXT_PALETTE_ENTRIES];
// Row r of 16 console colours at video memory (992, r).
extern const uint16_t TextColourRows[TEXT_COLOUR_ROWS][16];

struct FontPlace {
    int16_t image_x, image_y;
    int16_t clut_x, clut_y;
};
extern const FontPlace FontPlaces[FONT_COUNT];

void init_text_palette(void);

inline int menu_glyph_u(uint8_t ch)
{
    return 8 * (ch % 16);
}
inline int menu_glyph_v(uint8_t ch)
{
    return 8 * (ch / 16 % 8);
}
inline int big_glyph_u(uint8_t ch)
{
    return 12 * (ch % 16);
}
// Codes below 32 have no glyph; they land above the big font, outside its image.
inline int big_glyph_v(uint8_t ch)
{
    return 64 + 12 * ((ch - 32) / 16);
}

void upload_menu_font(void);
void upload_big_font(void);
void upload_clut_row(uint16_t clut, int x_offset, const uint16_t *colours, int count);
// Sends a loaded TIM's image and colour table to the place and waits for the
// drawing; 0, or -1 (nothing sent) when the data is no TIM or a block reads
// past `size` bytes.
int upload_tim_at(const void *tim, uint32_t size, const FontPlace *place);

// Loads and uploads the three ROM fonts; a font the ROM set lacks, or that is
// no image, is reported and left out.
void load_fonts(void);
// Loads a ROM file into the load buffer, trying a bounded number of times; its
// size, or -1 after a message naming it.
int32_t load_present_file(const char *name);

uint16_t font_tpage(int font);
uint16_t font_clut(int font);
uint16_t font_clut_row(int font, int row);

uint8_t *name_entry_record(int player);
