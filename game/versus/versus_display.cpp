/*
 * Draws the match panel from packets built ahead of time, one set per display buffer. The init
 * functions fill in what stays fixed, and each frame the draw functions patch the current buffer's
 * copies and link them into the ordering table. draw_versus_panel feeds the held-item boxes from
 * the next pieces and the gauges from each player's piece count. RoundOverSeen ties the two
 * together: it holds the gauges still during a result and triggers one clean-up on the first frame
 * after it. draw_item_effect_icons stands apart, walking a caller's list of effects and sharing
 * only the packets.
 */
#include "game/versus/versus_display.h"

#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "game/present/packets.h"
#include "game/versus/item_lists.h"
#include "game/versus/items.h"
#include "game/versus/versus_state.h"
#include "port/model_render.h"

// Item ids. 0 means an empty box, because item_icon_texel refuses it and nothing is linked.
uint16_t HeldItemIcon[2];
uint32_t RoundOverSeen;
ItemGaugeState ItemGauges[2];

namespace {

// Sprites are linked before the draw-mode packet of the same entry throughout; keep that order
// when adding packets.
constexpr int OT_MARKERS = 100, OT_GAUGE = 101, OT_GAUGE_BACK = 102, OT_ICONS = 70;
constexpr int MARKERS = 3, ICON_SLOTS = ITEM_EFFECT_RECORDS, ICON_W = 32, ICON_H = 18;
constexpr uint16_t LIT_CLUT = 0x43E;
constexpr uint32_t ROUND_RESULT = 0x20000;
const int16_t MarkerX[2] = {110, 202}, MarkerY[MARKERS] = {32, 42, 52};
const int16_t BoxX[2] = {77, 279}, BoxY = 13;
const int16_t GaugeX[2] = {110, 200}, GaugeY = 138;
const int16_t IconX[2] = {110, 180};

// Top pair and bottom pair of each mode's fill.
const uint8_t GaugeColours[3][2][3] = {
    {{0, 255, 0}, {0, 160, 0}}, {{200, 0, 0}, {200, 200, 0}}, {{255, 0, 0}, {255, 255, 0}}};

// The icon slot is the effect record's own index in its pool, so two running effects cannot claim
// the same packet. All icons of a buffer use one font page, hence a single icon_mode for each
// buffer.
struct PanelPackets {
    Sprite8Record marker[2][2][MARKERS]; // [buffer][player][marker]
    DrawModeRecord marker_mode[2][2][MARKERS];
    SpriteRecord box[2][2];
    DrawModeRecord box_mode[2][2];
    SpriteRecord icon[2][2][ICON_SLOTS]; // [buffer][side][record]
    DrawModeRecord icon_mode[2];
    GouraudQuadRecord fill[2][2][3]; // [buffer][player][mode]
    GouraudQuadRecord back[2][2];
    LineRecord frame[2][2][4];
};
PanelPackets VersusPanel;

uint32_t game_flags()
{
    return *PlayWords.game_flags;
}

int buffer()
{
    return current_display_index & 1;
}

void link(int entry, void *packet)
{
    PortLinkPrimitive(current_ot_entry(entry), packet);
}

// The texel is a placeholder that drawing replaces. For the boxes the position given here is
// final, while an icon gets a new one each time it is drawn.
void prepare_sprite(SpriteRecord &s, int x, int y)
{
    InitSprite(&s);
    set_packet_colour(s.code, grey_word(128));
    s.xy = screen_xy(x, y);
    s.wh = screen_xy(ICON_W, ICON_H);
    s.uv_clut = texel_word(0, 0, font_clut(2));
}

void set_marker(Sprite8Record &m, bool lit)
{
    set_packet_colour(m.code, grey_word(lit ? 160 : 128));
    m.uv_clut = lit ? texel_word(224, 70, LIT_CLUT) : texel_word(224, 78, font_clut(2));
}

// Corners 0 and 1 are the top edge, 2 and 3 the bottom, as set_quad_rect lays them out. The colour
// code relies on this with i / 2 and i >= 2.
uint32_t *corner(GouraudQuadRecord &q, int i)
{
    uint32_t *c[4] = {&q.c0, &q.c1, &q.c2, &q.c3};
    return c[i];
}

uint8_t channel(uint32_t colour, int c)
{
    return uint8_t(colour >> (8 * c));
}

// Replaces one byte of the word and leaves the other three alone. The value wraps at 8 bits, so
// callers must keep it within 0 to 255.
void set_channel(uint32_t &colour, int c, int value)
{
    colour = (colour & ~(0xFFu << (8 * c))) | (uint32_t(value & 0xFF) << (8 * c));
}

// The pulse edits these colours in place, so a new round has to write the starting ones back for
// both buffers and all three modes.
void restore_gauge_colours(int player)
{
    for (int b = 0; b < 2; b++)
        for (int mode = 0; mode < 3; mode++) {
            GouraudQuadRecord &q = VersusPanel.fill[b][player][mode];
            for (int i = 0; i < 4; i++) {
                const uint8_t *c = GaugeColours[mode][i / 2];
                set_packet_colour(*corner(q, i), rgb_word(c[0], c[1], c[2]));
            }
        }
}

void set_quad_rect(GouraudQuadRecord &q, int x0, int y0, int x1, int y1)
{
    q.xy0 = screen_xy(x0, y0);
    q.xy1 = screen_xy(x1, y0);
    q.xy2 = screen_xy(x0, y1);
    q.xy3 = screen_xy(x1, y1);
}

// Sets up the back and the frame completely, but leaves the fill without colours or a rectangle:
// reset_item_gauges supplies the first, draw_gauge the second on each frame.
void prepare_gauge(int b, int player)
{
    int x = GaugeX[player], y = GaugeY;
    for (GouraudQuadRecord &q : VersusPanel.fill[b][player]) InitGouraudQuad(&q);
    GouraudQuadRecord &back = VersusPanel.back[b][player];
    InitGouraudQuad(&back);
    SetPacketSemiTransparent(&back, 1);
    for (int i = 0; i < 4; i++) set_packet_colour(*corner(back, i), grey_word(120));
    set_quad_rect(back, x + 1, y + 1, x + 9, y + 61);
    // Start and end of each frame side, going round the 9 by 62 outline; the back and the fill lie
    // inside it from y + 1 to y + 61.
    const int16_t ends[4][4] = {{0, 0, 9, 0}, {9, 0, 9, 62}, {9, 62, 0, 62}, {0, 62, 0, 0}};
    for (int i = 0; i < 4; i++) {
        LineRecord &line = VersusPanel.frame[b][player][i];
        InitLine(&line);
        set_packet_colour(line.code, grey_word(200));
        line.xy0 = screen_xy(x + ends[i][0], y + ends[i][1]);
        line.xy1 = screen_xy(x + ends[i][2], y + ends[i][3]);
    }
}

// Each pass of the mode rules changes at most one step; a few passes settle them.
void settle_gauge_mode(ItemGaugeState &g, const PlayerRecord *p)
{
    // Example: in use, value 0 and risen set goes to filling on the first pass, to ready on the
    // second, and the third finds no change and returns.
    for (int pass = 0; pass < 4; pass++) {
        uint8_t before = g.mode;
        if (g.mode == GAUGE_FILLING && g.value == 0 && g.risen) {
            g.mode = GAUGE_READY;
        } else if (g.mode == GAUGE_READY && g.value == 1 && g.risen) {
            g.mode = GAUGE_IN_USE;
            g.aux = 0;
        } else if (g.mode == GAUGE_IN_USE) {
            bool busy = p->busy_item != 0;
            // With one piece counted, the mode holds until the player's item is actually running;
            // from then on the gauge fills again.
            if (g.value >= 2 || (g.value == 0 && (busy || g.risen)) || (g.value == 1 && busy)) g.mode = GAUGE_FILLING;
        }
        if (g.mode == before) return;
    }
}

// The mode-2 blink: every frame the fill swaps between two looks.
void blink_item_gauge(ItemGaugeState &g, GouraudQuadRecord *quads[2])
{
    g.toggle ^= 1;
    const uint32_t top = g.toggle ? rgb_word(255, 0, 0) : rgb_word(0, 255, 0);
    const uint32_t bottom = g.toggle ? rgb_word(255, 255, 0) : grey_word(255);
    for (int b = 0; b < 2; b++)
        for (int i = 0; i < 4; i++) set_packet_colour(*corner(*quads[b], i), i < 2 ? top : bottom);
}

// Moves the chosen channels of every corner by `step`; `bottom_too` adds the
// bottom corners' green.
void pulse_channels(GouraudQuadRecord *quads[2], int c, int step, bool bottom_green)
{
    for (int b = 0; b < 2; b++)
        for (int i = 0; i < 4; i++) {
            uint32_t &colour = *corner(*quads[b], i);
            set_channel(colour, c, channel(colour, c) + step);
            if (bottom_green && i >= 2) set_channel(colour, 1, channel(colour, 1) + step);
        }
}

// Pulses the current mode's colours in both buffers, so the two copies stay equal and buffer 0's
// first corner can speak for both. Filling moves green by 3 between 180 and 255; ready moves red
// by 10 between 160 and 200.
void animate_item_gauge(ItemGaugeState &g, int player)
{
    GouraudQuadRecord *quads[2] = {&VersusPanel.fill[0][player][g.mode], &VersusPanel.fill[1][player][g.mode]};
    int8_t &d = g.direction[g.mode];
    if (g.mode == GAUGE_IN_USE) {
        blink_item_gauge(g, quads);
        return;
    }
    bool filling = g.mode == GAUGE_FILLING;
    int c = filling ? 1 : 0, step = filling ? 3 : 10, low = filling ? 180 : 160, high = filling ? 256 : 201;
    // The next level is tested before it is written, and a turn applies at once. At green 180
    // going down, t is 177, so d becomes 1 and 183 is written.
    int t = channel(quads[0]->c0, c) + step * d;
    if (d == -1 && t < low) d = 1;
    if (d == 1 && t >= high) d = -1;
    pulse_channels(quads, c, step * d, !filling);
}

void draw_gauge(int player)
{
    ItemGaugeState &g = ItemGauges[player];
    const PlayerRecord &p = PlayerRecords[player];
    // During a result the last count is kept, so the gauge does not move with pieces counted after
    // the round.
    if (!RoundOverSeen) g.value = p.pieces_since_item;
    // Stays set until the gauges are reset. Without it the count of 0 at the start of a round
    // would pass for a full gauge.
    if (g.value >= 2) g.risen = 1;
    settle_gauge_mode(g, &p);
    // Three lines a piece, full at 20 pieces. The other two modes show a full bar whatever the
    // count.
    int h = g.mode == GAUGE_FILLING ? 3 * g.value : 60;
    if (h > 60) h = 60;
    int x = GaugeX[player], y = GaugeY;
    GouraudQuadRecord &fill = VersusPanel.fill[buffer()][player][g.mode];
    // The bottom edge is fixed and the top rises: 7 pieces give h = 21 and a top at y + 40.
    set_quad_rect(fill, x + 1, y + 61 - h, x + 8, y + 61);
    link(OT_GAUGE, &fill);
    for (LineRecord &line : VersusPanel.frame[buffer()][player]) link(OT_GAUGE, &line);
    link(OT_GAUGE_BACK, &VersusPanel.back[buffer()][player]);
    if (!(game_flags() & GF_FROZEN)) animate_item_gauge(g, player);
}

void draw_round_markers()
{
    int n = rounds_to_win();
    // There are packets for three markers a player, so a longer match shows no more than that.
    if (n > MARKERS) n = MARKERS;
    for (int player = 0; player < 2; player++)
        for (int i = 0; i < n; i++) {
            Sprite8Record &m = VersusPanel.marker[buffer()][player][i];
            set_marker(m, i < VersusWins[player]);
            link(OT_MARKERS, &m);
            link(OT_MARKERS, &VersusPanel.marker_mode[buffer()][player][i]);
        }
}

// An id is replaced only by another marked piece with a nonzero id, so the box keeps its icon
// after that piece has moved on.
void take_held_items()
{
    for (int player = 0; player < 2; player++) {
        PieceCode next = PlayerRecords[player].next_piece;
        int id = next >> PIECE_ITEM_ID_SHIFT;
        if ((next & PIECE_ITEM_MARK) && id) HeldItemIcon[player] = uint16_t(id);
    }
}

// One user's running effects, as the icon rules count them.
struct UserCount {
    int effects;
    int last_kind;
};

// Whether this record's icon stays hidden: two single effects of one kind
// each, or the user's own running item shown by its gauge.
bool icon_hidden(const UserCount (&users)[2], int c, const ItemEffectRecord *r)
{
    // The counts already include this record, while c is the user's count before it; c == 0
    // therefore means the user's first effect in this walk.
    if (users[0].effects == 1 && users[1].effects == 1 && users[0].last_kind == users[1].last_kind) return true;
    return c == 0 && r->user->busy_item == r->item_id;
}

void draw_effect_icon(const ItemEffectRecord *r, int side, int count, int u, int v)
{
    // r must point into ItemEffects.records, since its distance from the start picks the packet.
    SpriteRecord &s = VersusPanel.icon[buffer()][side][r - ItemEffects.records];
    s.uv_clut = texel_word(u, v, font_clut(2));
    // count starts at 1 and icons stack upwards: the first sits at y 100, the second at 80.
    s.xy = screen_xy(IconX[side], 120 - 20 * count);
    link(OT_ICONS, &s);
}

} // namespace

int item_kind(unsigned id)
{
    if (is_self_item(id)) return 1;
    if (id == 0 || is_attack_item(id)) return 2;
    return 0;
}

bool item_icon_texel(unsigned id, int *u, int *v)
{
    // Icons lie eight to a row in cells of 32 by 18. Id 10 gives u 32, v 18; id 19 shares the
    // first cell with id 1. On false, u and v are left unset.
    if (id < 1 || id > ITEM_LAST_ID) return false;
    *u = id == 19 ? 0 : 32 * int((id - 1) % 8);
    *v = id == 19 ? 0 : 18 * int((id - 1) / 8);
    return true;
}

void init_round_markers(void)
{
    for (int b = 0; b < 2; b++)
        for (int player = 0; player < 2; player++)
            for (int i = 0; i < MARKERS; i++) {
                Sprite8Record &m = VersusPanel.marker[b][player][i];
                InitSprite8(&m);
                m.xy = screen_xy(MarkerX[player], MarkerY[i]);
                set_marker(m, false);
                DrawModePacket(&VersusPanel.marker_mode[b][player][i], 0, 1, font_tpage(2));
            }
}

void init_item_icons(void)
{
    for (int b = 0; b < 2; b++) {
        for (int player = 0; player < 2; player++) {
            prepare_sprite(VersusPanel.box[b][player], BoxX[player], BoxY);
            DrawModePacket(&VersusPanel.box_mode[b][player], 0, 1, font_tpage(2));
            for (SpriteRecord &icon : VersusPanel.icon[b][player]) prepare_sprite(icon, IconX[player], 0);
        }
        DrawModePacket(&VersusPanel.icon_mode[b], 0, 1, font_tpage(2));
    }
    HeldItemIcon[0] = HeldItemIcon[1] = 0;
}

// Direction and colours must be reset together: a direction of -1 suits the starting colours,
// which are at the top of their pulse.
void reset_item_gauges(void)
{
    for (int player = 0; player < 2; player++) {
        ItemGauges[player] = ItemGaugeState{};
        for (int8_t &d : ItemGauges[player].direction) d = -1;
        restore_gauge_colours(player);
    }
}

void init_item_gauges(void)
{
    for (int b = 0; b < 2; b++)
        for (int player = 0; player < 2; player++) prepare_gauge(b, player);
    // Has to follow prepare_gauge, as it writes the fill colours into the quads initialised there.
    reset_item_gauges();
}

void init_versus_panels(void)
{
    init_round_markers();
    init_item_icons();
    init_item_gauges();
}

void clear_item_icon(int player)
{
    if (player == -1) {
        HeldItemIcon[0] = HeldItemIcon[1] = 0;
    } else if (player == 0 || player == 1) {
        HeldItemIcon[player] = 0;
    }
}

void draw_held_item_icons(void)
{
    for (int player = 0; player < 2; player++) {
        int u, v;
        if (!item_icon_texel(HeldItemIcon[player], &u, &v)) continue;
        SpriteRecord &box = VersusPanel.box[buffer()][player];
        box.uv_clut = texel_word(u, v, font_clut(2));
        link(OT_MARKERS, &box);
        link(OT_MARKERS, &VersusPanel.box_mode[buffer()][player]);
    }
}

void draw_item_gauges(void)
{
    draw_gauge(0);
    draw_gauge(1);
}

void draw_versus_panel(void)
{
    draw_round_markers();
    bool no_items = game_flags() & GF_NO_ITEMS;
    if (game_flags() & ROUND_RESULT) {
        RoundOverSeen = 1;
    } else {
        // Runs before the clean-up below, so an id taken on the first frame after a result is
        // dropped again and is picked up on the next frame if the piece is still waiting.
        take_held_items();
        if (RoundOverSeen) {
            HeldItemIcon[0] = HeldItemIcon[1] = 0;
            reset_item_gauges();
            RoundOverSeen = 0;
        }
    }
    // Without items the markers are still drawn and the round-over bookkeeping above still runs.
    if (no_items) return;
    draw_held_item_icons();
    draw_item_gauges();
}

// first must not be null. It is counted for its user but gets no icon; at most four records after
// it are looked at, and those of kind 0 use up a place too.
void draw_item_effect_icons(ItemEffectRecord *first)
{
    UserCount users[2] = {};
    int icons[2] = {0, 0};
    int kind = item_kind(first->item_id);
    if (kind == 0) return;
    users[first->user->index & 1] = {1, kind};
    bool drawn = false;
    ItemEffectRecord *r = first->next;
    for (int n = 0; r && n < 4; r = r->next, n++) {
        int k = item_kind(r->item_id);
        if (k == 0) continue;
        int u = r->user->index & 1, c = users[u].effects;
        users[u] = {c + 1, k};
        int tu, tv;
        if (icon_hidden(users, c, r) || !item_icon_texel(r->item_id, &tu, &tv)) continue;
        // A self item goes to its user's side, an attack to the other: an attack by player 1 gives
        // (2 - 1) ^ 1 = 0.
        int side = (k - 1) ^ u;
        draw_effect_icon(r, side, ++icons[side], tu, tv);
        drawn = true;
    }
    if (drawn) link(OT_ICONS, &VersusPanel.icon_mode[buffer()]);
}
