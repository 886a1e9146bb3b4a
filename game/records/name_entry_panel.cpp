/*
 * Draws the name-entry panel from sprites prepared once per player and display buffer.
 * init_name_entry_sprites fixes each picture's size, texels and colour, so drawing a frame only
 * sets positions and links the chosen pieces. The time and the name are written as text through
 * the ranking font, and draw_entered_name picks colours from the entry's counters to make them
 * blink.
 */
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "game/present/numbers.h"
#include "game/records/name_entry.h"
#include "game/records/ranking_font.h"
#include "port/model_render.h"

NameEntrySprites NameEntryPanel[2][2];

struct PanelPicture {
    uint8_t w, h, u, v;
};

static const PanelPicture k_pictures[NAME_ENTRY_SPRITES] = {
    {62, 16, 0, 98},    {32, 16, 80, 98},   {24, 8, 120, 98},   {75, 16, 0, 130},  {75, 16, 75, 130},
    {75, 16, 150, 130}, {75, 16, 0, 114},   {75, 16, 0, 130},   {75, 16, 75, 130}, {75, 16, 150, 130},
    {75, 16, 0, 114},   {44, 16, 160, 98},  {75, 2, 74, 128},
};
// First sprite of each table's place pictures and the one for no place. The pictures are repeated
// for table B because a record holds one position and one link, and both tables may show the same
// place at once.
enum : int { PLACE_A = 3, NO_PLACE_A = 6, PLACE_B = 7, NO_PLACE_B = 10 };

void init_name_entry_sprites(int player)
{
    for (NameEntrySprites &set : NameEntryPanel[player & 1]) {
        for (int i = 0; i < NAME_ENTRY_SPRITES; i++) {
            SpriteRecord &s = set.sprite[i];
            const PanelPicture &pic = k_pictures[i];
            InitSprite(&s);
            SetPacketRawTexture(&s, 1);
            set_packet_colour(s.code, grey_word(128));
            s.uv_clut = texel_word(pic.u, pic.v, font_clut(0));
            s.wh = screen_xy(pic.w, pic.h);
        }
        DrawModePacket(&set.mode, 0, 1, font_tpage(1));
    }
}

int name_panel_x(int player)
{
    // One field puts the panel at 122 for either player; with two fields each player has a
    // separate x.
    if (!(*PlayWords.game_flags & GF_TWO_FIELDS)) return 122;
    return player ? 225 : 19;
}

static int place_sprite(unsigned bits, int first, int none)
{
    int place = place_of_code(bits);
    // For table A, code 2 is place 1 and selects sprite 3 + 1 = 4; code 0 selects sprite 6.
    return place < 0 ? none : first + place;
}

void draw_name_entry(const NameEntryRecord *e, const PlayerRecord *p)
{
    int player = p->index & 1, x = name_panel_x(player);
    NameEntrySprites &set = NameEntryPanel[player][current_display_index & 1];
    const int pieces[7][2] = {{0, 44},
                              {place_sprite(e->place & 0x7u, PLACE_A, NO_PLACE_A), 64},
                              {1, 90},
                              {place_sprite((e->place >> 4) & 0x7u, PLACE_B, NO_PLACE_B), 110},
                              {2, 188},
                              {11, 136},
                              {12, 171}};
    OrderingTableEntry *entry = current_ot_entry(OT_NAME_ENTRY);
    for (const int *piece : pieces) {
        SpriteRecord &s = set.sprite[piece[0]];
        s.xy = screen_xy(x, piece[1]);
        PortLinkPrimitive(entry, &s);
    }
    // Linked last so that it is drawn first and sets the texture page for the sprites above.
    PortLinkPrimitive(entry, &set.mode);
    draw_ranking_text(x, 158, format_frame_time(p->grade_time), RANKING_NARROW);
}

void draw_entered_name(const NameEntryRecord *e, int player)
{
    int x = name_panel_x(player) + 25;
    if (e->state == NAME_FINAL_WAIT) {
        char name[5] = {e->name[0], e->name[1], e->name[2], e->name[3], 0};
        // Bit 1 of the countdown changes every two frames, so the whole name blinks between
        // colours 8 and 15.
        draw_ranking_text(x, 185, name, e->right_hold & 2 ? 8 : 15);
        return;
    }
    if (e->state != NAME_ENTERING) return;
    // Bit 2 of the timer changes every four frames; only the glyph at the cursor blinks.
    int cursor_colour = e->timer & 4 ? 8 : 15;
    for (int i = 0; i < 4; i++) {
        if (!e->name[i]) continue;
        char one[2] = {e->name[i], 0};
        // Glyphs are drawn one by one so the cursor can have its own colour; 12 pixels matches the
        // font's normal advance.
        draw_ranking_text(x + 12 * i, 185, one, i == e->cursor ? cursor_colour : 8);
    }
}
