/*
 * Turns strings into sprites in three lists and hands those lists to the ordering table. The three
 * draw calls differ only in the style they pass to write_text, which walks the string, moves a pen
 * and calls the style's put function for each visible glyph. The put functions append to the list
 * of the buffer that current_display_index selects, so flush_text must run before that index
 * changes. init_text_layers has to come first, because the writers fill in only position, texel,
 * palette and transparency.
 */
#include "game/present/text.h"

#include "game/present/display.h"
#include "game/present/fonts.h"
#include "port/model_render.h"

#include <cstring>
#include <initializer_list>

TextLayers Text;

// Both fonts sit in the 4-bit page at (960, 0).
constexpr int TEXT_PAGE = 15;
// 0x80 in each channel is neutral brightness, at which texture blending leaves a glyph's colours
// as they are.
constexpr uint32_t RAW_GLYPH = 0x808080u;

template <class Sprite>
static void prepare_sprite(Sprite &s, void (*init)(void *))
{
    init(&s);
    set_packet_colour(s.code, RAW_GLYPH);
    SetPacketRawTexture(&s, 1);
}

void init_text_layers(void)
{
    memset(&Text, 0, sizeof Text);
    init_text_palette();
    for (int b = 0; b < 2; b++) {
        for (Sprite8Record &s : Text.back[b]) prepare_sprite(s, InitSprite8);
        for (Sprite8Record &s : Text.menu[b]) prepare_sprite(s, InitSprite8);
        for (SpriteRecord &s : Text.big[b]) {
            prepare_sprite(s, InitSprite);
            s.wh = screen_xy(12, 12);
        }
        // A sprite packet has no texture page of its own, so each list carries a draw-mode packet;
        // page 15 starts at x = 15 * 64 = 960.
        for (DrawModeRecord *m : {&Text.back_mode[b], &Text.menu_mode[b], &Text.big_mode[b]})
            DrawModePacket(m, 0, 1, TEXT_PAGE);
    }
}

// How one list lays its glyphs out.
struct TextStyle {
    int line_step;
    int space_advance;
    int glyph_advance;
    int palette_base;
    // Places the next glyph of this buffer's list; false when the list is full.
    bool (*put)(int x, int y, uint8_t ch, uint16_t clut, int colour);
};

template <class Sprite, int Room>
static bool put_sprite(Sprite (&list)[Room], uint16_t &count, int x, int y, int u, int v, uint16_t clut, int colour)
{
    if (count >= Room) return false;
    Sprite &s = list[count++];
    // Set on each use because the records are reused: a glyph of an earlier frame may have left
    // the other setting.
    SetPacketSemiTransparent(&s, colour & TEXT_SEMI_TRANSPARENT);
    s.xy = screen_xy(x, y);
    s.uv_clut = texel_word(u, v, clut);
    return true;
}

static bool put_menu(int x, int y, uint8_t ch, uint16_t clut, int colour)
{
    int b = current_display_index & 1;
    return put_sprite(Text.menu[b], Text.menu_count[b], x, y, menu_glyph_u(ch), menu_glyph_v(ch), clut, colour);
}

static bool put_back(int x, int y, uint8_t ch, uint16_t clut, int colour)
{
    int b = current_display_index & 1;
    return put_sprite(Text.back[b], Text.back_count[b], x, y, menu_glyph_u(ch), menu_glyph_v(ch), clut, colour);
}

static bool put_big(int x, int y, uint8_t ch, uint16_t clut, int colour)
{
    int b = current_display_index & 1;
    return put_sprite(Text.big[b], Text.big_count[b], x, y, big_glyph_u(ch), big_glyph_v(ch), clut, colour);
}

// For "A B" written at x, the menu style puts B at x + 8 + 6 = x + 14, the back style at x + 16.
static const TextStyle k_menu_style = {8, 6, 8, 0, put_menu};
static const TextStyle k_back_style = {8, 8, 8, 0, put_back};
// Big glyphs are 12 pixels wide but advance 9, so neighbouring cells overlap by 3; their colours
// start at palette entry 16.
static const TextStyle k_big_style = {12, 9, 9, 16, put_big};

// Bit 6 of the colour is ignored; an entry past the palette draws nothing, and
// a glyph that finds its list full is dropped.
static void write_text(const TextStyle &style, int x, int y, const char *text, int colour)
{
    // Colour 0x85 in the big font gives 16 + 5 = entry 21; bit 7 is masked here and reaches the
    // put function through colour.
    int entry = style.palette_base + (colour & 0x3F);
    if (entry >= TEXT_PALETTE_ENTRIES) return;
    uint16_t clut = text_palette[entry];
    int pen_x = x, pen_y = y;
    for (const uint8_t *p = reinterpret_cast<const uint8_t *>(text); *p; p++) {
        if (*p == '\n') {
            pen_x = x;
            pen_y += style.line_step;
        } else if (*p == ' ') {
            pen_x += style.space_advance;
        } else {
            style.put(pen_x, pen_y, *p, clut, colour);
            pen_x += style.glyph_advance;
        }
    }
}

void draw_text(int x, int y, const char *text, int colour)
{
    write_text(k_menu_style, x, y, text, colour);
}

void draw_big_text(int x, int y, const char *text, int colour)
{
    write_text(k_big_style, x, y, text, colour);
}

void draw_text_back(int x, int y, const char *text, int colour)
{
    write_text(k_back_style, x, y, text, colour);
}

// A later link is drawn earlier, so each list's draw-mode packet goes in last.
template <class Sprite>
static void link_list(OrderingTableEntry *entry, Sprite *list, uint16_t &count, DrawModeRecord &mode)
{
    for (int i = 0; i < count; i++) PortLinkPrimitive(entry, &list[i]);
    PortLinkPrimitive(entry, &mode);
    count = 0;
}

void flush_text(void)
{
    int b = current_display_index & 1;
    link_list(current_ot_entry(OT_BACK_TEXT), Text.back[b], Text.back_count[b], Text.back_mode[b]);
    link_list(current_ot_entry(OT_TEXT), Text.menu[b], Text.menu_count[b], Text.menu_mode[b]);
    // Menu and big text share one ordering-table entry; the big list is linked second, so it is
    // drawn first and menu text lies over it.
    link_list(current_ot_entry(OT_TEXT), Text.big[b], Text.big_count[b], Text.big_mode[b]);
}
