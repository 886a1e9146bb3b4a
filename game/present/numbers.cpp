/*
 * Collects digit sprites while a frame is being built and links them in one go. The two drawing
 * calls append glyphs to the bank chosen by the low bit of current_display_index, and the flush
 * links that bank and empties it, so it has to follow the frame's drawing and come before the
 * index changes. init_digit_banks must run before any of this, because drawing fills in just
 * position, texture and width and relies on the rest of the packet being ready.
 */
#include "game/present/numbers.h"

#include "game/play/play_move.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "port/model_render.h"

#include <cstdio>
#include <cstring>

DigitBanks Digits;

static void prepare_digit(SpriteRecord &s, int w, int h)
{
    InitSprite(&s);
    set_packet_colour(s.code, grey_word(128));
    SetPacketRawTexture(&s, 1);
    s.wh = screen_xy(w, h);
}

void init_digit_banks(void)
{
    memset(&Digits, 0, sizeof Digits);
    for (int b = 0; b < 2; b++) {
        for (SpriteRecord &s : Digits.small[b]) prepare_digit(s, 8, 9);
        for (SpriteRecord &s : Digits.big[b]) prepare_digit(s, 10, 13);
        DrawModePacket(&Digits.small_mode[b], 0, 1, font_tpage(0));
        DrawModePacket(&Digits.big_mode[b], 0, 1, font_tpage(0));
    }
}

bool player_in_20g(const PlayerRecord *player)
{
    // Gravity is in 1/65536 rows per frame, so anything above 0x13FFFF means 20 rows or more, and
    // a fast level counts even without the flag.
    return (player->flags & PF_MODE_20G) || gravity_for_level(player->level) > 0x13FFFF;
}

uint16_t player_clut(const PlayerRecord *player)
{
    return player && player_in_20g(player) ? CLUT_20G : font_clut(0);
}

// One glyph of a bank; a digit past the bank's room is dropped.
template <int Room>
static void put_digit(SpriteRecord (&bank)[Room], uint16_t &count, int x, int y, int u, int v, int w, uint16_t clut)
{
    if (count >= Room) return;
    SpriteRecord &s = bank[count++];
    s.xy = screen_xy(x, y);
    s.uv_clut = texel_word(u, v, clut);
    // The height in the upper half stays as prepared. The width is rewritten because a slot of the
    // big bank may hold an 8-wide colon in one frame and a 10-wide digit in the next.
    s.wh = (s.wh & 0xFFFF0000u) | static_cast<uint16_t>(w);
}

void draw_small_digits(int x, int y, const char *text, const PlayerRecord *player)
{
    int b = current_display_index & 1, pen_x = x, pen_y = y;
    uint16_t clut = player_clut(player);
    for (const char *p = text; *p; p++) {
        if (*p == '\n') {
            pen_x = x;
            pen_y += 9;
            continue;
        }
        if (*p >= '0' && *p <= '9')
            put_digit(Digits.small[b], Digits.small_count[b], pen_x, pen_y, 8 * (*p - '0'), 123, 8, clut);
        if (*p == '?') put_digit(Digits.small[b], Digits.small_count[b], pen_x, pen_y, 80, 123, 8, clut);
        pen_x += 8;
    }
}

void draw_big_digits(int x, int y, const char *text, const PlayerRecord *player)
{
    int b = current_display_index & 1, pen_x = x, pen_y = y;
    uint16_t clut = player_clut(player);
    for (const char *p = text; *p; p++) {
        if (*p == '\n') {
            pen_x = x;
            pen_y += 14;
        } else if (*p == ':') {
            put_digit(Digits.big[b], Digits.big_count[b], pen_x, pen_y, 101, 109, 8, clut);
            // A colon is narrower than a digit, so "01:23:45" takes 6 x 10 + 2 x 8 = 76 pixels.
            pen_x += 8;
        } else {
            if (*p >= '0' && *p <= '9')
                put_digit(Digits.big[b], Digits.big_count[b], pen_x, pen_y, 10 * (*p - '0'), 109, 10, clut);
            pen_x += 10;
        }
    }
}

const char *format_frame_time(uint32_t frames)
{
    static char text[16];
    // 216000 is 60 x 60 x 60 frames. The last field turns sixtieths into hundredths, rounding
    // down: 3725 frames give "01:02:08", and a remainder of 59 gives 98.
    uint32_t f = frames % 216000u;
    snprintf(text, sizeof text, "%02u:%02u:%02u", f / 3600, f % 3600 / 60, f % 60 * 5 / 3);
    return text;
}

void flush_number_sprites(void)
{
    int b = current_display_index & 1;
    OrderingTableEntry *entry = current_ot_entry(OT_DIGITS);
    for (int i = 0; i < Digits.small_count[b]; i++) PortLinkPrimitive(entry, &Digits.small[b][i]);
    PortLinkPrimitive(entry, &Digits.small_mode[b]);
    for (int i = 0; i < Digits.big_count[b]; i++) PortLinkPrimitive(entry, &Digits.big[b][i]);
    PortLinkPrimitive(entry, &Digits.big_mode[b]);
    // Without this reset the bank would keep old digits and fill up, after which put_digit drops
    // new ones.
    Digits.small_count[b] = Digits.big_count[b] = 0;
}
