/*
 * Writes ranking text and grade symbols as sprites into a bank for each display buffer. Both draw
 * calls go through walk_text, which moves the pen, while their lambdas choose the cell and report
 * the advance. The counts grow until flush_ranking_sprites links the bank and resets them, so it
 * has to run before the display index changes. init_ranking_font must run before drawing, since
 * the writers set only position and texel word.
 */
#include "game/records/ranking_font.h"

#include "game/present/display.h"
#include "game/present/fonts.h"
#include "game/records/ranking_page.h"
#include "port/model_render.h"

#include <cstring>

RankingFontBank RankingFont[2];
uint16_t ranking_palette[RANKING_COLOURS];
static int32_t RankingTextMode;

static void prepare_sprite(SpriteRecord &s, int w, int h)
{
    InitSprite(&s);
    set_packet_colour(s.code, grey_word(128));
    s.uv_clut = texel_word(0, 0, ranking_palette[0]);
    s.wh = screen_xy(w, h);
}

void init_ranking_font(void)
{
    // The palette is filled before the sprites, whose preparation reads entry 0. Entries 8 and 15
    // first get rows 8 and 15 from the loop and are then moved to rows 16 and 17.
    ranking_palette[0] = font_clut_row(0, 0);
    for (int i = 1; i < RANKING_COLOURS; i++) ranking_palette[i] = MakeClutWord(TEXT_CLUT_X, i);
    ranking_palette[8] = MakeClutWord(TEXT_CLUT_X, 16);
    ranking_palette[15] = MakeClutWord(TEXT_CLUT_X, 17);
    memset(RankingFont, 0, sizeof RankingFont);
    for (RankingFontBank &bank : RankingFont) {
        for (SpriteRecord &s : bank.font) prepare_sprite(s, 12, 12);
        for (SpriteRecord &s : bank.symbol) prepare_sprite(s, 16, 12);
    }
}

int font_cell_of_char(char c, int *u, int *v)
{
    static const char k_symbols[] = "#$%&'.!?*_";
    // strchr would match the string's terminator for a NUL, so that case is kept out.
    const char *symbol = c ? strchr(k_symbols, c) : nullptr;
    int cu = 0, cv = 0, found = 1;
    // A row holds 21 letters, 21 * 12 = 252 texels, because a 22nd would pass the 256 a texture
    // coordinate can reach. 'W' is the second cell of the next row, u = 12 and v = 12.
    if (c >= 'A' && c <= 'U')
        cu = 12 * (c - 'A');
    else if (c >= 'V' && c <= 'Z')
        cu = 12 * (c - 'V'), cv = 12;
    else if (c == 'y' || c == 'z')
        cu = c == 'y' ? 60 : 72, cv = 12;
    else if (symbol)
        cu = 12 * static_cast<int>(symbol - k_symbols), cv = 24;
    else if (c >= '0' && c <= '9')
        cu = 12 * (c - '0'), cv = 36;
    else if (c == ':')
        cu = 121, cv = 36;
    else
        found = 0;
    *u = cu;
    *v = cv;
    return found;
}

// A colour outside the palette draws with entry 0.
static uint16_t palette_entry(int colour)
{
    return colour >= 0 && colour < RANKING_COLOURS ? ranking_palette[colour] : ranking_palette[0];
}

// A sprite past the bank's room is dropped; the pen still moves.
static void put_sprite(SpriteRecord *bank, uint16_t &count, int room, int x, int y, int u, int v, uint16_t clut)
{
    // Tested before the index is used, so the count stops at the room and the flush loop stays
    // inside the bank.
    if (count >= room) return;
    SpriteRecord &s = bank[count++];
    s.xy = screen_xy(x, y);
    s.uv_clut = texel_word(u, v, clut);
}

// A newline moves the pen 12 pixels down and back to x; every other character is
// put at the pen, and the putter answers how far the pen moves on.
template <typename Put>
static void walk_text(int x, int y, const char *text, Put put)
{
    int pen_x = x, pen_y = y;
    for (const char *p = text; *p; p++) {
        if (*p == '\n') {
            pen_x = x;
            pen_y += 12;
            continue;
        }
        pen_x += put(*p, pen_x, pen_y);
    }
}

void draw_ranking_text(int x, int y, const char *text, int colour)
{
    RankingFontBank &bank = RankingFont[current_display_index & 1];
    bool narrow = colour == RANKING_NARROW;
    // RANKING_NARROW is a spacing request and not a palette index, so entry 0 is chosen for it.
    uint16_t clut = palette_entry(narrow ? 0 : colour);
    walk_text(x, y, text, [&](char c, int pen_x, int pen_y) {
        int u, v;
        if (font_cell_of_char(c, &u, &v))
            put_sprite(bank.font, bank.font_count, RANKING_FONT_ROOM, pen_x, pen_y, u, v, clut);
        // A character without a cell, such as a space, still advances. "1:23" takes 12 + 8 + 12 +
        // 12 = 44 pixels normally and 10 + 6 + 10 + 10 = 36 when narrow.
        return c == ':' ? (narrow ? 6 : 8) : (narrow ? 10 : 12);
    });
}

void draw_grade_symbols(int x, int y, const char *text, int colour)
{
    RankingFontBank &bank = RankingFont[current_display_index & 1];
    uint16_t clut = palette_entry(colour);
    walk_text(x, y, text, [&](char c, int pen_x, int pen_y) {
        // Symbols lie side by side at v = 48, so 'c' starts at u = 32; other characters leave a
        // 16-pixel gap.
        if (c >= 'a' && c <= 'j')
            put_sprite(bank.symbol, bank.symbol_count, GRADE_SYMBOL_ROOM, pen_x, pen_y, 16 * (c - 'a'), 48, clut);
        return 16;
    });
}

int32_t ranking_text_mode(int32_t value)
{
    // Because -1 means read, it cannot itself be stored as a mode.
    if (value != -1) RankingTextMode = value;
    return RankingTextMode;
}

// Each link goes to the head: the page is drawn first, then the symbols, then the letters.
void flush_ranking_sprites(void)
{
    int b = current_display_index & 1;
    RankingFontBank &bank = RankingFont[b];
    OrderingTableEntry *entry = current_ot_entry(OT_RANKING);
    for (int i = 0; i < bank.font_count; i++) PortLinkPrimitive(entry, &bank.font[i]);
    for (int i = 0; i < bank.symbol_count; i++) PortLinkPrimitive(entry, &bank.symbol[i]);
    PortLinkPrimitive(entry, &RankingPage.block[b].font_page);
    // Only the counts are reset; the linked packets stay in place until the picture is drawn,
    // while the other buffer's bank is filled.
    bank.font_count = bank.symbol_count = 0;
}
