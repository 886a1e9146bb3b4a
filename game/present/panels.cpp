/*
 * Fills in and links the panels beside the fields: sprites, grade mark, numbers, level gauge and
 * counters. Places come from tables indexed by layout, player half and item. init_number_sprites
 * prepares the packets of both display buffers once; after that the drawing functions patch and
 * link the packets of the buffer being built. Numbers go through the digit banks and so need
 * flush_number_sprites later in the same frame. The streak icon is shared work: draw_player_panel
 * places it and draw_grade_panel links it, so both must run for it to appear correctly.
 */
#include "game/present/panels.h"

#include "game/play/grades.h"
#include "game/play/play_move.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "game/present/numbers.h"
#include "game/versus/versus_state.h"
#include "port/board_memory.h"
#include "port/model_render.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/tim.h"

#include <cstdio>
#include <cstring>

PanelPackets Panel;

// An item with shown 0 is skipped by the sprite, number and level drawing. The streak icon, the
// all-clear icons and grade_mark_place use the coordinates without looking at shown.
struct Place {
    uint8_t shown;
    int16_t x, y;
};

struct SpriteShape {
    uint8_t w, h, u, v;
};

// Indexed like the items of k_sprite_places. Item 2 is the grade mark; its u and v here are
// replaced by set_grade_mark before it is linked.
static const SpriteShape k_panel_shapes[PANEL_SPRITES] = {
    {20, 8, 0, 68}, {20, 8, 40, 60}, {28, 26, 0, 0}, {52, 6, 80, 52}, {42, 16, 144, 52},
    {24, 8, 0, 52}, {24, 8, 0, 52},  {20, 8, 0, 60}, {14, 6, 40, 52}, {42, 16, 144, 68},
};

static const Place k_sprite_places[PANEL_LAYOUTS][2][PANEL_SPRITES] = {
    {{{1, 113, 14},
      {0, 246, 45},
      {1, 83, 22},
      {0, 246, 56},
      {1, 69, 52},
      {1, 86, 79},
      {1, 86, 123},
      {1, 89, 161},
      {0, 211, 210},
      {0, 210, 55}},
     {{1, 113, 14},
      {0, 246, 45},
      {1, 210, 22},
      {0, 246, 56},
      {0, 0, 55},
      {1, 210, 79},
      {1, 210, 123},
      {1, 210, 161},
      {0, 211, 210},
      {1, 210, 52}}},
    {{{1, 12, 14},
      {0, 280, 20},
      {0, 107, 25},
      {0, 280, 40},
      {0, 107, 55},
      {0, 107, 85},
      {0, 107, 170},
      {0, 109, 158},
      {0, 12, 202},
      {0, 0, 0}},
     {{1, 216, 14},
      {0, 280, 20},
      {0, 186, 25},
      {0, 280, 40},
      {0, 172, 55},
      {0, 190, 85},
      {0, 190, 170},
      {0, 190, 158},
      {0, 216, 202},
      {0, 0, 0}}},
    {{{1, 12, 14},
      {0, 280, 20},
      {1, 107, 22},
      {0, 280, 40},
      {0, 107, 55},
      {1, 108, 79},
      {1, 108, 123},
      {1, 108, 161},
      {0, 12, 202},
      {1, 108, 52}},
     {{1, 216, 14},
      {0, 280, 20},
      {1, 186, 22},
      {0, 280, 40},
      {1, 171, 52},
      {1, 189, 79},
      {1, 189, 123},
      {1, 192, 161},
      {0, 235, 202},
      {0, 172, 55}}},
};

// Points to the next grade, the second counter, the score, the time.
static const Place k_number_places[PANEL_LAYOUTS][2][4] = {
    {{{1, 110, 67}, {0, 285, 138}, {1, 110, 133}, {1, 121, 203}},
     {{1, 210, 67}, {0, 285, 138}, {1, 210, 133}, {1, 121, 203}}},
    {{{0, 107, 70}, {0, 107, 140}, {0, 107, 180}, {1, 121, 202}},
     {{0, 214, 70}, {0, 214, 140}, {0, 214, 180}, {0, 235, 202}}},
    {{{1, 108, 67}, {0, 107, 140}, {1, 108, 133}, {1, 18, 202}},
     {{1, 213, 67}, {0, 214, 140}, {1, 213, 133}, {1, 223, 202}}},
};

// The level's digits, the gauge, the next section level's digits.
static const Place k_level_places[PANEL_LAYOUTS][2][3] = {
    {{{1, 85, 182}, {1, 86, 193}, {1, 85, 198}}, {{1, 208, 182}, {1, 209, 193}, {1, 208, 198}}},
    {{{1, 107, 179}, {1, 108, 190}, {1, 107, 195}}, {{1, 188, 179}, {1, 189, 190}, {1, 188, 195}}},
    {{{1, 107, 182}, {1, 108, 193}, {1, 107, 198}}, {{1, 188, 182}, {1, 189, 193}, {1, 188, 198}}},
};

// These places and the all-clear ones are used as they stand, while the sprite and number tables
// get 10 rows added when drawn.
static const Place k_counter_icon_places[PANEL_LAYOUTS][2] = {
    {{1, 50, 215}, {1, 280, 215}}, {{1, 30, 217}, {1, 290, 217}}, {{1, 90, 25}, {1, 290, 25}}};
static const Place k_all_clear_places[PANEL_LAYOUTS][2] = {
    {{1, 93, 102}, {1, 210, 102}}, {{1, 108, 102}, {1, 196, 102}}, {{1, 108, 102}, {1, 196, 102}}};

static uint32_t game_flags(void)
{
    return *PlayWords.game_flags;
}

static int this_buffer(void)
{
    return current_display_index & 1;
}

// A layout from outside the three shows the single-field panel.
static int bounded_layout(int layout)
{
    return layout >= 0 && layout < PANEL_LAYOUTS ? layout : 0;
}

// The halves a layout shows: layout 0 has one, which player 2's record takes
// while player 2 plays alone.
struct Halves {
    int first, count;
};

static Halves shown_halves(int layout)
{
    if (layout) return {0, 2};
    return {game_flags() & GF_PLAYING_P2 ? 1 : 0, 1};
}

static bool reversed(const PlayerRecord *p)
{
    return p->flags & PF_MODE_REV;
}

static void prepare_sprite(SpriteRecord &s, int w, int h, int u, int v)
{
    InitSprite(&s);
    set_packet_colour(s.code, grey_word(128));
    SetPacketRawTexture(&s, 1);
    s.wh = screen_xy(w, h);
    s.uv_clut = texel_word(u, v, font_clut(0));
}

static void set_uv(SpriteRecord &s, int u, int v, uint16_t clut)
{
    s.uv_clut = texel_word(u, v, clut);
}

// The top two corners get the colour and the bottom two are black, so the bar darkens downwards.
// The first colour shares its word with the command byte and must go through set_packet_colour;
// the others are plain words.
static void prepare_gauge(GouraudQuadRecord &q, int r, int g, int b)
{
    InitGouraudQuad(&q);
    set_packet_colour(q.c0, rgb_word(r, g, b));
    q.c1 = rgb_word(r, g, b);
    q.c2 = q.c3 = 0;
}

static void place_sprites(int layout)
{
    for (int half = 0; half < 2; half++) {
        const PlayerRecord &p = PlayerRecords[half];
        for (int i = 0; i < PANEL_SPRITES; i++) {
            const Place &at = k_sprite_places[layout][half][i];
            if (!at.shown) continue;
            // In reverse mode the first sprite moves to the bottom, from 14 + 10 = 24 to 14 + 195
            // = 209, while draw_panel_numbers moves the time to the top.
            int y = at.y + (i == 0 && reversed(&p) ? 195 : 10);
            for (int b = 0; b < 2; b++) Panel.sprite[half][b][i].xy = screen_xy(at.x, y);
        }
    }
}

// The colour strip's image holds the grade marks' colour tables; without it
// those marks lack their colours and nothing else changes.
static void load_colour_strip(void)
{
    int32_t size = load_present_file("TIM/COL.TIM");
    if (size < 0) return;
    TimInfo info;
    SetTimCursor(ConsoleRamImage + RAM_LOAD_BUFFER, static_cast<uint32_t>(size));
    if (!ReadNextTim(&info)) {
        fprintf(stderr, "[present] TIM/COL.TIM is no usable image; the grade colours are left out\n");
        return;
    }
    // Only the size is taken from the image. Its position is replaced by (192, 487), where
    // set_grade_mark expects the colour tables.
    RECT r = *info.imageRect;
    r.x = 192;
    r.y = 487;
    LoadImage(&r, info.imagePixels);
}

void init_number_sprites(void)
{
    init_digit_banks();
    // Must come before the prepare calls, whose command bytes, sizes and colours it would
    // otherwise wipe. It also restarts the gauge's blink counter.
    memset(&Panel, 0, sizeof Panel);
    for (int b = 0; b < 2; b++) {
        for (int half = 0; half < 2; half++) {
            for (int i = 0; i < PANEL_SPRITES; i++) {
                const SpriteShape &k = k_panel_shapes[i];
                prepare_sprite(Panel.sprite[half][b][i], k.w, k.h, k.u, k.v);
            }
            prepare_sprite(Panel.all_clear_icon[half][b], 16, 16, 0, 207);
            prepare_gauge(Panel.gauge_back[half][b], 200, 200, 200);
            prepare_gauge(Panel.gauge_fill[half][b], 96, 192, 96);
        }
        prepare_sprite(Panel.counter_icon[b], 20, 8, 40, 68);
        DrawModePacket(&Panel.mode[b], 0, 1, font_tpage(0));
    }
    place_sprites(0);
    load_colour_strip();
}

static void link_panel(void *packet)
{
    PortLinkPrimitive(current_ot_entry(OT_PANEL), packet);
}

static int text_length(const char *text)
{
    return static_cast<int>(strlen(text));
}

// The streak counter with its icon, right-aligned 3 pixels left of the icon.
static void draw_streak_counter(int layout)
{
    if (!VersusStreak) return;
    // The second place is used when player 2 plays in layout 0, or in any layout when flag 0x1000
    // is set.
    bool second = (layout == 0 && (game_flags() & GF_PLAYING_P2)) || (game_flags() & 0x1000);
    const Place &icon = k_counter_icon_places[layout][second ? 1 : 0];
    SpriteRecord &s = Panel.counter_icon[this_buffer()];
    s.xy = screen_xy(icon.x, icon.y);
    set_uv(s, VersusStreak < 2 ? 40 : 80, 68, font_clut(0));
    char text[8];
    snprintf(text, sizeof text, "%d", VersusStreak);
    // The start is moved left by the text's width: a streak of 12 with the icon at x 50 in layout
    // 0 starts at 50 - 3 - 20 = 27.
    int n = text_length(text);
    if (layout == 0)
        draw_big_digits(icon.x - 3 - 10 * n, icon.y - 7, text, nullptr);
    else
        draw_small_digits(icon.x - 3 - 8 * n, icon.y - 3, text, nullptr);
}

// Numbers 0 to 2 start at their place, or end there when `end_at_x`.
static void draw_panel_numbers(int layout, int half, bool end_at_x)
{
    const PlayerRecord *p = &PlayerRecords[half];
    char text[4][16];
    // From grade 17 on, question marks stand in for the points; draw_small_digits has a glyph for
    // them.
    if (p->grade >= 17)
        snprintf(text[0], sizeof text[0], "???");
    else
        snprintf(text[0], sizeof text[0], "%u", p->next_grade_score);
    snprintf(text[1], sizeof text[1], "%d", int(p->lines));
    snprintf(text[2], sizeof text[2], "%u", p->score);
    // Copied because format_frame_time returns a buffer that its next call overwrites.
    snprintf(text[3], sizeof text[3], "%s", format_frame_time(p->play_time));
    for (int i = 0; i < 3; i++) {
        const Place &at = k_number_places[layout][half][i];
        if (!at.shown) continue;
        // A five-digit score ending at x 213 starts at 213 - 40 = 173. The time is placed
        // separately and ignores end_at_x.
        int x = end_at_x ? at.x - 8 * text_length(text[i]) : at.x;
        draw_small_digits(x, at.y + 10, text[i], p);
    }
    const Place &time = k_number_places[layout][half][3];
    if (time.shown) draw_big_digits(time.x, reversed(p) ? time.y - 187 : time.y + 10, text[3], p);
}

void draw_player_panel(int layout)
{
    layout = bounded_layout(layout);
    draw_streak_counter(layout);
    if (layout == 0) {
        draw_panel_numbers(0, shown_halves(0).first, game_flags() & GF_PLAYING_P1);
        return;
    }
    // With two fields the numbers grow towards each other: those of half 0 start at their place
    // and those of half 1 end there.
    draw_panel_numbers(layout, 0, false);
    draw_panel_numbers(layout, 1, true);
}

// The grade mark's square and colour table; the 20G flag alone (not the
// gravity) moves grades 0 to 17 onto the colour strip's rows.
static void set_grade_mark(SpriteRecord &s, const PlayerRecord *p)
{
    unsigned g = p->grade;
    // Grades from 18 up share one square with its own colour table, and the 20G flag does not
    // change it.
    if (g >= 18) {
        set_uv(s, 190, 65, 0x7C0C);
        return;
    }
    // The marks lie nine to a row in squares 28 wide and 26 high: grade 4 is at (112, 0), grade 11
    // at (56, 26).
    int u = g < 9 ? 28 * g : 28 * (g - 9), v = g < 9 ? 0 : 26;
    uint16_t clut = g < 9 ? font_clut_row(0, g) : MakeClutWord(192, 487 + g - 9);
    // Under the flag, grades nine apart share a strip row: 2 and 11 both use 487 + 2 = 489. Grades
    // 9 to 17 already had that row, so only the lower ones change.
    if (p->flags & PF_MODE_20G) clut = MakeClutWord(192, 487 + (g < 9 ? g : g - 9));
    set_uv(s, u, v, clut);
}

static void link_all_clear(int layout, int half, bool right_of_icon)
{
    const PlayerRecord *p = &PlayerRecords[half];
    const Place &icon = k_all_clear_places[layout][half];
    SpriteRecord &s = Panel.all_clear_icon[half][this_buffer()];
    s.xy = screen_xy(icon.x, icon.y);
    link_panel(&s);
    char text[8];
    snprintf(text, sizeof text, "%d", p->all_clears);
    // The count starts 2 pixels right of the 16-wide icon or ends 1 pixel left of it: a single
    // digit beside an icon at x 93 starts at 93 - 8 - 1 = 84.
    int x = right_of_icon ? icon.x + 16 + 2 : icon.x - 8 * text_length(text) - 1;
    draw_small_digits(x, icon.y + 6, text, nullptr);
}

static void draw_all_clear_counters(int layout)
{
    const PlayerRecord *p = PlayerRecords;
    // Two-field layouts can show both counters. The single-field layout has room for one, and
    // player 1's wins when both are non-zero.
    if (layout) {
        for (int half = 0; half < 2; half++)
            if (p[half].all_clears) link_all_clear(layout, half, half == 0);
    } else if (p[0].all_clears) {
        link_all_clear(0, 0, false);
    } else if (p[1].all_clears) {
        link_all_clear(0, 1, true);
    }
}

void draw_grade_panel(int layout)
{
    layout = bounded_layout(layout);
    // Repeated on each call because the layout and the reverse flag can differ from those of the
    // last call; initialisation placed layout 0 only.
    place_sprites(layout);
    if (VersusStreak) link_panel(&Panel.counter_icon[this_buffer()]);
    if (!(game_flags() & GF_VERSUS)) draw_all_clear_counters(layout);
    Halves halves = shown_halves(layout);
    for (int half = halves.first; half < halves.first + halves.count; half++) {
        const PlayerRecord *p = &PlayerRecords[half];
        for (int i = 0; i < PANEL_SPRITES; i++) {
            if (!k_sprite_places[layout][half][i].shown) continue;
            // The texture word is written anew each time, since the colour table follows the
            // player's current 20G state and the mark follows the grade.
            SpriteRecord &s = Panel.sprite[half][this_buffer()][i];
            const SpriteShape &k = k_panel_shapes[i];
            if (i == 2)
                set_grade_mark(s, p);
            else
                set_uv(s, k.u, k.v, player_clut(p));
            link_panel(&s);
        }
    }
    link_panel(&Panel.mode[this_buffer()]);
}

// Gives the table's own position, without the 10 rows place_sprites adds. Layout 1 is never picked
// here; it does not show the mark.
void grade_mark_place(int player, int16_t *x, int16_t *y)
{
    const Place &mark = k_sprite_places[game_flags() & GF_TWO_FIELDS ? 2 : 0][player & 1][2];
    *x = mark.x;
    *y = mark.y;
}

// Corners run top left, top right, bottom left, bottom right, as a four-point packet needs; going
// round the edge would fold the box. The first two match the coloured corners of prepare_gauge.
static void set_quad_box(GouraudQuadRecord &q, int x0, int y0, int x1, int y1)
{
    q.xy0 = screen_xy(x0, y0);
    q.xy1 = screen_xy(x1, y0);
    q.xy2 = screen_xy(x0, y1);
    q.xy3 = screen_xy(x1, y1);
}

// The bar shows the level's gravity in whole rows per frame, 20 and blinking at 20G.
static void draw_gauge(const Place &at, int half, const PlayerRecord *p)
{
    // Gravity has 16 fraction bits, so 0x50000 fills 5 pixels and anything under one row per frame
    // leaves the bar empty.
    int n = gravity_for_level(p->level) >> 16;
    n = n < 0 ? 0 : n > 20 ? 20 : n;
    if (p->flags & PF_MODE_20G) n = 20;
    int b = this_buffer();
    GouraudQuadRecord &back = Panel.gauge_back[half][b], &fill = Panel.gauge_fill[half][b];
    set_quad_box(back, at.x, at.y, at.x + 22, at.y + 2);
    set_quad_box(fill, at.x + 1, at.y, at.x + 1 + n, at.y + 2);
    // The counter moves only while a bar is full, giving two draws in green and then two in
    // yellow. Both halves share it, so two full bars advance it twice per pass.
    bool yellow = n == 20 && (Panel.gauge_blink++ & 3) >= 2;
    uint32_t top = yellow ? rgb_word(192, 192, 0) : rgb_word(96, 192, 96);
    set_packet_colour(fill.c0, top);
    fill.c1 = top;
    PortLinkPrimitive(current_ot_entry(OT_GAUGE_BACK), &back);
    PortLinkPrimitive(current_ot_entry(OT_DIGITS), &fill);
}

static void draw_player_level(int layout, int half)
{
    PlayerRecord *p = &PlayerRecords[half];
    const Place *at = k_level_places[layout][half];
    // This writes to the player's record, not to a copy: drawing the panel is also what holds the
    // level at 999 and, further down, at the end of the current section.
    if (p->level > 999) p->level = 999;
    // The gauge is drawn before the section limit is applied, so it uses the level as it stood
    // after the 999 limit alone.
    if (at[1].shown) draw_gauge(at[1], half, p);
    // The index stops at 9, so a player with more sections done keeps the last entry.
    int section = SectionLevels[p->sections < 9 ? p->sections : 9];
    if (section > 999) section = 999;
    if (p->level > section) p->level = static_cast<uint16_t>(section);
    char text[8];
    // Padding to three characters keeps the digits right-aligned, because spaces still move the
    // pen: level 7 is drawn 16 pixels right of the place.
    snprintf(text, sizeof text, "%3d", int(p->level));
    if (at[0].shown) draw_small_digits(at[0].x, at[0].y, text, p);
    snprintf(text, sizeof text, "%3d", section);
    if (at[2].shown) draw_small_digits(at[2].x, at[2].y, text, p);
}

void draw_level_counter(int layout)
{
    layout = bounded_layout(layout);
    Halves halves = shown_halves(layout);
    for (int half = halves.first; half < halves.first + halves.count; half++) draw_player_level(layout, half);
}
