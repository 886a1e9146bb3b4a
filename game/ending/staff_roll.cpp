// The staff roll: the credit lines scroll up through a window in the player's
// column, darkened towards its edges, followed by a closing picture that
// stops, blinks and fades. Holding start speeds everything up.
#include "game/ending/ending.h"
#include "game/main/ram_layout.h"
#include "game/play/play_move.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "port/board_memory.h"
#include "port/model_render.h"

#include <cstdio>

// Draws from a fixed table of 38 rows: the first 37 are credit lines, the last is the closing
// picture. setup_staff_roll makes the sprites for each player and buffer, and must have run before
// a roll is shown. run_staff_roll then takes the player's EndingRecord through waiting for the
// finished bit, scrolling, blinking and fading, and hands play back from state 4. The stages share
// the record's speed and closing colour, and a freeze stops the movement while drawing goes on.
struct Rgb {
    uint8_t r, g, b;
};

static constexpr Rgb TITLE = {51, 238, 255}, HEADING = {0, 238, 0}, NAME = {112, 112, 112}, THANKS = {0, 238, 238},
                     CLOSING = {255, 238, 0};

static constexpr StaffRollRow row(uint16_t u, uint16_t v, int16_t gap, Rgb c)
{
    return {1, u, v, gap, c.r, c.g, c.b};
}

const StaffRollRow StaffRollTable[STAFF_ROWS] = {
    row(0, 0, 0, TITLE),      row(0, 8, 26, HEADING),     row(0, 16, 12, NAME),     row(0, 24, 6, NAME),
    row(0, 32, 6, NAME),      row(0, 40, 26, HEADING),    row(0, 48, 12, NAME),     row(0, 56, 6, NAME),
    row(0, 64, 26, HEADING),  row(0, 72, 2, HEADING),     row(0, 80, 2, HEADING),   row(0, 88, 12, NAME),
    row(80, 0, 26, HEADING),  row(80, 8, 12, NAME),       row(80, 16, 6, NAME),     row(80, 24, 6, NAME),
    row(80, 32, 26, HEADING), row(80, 40, 2, HEADING),    row(80, 48, 12, NAME),    row(80, 56, 2, NAME),
    row(80, 64, 3, NAME),     row(80, 56, 2, NAME),       row(80, 72, 6, NAME),     row(80, 80, 6, NAME),
    row(80, 88, 2, NAME),     row(80, 96, 2, NAME),       row(80, 88, 2, NAME),     row(160, 0, 2, NAME),
    row(80, 88, 2, NAME),     row(160, 8, 26, HEADING),   row(160, 16, 2, HEADING), row(160, 24, 2, HEADING),
    row(160, 32, 6, NAME),    row(160, 40, 50, THANKS),   row(160, 48, 2, THANKS),  row(160, 56, 6, THANKS),
    row(160, 64, 2, THANKS),  row(160, 72, 110, CLOSING),
};

StaffRollSprites StaffRoll;

constexpr int WINDOW_TOP = 36, WINDOW_BOTTOM = 199;
constexpr int CLOSING_STOP = 100, CLOSING_HEIGHT = 33;
constexpr uint16_t STAFF_CLUT = 0x2024; // video memory (576, 128)

static void init_staff_sprite(SpriteRecord &s, const StaffRollRow &r, int height)
{
    InitSprite(&s);
    set_packet_colour(s.code, rgb_word(r.r, r.g, r.b));
    s.uv_clut = texel_word(r.u, r.v, STAFF_CLUT);
    s.wh = 80u | uint32_t(height) << 16;
}

void setup_staff_roll(void)
{
    static const FontPlace k_place = {576, 0, 576, 128};
    int32_t size = load_present_file("TIM/STAFF.TIM");
    // The size is tested first because the cast would turn a negative one into a huge length. A
    // nonzero upload result means failure, which is reported without stopping the setup.
    if (size >= 0 && upload_tim_at(ConsoleRamImage + RAM_LOAD_BUFFER, uint32_t(size), &k_place))
        fprintf(stderr, "[present] TIM/STAFF.TIM is no usable image; the staff roll shows no credits\n");
    for (int player = 0; player < 2; player++)
        for (int b = 0; b < 2; b++) {
            for (int i = 0; i < STAFF_LINES; i++) init_staff_sprite(StaffRoll.line[player][b][i], StaffRollTable[i], 8);
            init_staff_sprite(StaffRoll.closing[player][b], StaffRollTable[STAFF_LINES], CLOSING_HEIGHT);
            DrawModePacket(&StaffRoll.mode[player][b], 0, 1, MakeTexturePageWord(0, 1, 576, 0));
        }
}

static void set_quad(GouraudQuadRecord &q, int x, int top, uint32_t top_colour, uint32_t bottom_colour)
{
    InitGouraudQuad(&q);
    SetPacketSemiTransparent(&q, 1);
    set_packet_colour(q.c0, top_colour);
    q.c1 = top_colour;
    q.c2 = q.c3 = bottom_colour;
    q.xy0 = screen_xy(x, top);
    q.xy1 = screen_xy(x + 80, top);
    q.xy2 = screen_xy(x, top + 20);
    q.xy3 = screen_xy(x + 80, top + 20);
}

// Subtracted from the picture, the masks darken the credits towards the window's edges.
static void start_staff_roll(EndingRecord &e)
{
    e.timer = 0;
    e.scroll = 0;
    e.speed = 3;
    e.closing[0] = 255, e.closing[1] = 238, e.closing[2] = 0;
    for (int b = 0; b < 2; b++) {
        // Full grey at the outer edge subtracts to black and 0 at the inner edge changes nothing,
        // so the picture darkens across rows 35 to 55 and 180 to 200.
        set_quad(e.mask[b][0], e.x, 35, grey_word(255), 0);
        set_quad(e.mask[b][1], e.x, 180, 0, grey_word(255));
        DrawModePacket(&e.mask_mode[b], 0, 1, MakeTexturePageWord(0, 2, 0, 0));
    }
    e.state = 1;
}

static bool frozen(void)
{
    return *PlayWords.game_flags & GF_FROZEN;
}

static void read_speed(EndingRecord &e, const PlayerRecord *player)
{
    // A smaller value is faster. Scrolling uses it as the number of ticks per pixel and for an
    // extra step, blinking counts down by 4 - speed, and fading takes off 8 - speed.
    e.speed = (held_input(player->index) & IN_START) ? 1 : 3;
}

static void link_masks(EndingRecord &e)
{
    int b = current_display_index & 1;
    // The masks subtract from what is already on the picture, so the credits in entry 89 have to
    // be drawn before entry 88.
    PortLinkPrimitive(current_ot_entry(88), &e.mask[b][0]);
    PortLinkPrimitive(current_ot_entry(88), &e.mask[b][1]);
    PortLinkPrimitive(current_ot_entry(88), &e.mask_mode[b]);
}

static void link_closing(const EndingRecord &e, int player, int top, int height)
{
    SpriteRecord &s = StaffRoll.closing[player][current_display_index & 1];
    set_packet_colour(s.code, rgb_word(e.closing[0], e.closing[1], e.closing[2]));
    s.xy = screen_xy(e.x, top);
    s.wh = 80u | uint32_t(height) << 16;
    PortLinkPrimitive(current_ot_entry(89), &s);
}

static void link_staff_mode(int player)
{
    PortLinkPrimitive(current_ot_entry(89), &StaffRoll.mode[player][current_display_index & 1]);
}

// One pixel every third frame, five a frame while start is held.
static void scroll_credits(PlayerRecord *player, EndingRecord &e)
{
    int index = player->index & 1, b = current_display_index & 1;
    read_speed(e, player);
    if (!frozen()) {
        e.timer++;
        // With speed 3 the last two terms cancel and every third tick adds 1; with speed 1 the
        // remainder is always 0, which gives 1 - 2 + 6 = 5.
        e.scroll = int16_t(e.scroll + (e.timer % e.speed == 0 ? 1 : 0) - 2 * e.speed + 6);
    }
    link_masks(e);
    int below = 0;
    for (int i = 0; i < STAFF_LINES; i++) {
        // Added before the window test, as a skipped line's gap still moves the lines after it.
        below += StaffRollTable[i].gap;
        // With scroll at 0 the first line sits at 200, one pixel past the window, so the roll
        // starts empty.
        int y = 200 + 8 * i + below - e.scroll;
        if (y < WINDOW_TOP || y > WINDOW_BOTTOM) continue;
        SpriteRecord &s = StaffRoll.line[index][b][i];
        s.xy = screen_xy(e.x, y);
        PortLinkPrimitive(current_ot_entry(89), &s);
    }
    below += StaffRollTable[STAFF_LINES].gap;
    // The gaps add up to 461, so this is 957 - scroll: the picture stops once scroll reaches 857,
    // after 2571 unfrozen frames if start is never held.
    int y = 200 + 8 * STAFF_LINES + below - e.scroll;
    if (y >= WINDOW_TOP && y <= WINDOW_BOTTOM) {
        // Five pixels a frame can jump past the stopping row, so the top is held at 100.
        int top = y > CLOSING_STOP ? y : CLOSING_STOP;
        // Low down, the picture is cut at row 200: at y = 190 only 10 rows show, and at 167 all 33
        // fit.
        link_closing(e, index, top, y >= 168 ? 200 - top : CLOSING_HEIGHT);
    }
    if (y <= CLOSING_STOP) {
        e.timer = 300;
        e.state = 2;
    }
    link_staff_mode(index);
}

static void draw_closing(EndingRecord &e, int index)
{
    link_masks(e);
    link_closing(e, index, CLOSING_STOP, CLOSING_HEIGHT);
    link_staff_mode(index);
}

static void blink_closing(PlayerRecord *player, EndingRecord &e)
{
    bool yellow = e.timer & 4;
    e.closing[0] = yellow ? 238 : 0, e.closing[1] = yellow ? 238 : 255, e.closing[2] = 0;
    draw_closing(e, player->index & 1);
    if (frozen()) return;
    read_speed(e, player);
    // Speed 3 counts down by 1 and speed 1 by 3, so 300 lasts 300 frames, or 100 with start held.
    // Steps of 3 can pass 0, hence the test for anything above it.
    e.timer = int16_t(e.timer + e.speed - 4);
    if (e.timer > 0) return;
    e.closing[0] = 238, e.closing[1] = 238, e.closing[2] = 0;
    e.state = 3;
}

static void fade_closing(PlayerRecord *player, EndingRecord &e)
{
    draw_closing(e, player->index & 1);
    if (frozen()) return;
    int step = 8 - e.speed;
    // Stopping at 0 keeps the byte from wrapping. The speed is the one left by the blinking, as it
    // is not read again here: 238 takes 48 steps of 5, or 34 steps of 7 if start was held.
    for (uint8_t &c : e.closing) c = uint8_t(c > step ? c - step : 0);
    if (!e.closing[0] && !e.closing[1] && !e.closing[2]) e.state = 4;
}

int run_staff_roll(PlayerRecord *player)
{
    EndingRecord &e = Endings[player->index & 1];
    switch (e.state) {
    case 0:
        if (!(player->flags & PF_FINISHED)) return 0;
        start_staff_roll(e);
        break;
    case 1: scroll_credits(player, e); break;
    case 2: blink_closing(player, e); break;
    case 3: fade_closing(player, e); break;
    default: return hand_back(player, 0);
    }
    return ending_runs(player);
}
