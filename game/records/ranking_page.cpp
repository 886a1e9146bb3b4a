/*
 * Draws the page of both rankings from packets built once per display buffer, then moved,
 * recoloured and linked each frame. init_ranking_packets must run first, and
 * reset_ranking_animation starts a run. After that, ranking_screen is called once a frame: it
 * links the frame and background, or the whole page from the fade on, advances the state machine
 * in RankingPage, and adds the glow bars until the fade is over. Packets linked later into an
 * ordering table entry are drawn earlier, so a draw mode is linked after the primitives it
 * governs.
 */
#include "game/records/ranking_page.h"

#include "game/cabinet/sound_requests.h"
#include "game/play/grades.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "game/present/numbers.h"
#include "game/records/ranking_font.h"
#include "game/records/rankings.h"
#include "game/stage/background.h"
#include "port/model_render.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

RankingPageRecord RankingPage;

// Top left corner of each row's bar. Each table's rows step 17 down, with 5 to the right in the
// upper table and 5 to the left in the lower. Entries 0 and 3 must match the end positions written
// out in slide_bars, because the spread starts from them.
const RankingRowPlace RankingRowPlaces[RANKING_PAGE_ROWS] = {{30, 63},  {35, 80},  {40, 97},
                                                             {30, 162}, {25, 179}, {20, 196}};

constexpr int BAR_WIDTH = 266, BAR_HEIGHT = 12;
// The order matters: ranking_screen compares states with < and > to choose what to draw and when
// to report the end.
enum : uint16_t { PAGE_OPEN = 0, PAGE_SLIDE, PAGE_PAUSE, PAGE_SPREAD, PAGE_SETTLE, PAGE_GLOW_FADE, PAGE_DONE };

// Names the page shows blinking, names it will not show and the one it shows instead.
static const char *const k_blinking_names[] = {"ZEN", "KOI", "JAM", "ORB", "K07", "end"};
static const char *const k_replaced_names[] = {"B.S", "S X", "BUM", "POO", "end"};
static const char k_stand_in_name[4] = "ANO";

// The row must be 0..5; row 4, for example, is ranking_table_b[1]. The reference is to the live
// table, so a changed ranking shows on the next frame drawn.
const RankingRow &ranking_page_row(int row)
{
    return row < 3 ? ranking_table_a[row] : ranking_table_b[row - 3];
}

static void place_quad(GouraudQuadRecord &q, int x0, int y0, int x1, int y1)
{
    // Corners go left to right along the top and then along the bottom, the order a quad packet
    // needs; going round the outline would fold it.
    q.xy0 = screen_xy(x0, y0);
    q.xy1 = screen_xy(x1, y0);
    q.xy2 = screen_xy(x0, y1);
    q.xy3 = screen_xy(x1, y1);
}

static void place_bar(GouraudQuadRecord &q, int x, int y)
{
    place_quad(q, x, y, x + BAR_WIDTH, y + BAR_HEIGHT);
}

static void colour_quad(GouraudQuadRecord &q, uint32_t upper, uint32_t lower)
{
    // The first colour word shares its top byte with the packet's command code, so it is set
    // through set_packet_colour. The other three are plain words.
    set_packet_colour(q.c0, upper);
    q.c1 = upper;
    q.c2 = q.c3 = lower;
}

static void set_bar_colours(GouraudQuadRecord &q, uint32_t upper, uint32_t lower)
{
    // The blend rule itself comes from a draw mode packet; this only makes the quad obey it.
    SetPacketSemiTransparent(&q, 1);
    colour_quad(q, upper, lower);
}

static void init_sprite(SpriteRecord &s, int x, int y, int w, int h, int u, int v, uint16_t clut)
{
    InitSprite(&s);
    // Raw texture shows the texels as they are, so the grey set next does not tint them.
    SetPacketRawTexture(&s, 1);
    set_packet_colour(s.code, grey_word(128));
    s.xy = screen_xy(x, y);
    s.uv_clut = texel_word(u, v, clut);
    // Width and height pack into two 16-bit halves just as x and y do, hence screen_xy.
    s.wh = screen_xy(w, h);
}

static void init_block(RankingPacketBlock &k)
{
    static const int16_t k_lines[2][4] = {{15, 45, 320, 47}, {0, 145, 300, 147}};
    for (int i = 0; i < 2; i++) {
        InitGouraudQuad(&k.line[i]);
        place_quad(k.line[i], k_lines[i][0], k_lines[i][1], k_lines[i][2], k_lines[i][3]);
        colour_quad(k.line[i], grey_word(128), grey_word(255));
    }
    // Both bars of a row start at its final place. The shade bars stay there, while slide_bars and
    // spread_bars move the glow bars.
    for (int r = 0; r < RANKING_PAGE_ROWS; r++)
        for (GouraudQuadRecord *q : {&k.shade[r], &k.glow[r]}) {
            InitGouraudQuad(q);
            place_bar(*q, RankingRowPlaces[r].x, RankingRowPlaces[r].y);
            set_bar_colours(*q, grey_word(8), grey_word(128));
        }
    uint16_t clut = ranking_palette[0];
    init_sprite(k.title[0], 20, 30, 208, 16, 0, 76, clut);
    init_sprite(k.title[1], 150, 130, 152, 16, 0, 60, clut);
    // Each heading is x, width, u, v. The same three serve both tables, at y 52 for the upper and
    // 152 for the lower.
    static const int16_t k_headings[3][4] = {{78, 26, 0, 92}, {135, 28, 40, 92}, {235, 22, 80, 92}};
    for (int t = 0; t < 2; t++)
        for (int h = 0; h < 3; h++)
            init_sprite(k.heading[3 * t + h], k_headings[h][0], t ? 152 : 52, k_headings[h][1], 6, k_headings[h][2],
                        k_headings[h][3], clut);
    DrawModePacket(&k.font_page, 0, 1, font_tpage(1));
    DrawModePacket(&k.title_page, 0, 1, font_tpage(1));
}

static void init_blend(RankingBlend &blend)
{
    // The second argument is the blend rule: 2 subtracts the bar from what is behind it, 1 adds
    // it.
    DrawModePacket(&blend.subtract, 0, 1, MakeTexturePageWord(0, 2, 0, 0));
    DrawModePacket(&blend.add, 0, 1, MakeTexturePageWord(1, 1, 0, 0));
}

void init_ranking_packets(void)
{
    init_ranking_font();
    for (int b = 0; b < 2; b++) {
        // The palette word ranking_palette[0] is copied into the sprites here, so a different
        // palette would need the packets built again.
        init_block(RankingPage.block[b]);
        init_blend(RankingPage.bar_blend[b]);
        init_blend(RankingPage.glow_blend[b]);
    }
    init_all_clear_icons();
}

void init_all_clear_icons(void)
{
    for (int b = 0; b < 2; b++) {
        DrawModePacket(&RankingPage.icon_page[b], 0, 1, font_tpage(0));
        // The position 0, 0 is a placeholder: draw_all_clear_marks places an icon just before
        // linking it.
        for (SpriteRecord &s : RankingPage.icon[b]) init_sprite(s, 0, 0, 12, 12, 16, 207, font_clut_row(0, 0));
    }
}

void reset_ranking_animation(void)
{
    // PAGE_OPEN also recolours the glow bars, which a finished run leaves at grey 0.
    RankingPage.state = PAGE_OPEN;
    RankingPage.counter1 = RankingPage.counter2 = 0;
    RankingPage.spread_flags = 0;
    ranking_text_mode(0);
}

static RankingPacketBlock &current_block(void)
{
    return RankingPage.block[current_display_index & 1];
}

void link_ranking_frame(void)
{
    // Links this buffer's titles, lines and headings. It may run only once a frame, since linking
    // a packet twice breaks the list; draw_ranking_page calls it itself, so ranking_screen picks
    // one or the other.
    RankingPacketBlock &k = current_block();
    OrderingTableEntry *entry = current_ot_entry(OT_RANKING);
    for (void *packet : {static_cast<void *>(&k.title[0]), static_cast<void *>(&k.title[1]),
                         static_cast<void *>(&k.line[0]), static_cast<void *>(&k.line[1])})
        PortLinkPrimitive(entry, packet);
    for (SpriteRecord &h : k.heading) PortLinkPrimitive(entry, &h);
    // Linked last, so the texture page is set before the titles and headings are drawn.
    PortLinkPrimitive(entry, &k.title_page);
}

// Both buffers end each moving phase with the same bars.
static void copy_block_to_other(void)
{
    // Only the current buffer is updated each frame, so the other is one step behind when a phase
    // ends. After the slide it would still hold x 33 and 27 instead of 30, and the resting bars
    // would flicker.
    int b = current_display_index & 1;
    RankingPage.block[b ^ 1] = RankingPage.block[b];
}

static void slide_bars(void)
{
    RankingPacketBlock &k = current_block();
    // The upper three bars come in from the right and the lower three from the left, stacked on
    // their table's first row. Both starts lie outside a 320-wide picture.
    int step = 3 * ++RankingPage.counter1;
    for (int r = 0; r < 3; r++) {
        place_bar(k.glow[r], 330 - step, 63);
        place_bar(k.glow[3 + r], -270 + step, 162);
    }
    // The equality test works because 3 divides the 300 to travel: call 100 gives 330 - 300 = 30
    // and -270 + 300 = 30. Another speed or start must also land exactly on 30.
    if (330 - step != 30) return;
    copy_block_to_other();
    play_sound_effect(0, 3, -1);
    // From here counter1 counts down the 40 frames of the pause.
    RankingPage.counter1 = 40;
    RankingPage.state = PAGE_PAUSE;
}

// One coordinate of a spreading bar: it moves by k towards its target and sets its flag there.
static int spread_to(int from, int k, int target, uint8_t flag)
{
    // The clamp stops a coordinate at its target when k grows past it, so x can wait while y is
    // still moving.
    int at = target >= from ? std::min(from + k, target) : std::max(from - k, target);
    if (at == target) RankingPage.spread_flags |= flag;
    return at;
}

static void spread_bars(void)
{
    RankingPacketBlock &k = current_block();
    int step = ++RankingPage.counter2;
    for (int t = 0; t < 2; t++)
        for (int r = 1; r < 3; r++) {
            // The first bar of each table is already in place; the other two start from it and
            // move one pixel a frame on each axis.
            const RankingRowPlace &first = RankingRowPlaces[3 * t], &target = RankingRowPlaces[3 * t + r];
            // Each table has four bits: x of rows 1 and 2, then y of rows 1 and 2. For t = 1, r =
            // 2 the x flag is 0x20 and the y flag 0x80.
            uint8_t x_flag = static_cast<uint8_t>(1u << (4 * t + r - 1));
            int x = spread_to(first.x, step, target.x, x_flag);
            int y = spread_to(first.y, step, target.y, static_cast<uint8_t>(x_flag << 2));
            place_bar(k.glow[3 * t + r], x, y);
        }
    // All eight coordinates have arrived. The longest way is 34 pixels down (63 to 97), so this
    // takes 34 frames.
    if (RankingPage.spread_flags != 0xFF) return;
    RankingPage.spread_flags = 0;
    RankingPage.counter2 = 30;
    copy_block_to_other();
    RankingPage.state = PAGE_SETTLE;
}

static void fade_glow(void)
{
    int m = RankingPage.counter1++;
    // The upper edge reaches 0 at m = 63 and the lower at m = 127, so the fade takes 128 frames.
    // Without the floor at 0 the greys would go negative.
    int upper = std::max(251 - 4 * m, 0), lower = std::max(253 - 2 * m, 0);
    for (GouraudQuadRecord &q : current_block().glow) set_bar_colours(q, grey_word(upper), grey_word(lower));
    if (upper || lower) return;
    copy_block_to_other();
    RankingPage.counter1 = 0;
    RankingPage.state = PAGE_DONE;
}

// Returns false when the frame ends before the glow bars are linked.
static bool step_animation(void)
{
    RankingPageRecord &p = RankingPage;
    switch (p.state) {
    case PAGE_OPEN:
        // Both buffers are coloured here because the slide and the spread change positions only.
        for (RankingPacketBlock &k : p.block)
            for (GouraudQuadRecord &q : k.glow) set_bar_colours(q, grey_word(30), grey_word(180));
        p.state = PAGE_SLIDE;
        // The glow bars still stand where they were last placed, so they are left out until
        // slide_bars has moved them.
        return false;
    case PAGE_SLIDE: slide_bars(); break;
    case PAGE_PAUSE:
        // counter2 must be 0 on entering the spread, which counts it up from there; the settle
        // phase clears counter1 for the fade in the same way.
        if (--p.counter1 == 0) p.counter2 = 0, p.state = PAGE_SPREAD;
        break;
    case PAGE_SPREAD: spread_bars(); break;
    case PAGE_SETTLE:
        if (--p.counter2 == 0) p.counter1 = 0, p.state = PAGE_GLOW_FADE;
        break;
    case PAGE_GLOW_FADE: fade_glow(); break;
    default: break;
    }
    return true;
}

int ranking_screen(void)
{
    if (RankingPage.state < PAGE_GLOW_FADE) {
        link_ranking_frame();
        draw_stage_background();
    } else {
        draw_ranking_page();
    }
    // The finished page has already been drawn above, so a caller that goes on calling keeps it on
    // screen while getting 0.
    if (RankingPage.state > PAGE_GLOW_FADE) return 0;
    if (!step_animation()) return 1;
    int b = current_display_index & 1;
    OrderingTableEntry *entry = current_ot_entry(OT_RANKING_GLOW);
    for (GouraudQuadRecord &q : RankingPage.block[b].glow) PortLinkPrimitive(entry, &q);
    RankingBlend &blend = RankingPage.glow_blend[b];
    // The glow darkens the picture while it moves and brightens it during the fade, where greys
    // falling to 0 under the add rule make it vanish smoothly.
    PortLinkPrimitive(entry, RankingPage.state < PAGE_GLOW_FADE ? &blend.subtract : &blend.add);
    return 1;
}

static bool reached_last_level(const RankingRow &row)
{
    return row.level >= SectionLevels[9];
}

// The grey bars darken the background under the subtract rule; the green ones,
// drawn after them under the add rule, lighten it.
void draw_ranking_page(void)
{
    link_ranking_frame();
    draw_ranking_rows();
    int b = current_display_index & 1;
    RankingPacketBlock &k = RankingPage.block[b];
    OrderingTableEntry *entry = current_ot_entry(OT_RANKING_BARS);
    for (int pass = 0; pass < 2; pass++) {
        // Green goes first with its add rule, then grey with subtract. Drawing runs in reverse, so
        // each rule comes just before its own bars.
        bool green = pass == 0;
        for (int r = 0; r < RANKING_PAGE_ROWS; r++) {
            if (reached_last_level(ranking_page_row(r)) != green) continue;
            // Colours are set again each frame, since the row in this place may have changed.
            if (green)
                set_bar_colours(k.shade[r], rgb_word(0, 16, 0), rgb_word(0, 128, 0));
            else
                set_bar_colours(k.shade[r], grey_word(8), grey_word(128));
            PortLinkPrimitive(entry, &k.shade[r]);
        }
        RankingBlend &blend = RankingPage.bar_blend[b];
        PortLinkPrimitive(entry, green ? &blend.add : &blend.subtract);
    }
    draw_stage_background();
}

static bool name_in_list(const char *name, const char *const *list)
{
    // The list must finish with "end", the only stop for this loop. Three characters are compared,
    // so "ZE" does not match "ZEN".
    for (; strcmp(*list, "end") != 0; list++)
        if (!strncmp(name, *list, 3)) return true;
    return false;
}

int check_ranking_name(char *name)
{
    if (name_in_list(name, k_blinking_names)) return 1;
    // The copy includes the NUL, so name needs four writable bytes. draw_ranking_rows passes a
    // local copy, which leaves the table's own name unchanged.
    if (name_in_list(name, k_replaced_names)) memcpy(name, k_stand_in_name, sizeof k_stand_in_name);
    return 0;
}

static void draw_grade(int x, int y, uint8_t grade, int blink)
{
    char text[4] = "?";
    if (grade <= 8) {
        // Grades 0..8 count down as digits: 0 gives "9" and 8 gives "1".
        snprintf(text, sizeof text, "%d", 9 - grade);
    } else if (grade <= 18) {
        // Grades 9..18 become the letters 'a' to 'j', which draw_grade_symbols takes. Only 18 gets
        // the blinking value; a grade above 18 shows "?".
        text[0] = static_cast<char>('a' + grade - 9);
        draw_grade_symbols(x, y, text, grade == 18 ? blink : 8);
        return;
    }
    draw_ranking_text(x, y, text, 0);
}

void draw_ranking_rows(void)
{
    // Bit 2 of the counter flips every four calls, so the value alternates between 8 and 15. The
    // 16-bit wrap falls on a multiple of 8 and does not disturb the rhythm.
    int blink = ++RankingPage.text_frames & 4 ? 8 : 15;
    for (int r = 0; r < RANKING_PAGE_ROWS; r++) {
        const RankingRow &row = ranking_page_row(r);
        int x = RankingRowPlaces[r].x, y = RankingRowPlaces[r].y + 1;
        char text[4];
        snprintf(text, sizeof text, "%d", r % 3 + 1);
        draw_ranking_text(x, y, text, 0);
        // A row read from the EEPROM may hold no NUL: at most three characters are shown.
        char name[4] = {};
        memcpy(name, row.name, 3);
        draw_ranking_text(x + 40, y, name, check_ranking_name(name) ? blink : 0);
        draw_grade(x + 110, y, row.grade, blink);
        draw_ranking_text(x + 177, y, format_frame_time(row.grade_time), 0);
    }
    draw_all_clear_marks();
}

void draw_all_clear_marks(void)
{
    int b = current_display_index & 1;
    OrderingTableEntry *entry = current_ot_entry(OT_RANKING);
    bool linked = false;
    for (int r = 0; r < RANKING_PAGE_ROWS; r++) {
        uint8_t count = ranking_page_row(r).all_clears;
        if (!count) continue;
        int x = RankingRowPlaces[r].x, y = RankingRowPlaces[r].y;
        char text[4];
        // A uint8_t count has at most three digits, so it fits with its NUL.
        snprintf(text, sizeof text, "%d", count);
        draw_small_digits(x + 148, y + 4, text, nullptr);
        SpriteRecord &icon = RankingPage.icon[b][r];
        icon.xy = screen_xy(x + 135, y + 1);
        PortLinkPrimitive(entry, &icon);
        linked = true;
    }
    // Skipped when no row has an icon, as the texture page would then serve nothing.
    if (linked) PortLinkPrimitive(entry, &RankingPage.icon_page[b]);
}
