/*
 * Puts the fonts and their colour tables into video memory and hands out the words that packets
 * need to use them. The two built-in fonts share the rows of TextColourRows, and text_palette maps
 * text colours to those rows. Three more fonts are read from files through one shared RAM buffer
 * and placed according to FontPlaces, which the page and table lookups also read. A file that
 * fails to load is reported and skipped, so start-up carries on without that font.
 */
#include "game/present/fonts.h"

#include "game/cabinet/rom_files.h"
#include "game/ending/ending.h"
#include "game/flow/startup_graphics.h"
#include "game/main/ram_layout.h"
#include "game/present/font_glyphs.h"
#include "port/board_memory.h"
#include "port/frame_hook.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/tim.h"

#include <cstdio>

// Holds colour table words, not colours. The first 16 entries serve the menu font and the rest the
// big font.
uint16_t text_palette[TEXT_PALETTE_ENTRIES];

// Indices 1-7 are the glyphs' shadow, 8-15 their bodies from top to bottom.
const uint16_t TextColourRows[TEXT_COLOUR_ROWS][16] = {
    {0x0000, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
     0xFFFF, 0xFFFF},
    {0x0000, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x03FF, 0x03FF, 0x03FF, 0x03FF, 0x03FF, 0x03FF,
     0x03FF, 0x03FF},
    {0x0000, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x001F, 0x001F, 0x001F, 0x001F, 0x001F, 0x001F,
     0x001F, 0x001F},
    {0x0000, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0xFC1F, 0xFC1F, 0xFC1F, 0xFC1F, 0xFC1F, 0xFC1F,
     0xFC1F, 0x7C1F},
    {0x0000, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0xFD40, 0xFD40, 0xFD40, 0x7D40, 0xFD40, 0xFD40,
     0xFD40, 0x7D40},
    {0x0000, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0xFFE1, 0xFFE0, 0xFFE0, 0xFFE0, 0xFFE0, 0xFFE0,
     0xFFE0, 0x7FE0},
    {0x0000, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x03E0, 0x03E0, 0x03E0, 0x03E0, 0x03E0, 0x03E0,
     0x03E0, 0x03E0},
    {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x8001, 0x8001, 0x8001, 0x8001, 0x8001, 0x8001,
     0x8001, 0x0001},
    {0x0000, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0x8421, 0xFFFF, 0xEF7B, 0xFBBD, 0xFFFF, 0xE35A, 0xD294,
     0xDEB6, 0x6AF8},
    {0x0000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8008, 0x00FF, 0x015F, 0x01DF, 0x023F, 0x02BF, 0x031F,
     0x039F, 0x03FF},
    {0x0000, 0x8001, 0x8401, 0x8801, 0x8C01, 0x9001, 0x9401, 0x9C01, 0xFDCE, 0xE990, 0xD952, 0xC515, 0xB4D7, 0xA09A,
     0x905C, 0x001F},
    {0x0000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8008, 0x801F, 0x903F, 0xA07F, 0xB4BF, 0xC4DF, 0xD91F,
     0xE95F, 0x7D9F},
    {0x0000, 0x8001, 0x8401, 0x8801, 0x8C01, 0x9001, 0x9401, 0x9C01, 0xFD91, 0xFDAD, 0xFDC9, 0xFDE5, 0xFE66, 0xFEE8,
     0xFF6A, 0x7FEC},
    {0x0000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8007, 0xFF01, 0xF322, 0xE744, 0xDB65, 0xD387, 0xC7A8,
     0xBBCA, 0x33EC},
    {0x0000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8007, 0x0300, 0x8324, 0x8348, 0x836D, 0x8391, 0x83B6,
     0x83DA, 0x03FF},
    {0x0000, 0x7C00, 0x7C40, 0x7C80, 0x7CC0, 0x7D00, 0x7D40, 0x7D80, 0x001F, 0x009F, 0x013F, 0x01BF, 0x025F, 0x02DF,
     0x037F, 0x03FF},
    {0x0000, 0x8421, 0x000E, 0xA9B0, 0xBA54, 0xA9D1, 0xA1F5, 0x9A58, 0x969B, 0x96DC, 0xA6FC, 0xB31C, 0xBF1B, 0xCB3B,
     0xDB5B, 0xFFFF},
    {0x0000, 0x8421, 0x000E, 0x9557, 0x9557, 0x9557, 0x9557, 0x9557, 0x9557, 0x9557, 0x9557, 0x9557, 0x9557, 0x9557,
     0x9557, 0x9557},
};

const FontPlace FontPlaces[FONT_COUNT] = {{384, 0, 0, 487}, {448, 0, 64, 487}, {512, 0, 128, 487}};

// The big font's entries 24 and 31 take the two rows after the menu rows.
static const uint8_t k_palette_rows[TEXT_PALETTE_ENTRIES] = {0, 1, 2, 3, 4, 5, 6, 7, 8,  9, 10, 11, 12, 13, 14, 15,
                                                             0, 1, 2, 3, 4, 5, 6, 7, 16, 9, 10, 11, 12, 13, 14, 17};

void init_text_palette(void)
{
    // This only computes where the rows lie. The colours arrive with upload_menu_font and
    // upload_big_font, and text drawn before that would use whatever is in video memory.
    for (int i = 0; i < TEXT_PALETTE_ENTRIES; i++) text_palette[i] = MakeClutWord(TEXT_CLUT_X, k_palette_rows[i]);
}

void upload_clut_row(uint16_t clut, int x_offset, const uint16_t *colours, int count)
{
    // Takes the table word apart again: the low six bits count steps of 16 pixels and the rest is
    // the line. The word 0x7EC9 gives x 144, y 507. The offset allows part of a table to be
    // replaced.
    RECT r = {static_cast<int16_t>(16 * (clut & 63) + x_offset), static_cast<int16_t>(clut >> 6),
              static_cast<int16_t>(count), 1};
    LoadImage(&r, colours);
}

static void upload_colour_rows(int first, int last)
{
    for (int row = first; row <= last; row++)
        upload_clut_row(MakeClutWord(TEXT_CLUT_X, row), 0, TextColourRows[row], 16);
}

void upload_menu_font(void)
{
    upload_sprite_image(&MenuFont.head, 960, 0);
    // The big font uses most of these rows too, so its text also needs this upload.
    upload_colour_rows(0, 15);
}

void upload_big_font(void)
{
    // The menu font is 64 lines high, so the big font starts directly below it.
    upload_sprite_image(&BigFont.head, 960, 64);
    // Only the two extra rows are sent here, those behind palette entries 24 and 31.
    upload_colour_rows(16, 17);
}

int upload_tim_at(const void *tim, uint32_t size, const FontPlace *place)
{
    TimInfo info;
    // The reader works from a cursor, so it is set to this image before each read.
    SetTimCursor(tim, size);
    if (!ReadNextTim(&info)) return -1;
    RECT image = *info.imageRect;
    // Only the position is replaced; width and height still come from the file, so a larger image
    // would spill over its neighbours.
    image.x = place->image_x;
    image.y = place->image_y;
    LoadImage(&image, info.imagePixels);
    // An image without a colour table is accepted and leaves the table area of its place as it
    // was.
    if (info.clutRect) {
        RECT clut = *info.clutRect;
        clut.x = place->clut_x;
        clut.y = place->clut_y;
        LoadImage(&clut, info.clutPixels);
    }
    PortFrameHook(0);
    return 0;
}

int32_t load_present_file(const char *name)
{
    for (int i = 0; i < ROM_LOAD_TRIES; i++) {
        // Every load writes to the same buffer, so the caller has to finish with one file before
        // asking for the next. A size of 0 counts as loaded.
        int32_t size = load_rom_file(ConsoleRamImage + RAM_LOAD_BUFFER, name);
        if (size >= 0) return size;
    }
    fprintf(stderr, "[present] %s could not be loaded; going on without it\n", name);
    return -1;
}

void load_fonts(void)
{
    static const char *const k_names[FONT_COUNT] = {"TIM/T_FONT1.TIM", "TIM/T_FONT2.TIM", "TIM/T_FONT3.TIM"};
    setup_staff_roll();
    for (int i = 0; i < FONT_COUNT; i++) {
        int32_t size = load_present_file(k_names[i]);
        // Going on to the next file keeps each font at its own place, so one missing font does not
        // shift the others.
        if (size < 0) continue;
        if (upload_tim_at(ConsoleRamImage + RAM_LOAD_BUFFER, static_cast<uint32_t>(size), &FontPlaces[i]))
            fprintf(stderr, "[present] %s is no usable image; its font is left out\n", k_names[i]);
    }
}

uint16_t font_tpage(int font)
{
    // The unsigned remainder keeps any number inside the table, negative ones included: with three
    // fonts, both 3 and -1 select font 0.
    const FontPlace &p = FontPlaces[static_cast<unsigned>(font) % FONT_COUNT];
    return MakeTexturePageWord(0, 1, p.image_x, p.image_y);
}

uint16_t font_clut(int font)
{
    return font_clut_row(font, 0);
}

uint16_t font_clut_row(int font, int row)
{
    const FontPlace &p = FontPlaces[static_cast<unsigned>(font) % FONT_COUNT];
    // Rows count down from the font's first table line, so row 2 of font 1 lies at (64, 489). The
    // row itself is not limited here.
    return MakeClutWord(p.clut_x, p.clut_y + row);
}

uint8_t *name_entry_record(int player)
{
    // Any player number other than 0 selects the second record. The result points into the RAM
    // image itself, so writes through it change the stored entry.
    return ConsoleRamImage + (player ? RAM_NAME_ENTRY_1 : RAM_NAME_ENTRY_0);
}
