/*
 * Draws the coin, start and join prompts of both sides, one pass per frame. A pass picks a layout
 * for the side, writes sprites into the copy that belongs to the buffer being built and links them
 * into the ordering table. Where a credit readout is used it is built first, from index 0, and the
 * start prompt takes the indices from PromptSpriteCount on. The sprites need init_prompt_sprites
 * before the first pass, because later writes change position, size and texel corner but leave
 * colour and palette alone.
 */
#include "game/flow/credits.h"

#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/flow/boot.h"
#include "game/flow/game_flow.h"
#include "game/main/game_threads.h"
#include "game/main/vblank.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "game/present/text.h"
#include "port/model_render.h"

#include <cstring>

uint8_t PromptHold;
PromptSpriteSet PromptSprites[2];
DrawModeRecord PromptDrawMode[2];
// One value serves both sides, so it must be used before the other side's readout is built.
int32_t PromptSpriteCount;

enum PromptLayout { LAYOUT_NONE, LAYOUT_ATTRACT, LAYOUT_TITLE, LAYOUT_JOIN };

namespace {

constexpr int16_t JOIN_X[2] = {9, 213};
constexpr int JOIN_Y = 114;

int buffer(void)
{
    return current_display_index & 1;
}

// The order of the tests decides: attract wins over everything, then a side that is playing, or
// any side under setting bit 0x8, gets nothing. With GF_JOIN_OPEN set the side gets the title
// layout, and with it clear the join prompt.
PromptLayout layout_of(int side)
{
    if (AttractActive == 1) return LAYOUT_ATTRACT;
    uint32_t own = side ? GF_PLAYING_P2 : GF_PLAYING_P1;
    if ((GameSettings & 0x8) || (GameFlags & own)) return LAYOUT_NONE;
    return (GameFlags & GF_JOIN_OPEN) ? LAYOUT_TITLE : LAYOUT_JOIN;
}

// Adds dx to the x already stored, so it must follow a fresh build: a second call on the same
// sprites would move them twice. y is unpacked from the high half and put back unchanged.
void shift_prompts(int side, int count, int dx)
{
    for (int i = 0; i < count && i < PROMPT_SPRITES; i++) {
        SpriteRecord &s = PromptSprites[side & 1].sprite[buffer()][i];
        s.xy = screen_xy(static_cast<int16_t>(s.xy) + dx, static_cast<int16_t>(s.xy >> 16));
    }
}

void draw_join_prompt(int side)
{
    if (!prompt_blink_on()) return;
    place_prompt(side, 0, prompt::JOIN, JOIN_X[side & 1], JOIN_Y);
    link_prompts(side, 0, 1);
}

// "start 1P or 2P" on one line under the attract picture, in sprites from `first`.
void one_line_start_prompt(int side, int first, int tail_u)
{
    PromptPiece tail = prompt::START_TAIL;
    // Free play passes 44 in place of the tail's own 42, which starts the rectangle two texels
    // further right at the same width.
    tail.u = static_cast<uint8_t>(tail_u);
    place_prompt(side, first, prompt::START_HEAD, 43, 168);
    place_prompt(side, first + 1, prompt::MARK_1P, 91, 168);
    place_prompt(side, first + 2, prompt::JOINER, 119, 171);
    place_prompt(side, first + 3, prompt::MARK_2P, 145, 168);
    place_prompt(side, first + 4, tail, 173, 168);
    link_prompts(side, first, 5);
}

// A side's own start prompt: the head with the side's mark, the tail below.
struct StartPromptPlaces {
    int head_w, tail_w;
    int16_t head_x[2], tail_x[2], mark_x[2];
    int16_t head_y, tail_y;
};

// Index 0 is side 0 and index 1 is side 1. The widths replace those of the font pieces, so a
// head_w of 37 trims one column from the 38-wide START_HEAD.
constexpr StartPromptPlaces TITLE_SHARED = {38, 98, {24, 228}, {7, 211}, {72, 276}, 104, 124};
constexpr StartPromptPlaces TITLE_OWN = {37, 99, {24, 232}, {7, 215}, {71, 279}, 104, 124};
constexpr StartPromptPlaces ATTRACT_OWN = {37, 99, {34, 218}, {18, 202}, {89, 271}, 162, 178};

void side_start_prompt(int side, int first, const StartPromptPlaces &at)
{
    int s = side & 1;
    place_prompt(side, first, prompt::widened(prompt::START_HEAD, at.head_w), at.head_x[s], at.head_y);
    place_prompt(side, first + 1, prompt::widened(prompt::START_TAIL, at.tail_w), at.tail_x[s], at.tail_y);
    place_prompt(side, first + 2, s ? prompt::MARK_2P : prompt::MARK_1P, at.mark_x[s], at.head_y);
    link_prompts(side, first, 3);
}

// The title layout of the coin drawers: the readout until the pool has a credit, then the start prompt.
void title_prompts(int side, int pool, const StartPromptPlaces &start)
{
    // Built even in the dark part of the blink. With a credit in the pool the readout is left
    // unlinked and so does not show; its count still sets where the start prompt's three sprites
    // begin.
    build_credit_readout(pool, 1, side);
    if (!prompt_blink_on()) return;
    if (!Coins.credits[pool])
        link_prompts(side, 0, PromptSpriteCount);
    else
        side_start_prompt(side, PromptSpriteCount, start);
}

} // namespace

namespace prompt {

// Digits sit ten texels apart, so 7 gives u 70; values outside 0 to 9 are clamped to the nearest
// end.
PromptPiece digit(int d)
{
    d = d < 0 ? 0 : d > 9 ? 9 : d;
    return {static_cast<uint8_t>(10 * d), 159, 10, 12};
}

PromptPiece glyph(int g)
{
    return {static_cast<uint8_t>(100 + 10 * (g - GLYPH_SLASH)), 159, 10, 12};
}

PromptPiece widened(PromptPiece p, int w)
{
    p.w = static_cast<uint8_t>(w);
    return p;
}

} // namespace prompt

bool prompt_blink_on(void)
{
    return VblankCounter % 128 < 96;
}

void place_prompt(int side, int index, PromptPiece piece, int x, int y)
{
    // An index past the set is dropped, so a long readout can cost the start prompt its last
    // pieces but cannot write outside the array.
    if (index < 0 || index >= PROMPT_SPRITES) return;
    SpriteRecord &s = PromptSprites[side & 1].sprite[buffer()][index];
    s.xy = screen_xy(x, y);
    // Only the low half, u and v, is replaced; the high half keeps the palette that
    // init_prompt_sprites stored.
    s.uv_clut = (s.uv_clut & 0xFFFF0000u) | texel_word(piece.u, piece.v, 0);
    s.wh = screen_xy(piece.w, piece.h);
}

void link_prompts(int side, int first, int count)
{
    for (int i = first; i < first + count && i < PROMPT_SPRITES; i++)
        if (i >= 0) PortLinkPrimitive(current_ot_entry(OT_FADE), &PromptSprites[side & 1].sprite[buffer()][i]);
}

void init_prompt_sprites(void)
{
    for (PromptSpriteSet &set : PromptSprites)
        for (SpriteRecord &s : set.sprite[0]) {
            InitSprite(&s);
            set_packet_colour(s.code, grey_word(128));
            s.uv_clut = texel_word(0, 0, font_clut(0));
        }
    DrawModePacket(&PromptDrawMode[0], 1, 0, font_tpage(0));
    for (PromptSpriteSet &set : PromptSprites) memcpy(set.sprite[1], set.sprite[0], sizeof set.sprite[0]);
    PromptDrawMode[1] = PromptDrawMode[0];
}

void draw_prompts_shared(int side)
{
    switch (layout_of(side)) {
    case LAYOUT_ATTRACT:
        if (PromptHold) return;
        build_credit_readout(0, 0, side);
        // Both sides share pool 0 and one prompt, so side 1 stops here. Without a credit the
        // readout blinks; with one it stays lit and only the start prompt blinks.
        if (side != 0) return;
        if (!Coins.credits[0]) {
            if (prompt_blink_on()) link_prompts(0, 0, PromptSpriteCount);
            return;
        }
        link_prompts(0, 0, PromptSpriteCount);
        if (prompt_blink_on()) one_line_start_prompt(0, PromptSpriteCount, prompt::START_TAIL.u);
        return;
    case LAYOUT_TITLE: title_prompts(side, 0, TITLE_SHARED); return;
    case LAYOUT_JOIN: draw_join_prompt(side); return;
    case LAYOUT_NONE: return;
    }
}

// Each side's readout sits under its own half of the screen, unless neither pool has
// anything: then one prompt in the middle stands for both.
static void per_player_attract(int side)
{
    int pool = side & 1, count = PromptSpriteCount;
    // The readout is laid out for the middle, and 92 either way brings it under the side's half.
    int dx = pool ? 92 : -92;
    if (Coins.credits[pool]) {
        shift_prompts(side, count, dx);
        link_prompts(side, 0, count);
        if (prompt_blink_on()) side_start_prompt(side, count, ATTRACT_OWN);
        return;
    }
    if (!prompt_blink_on()) return;
    int other = 1 - pool;
    // A coin or credit on either side splits the readouts, so a side with nothing still shows its
    // own once the other has paid.
    if (Coins.coins[pool] || Coins.credits[other] || Coins.coins[other]) {
        shift_prompts(side, count, dx);
        link_prompts(side, 0, count);
    } else if (side == 0) {
        link_prompts(side, 0, count);
    }
}

void draw_prompts_per_player(int side)
{
    switch (layout_of(side)) {
    case LAYOUT_ATTRACT:
        if (PromptHold) return;
        build_credit_readout(side & 1, 0, side);
        per_player_attract(side);
        return;
    case LAYOUT_TITLE: title_prompts(side, side & 1, TITLE_OWN); return;
    case LAYOUT_JOIN: draw_join_prompt(side); return;
    case LAYOUT_NONE: return;
    }
}

// Free play alternates its message with the start prompt every 128 frames.
static bool free_play_message_turn(void)
{
    // Together with the blink, counts 0 to 95 show the start prompt and 128 to 223 the message, so
    // the change falls at the end of a dark stretch.
    return VblankCounter & 0x80;
}

void draw_prompts_free_play(int side)
{
    static const int16_t free_play_x[2] = {18, 222};
    PromptLayout layout = layout_of(side);
    if (layout == LAYOUT_ATTRACT && !(GameFlags & GF_JOIN_OPEN)) layout = LAYOUT_JOIN;
    switch (layout) {
    case LAYOUT_ATTRACT:
        if (side != 0 || !prompt_blink_on()) return;
        if (free_play_message_turn()) {
            place_prompt(0, 0, prompt::FREE_PLAY, 122, 167);
            link_prompts(0, 0, 1);
        } else {
            one_line_start_prompt(0, 0, 44);
        }
        return;
    case LAYOUT_TITLE:
        if (!prompt_blink_on()) return;
        if (free_play_message_turn()) {
            place_prompt(side, 0, prompt::FREE_PLAY, free_play_x[side & 1], 114);
            link_prompts(side, 0, 1);
        } else {
            side_start_prompt(side, 0, TITLE_OWN);
        }
        return;
    case LAYOUT_JOIN: draw_join_prompt(side); return;
    case LAYOUT_NONE: return;
    }
}

void draw_prompts_for_side(int side)
{
    if ((CoinSettings & 0x1f) == COINAGE_FREE_PLAY) {
        draw_prompts_free_play(side);
        return;
    }
    // Bits 8 and 9 choose the pools: 1 gives each side its own, 0 and 2 share pool 0, and 3 draws
    // nothing.
    switch ((CoinSettings >> 8) & 3) {
    case 0:
    case 2: draw_prompts_shared(side); break;
    case 1: draw_prompts_per_player(side); break;
    default: break;
    }
}

void draw_prompts_once(void)
{
    if (PromptHold) return;
    for (int side = 0; side < 2; side++)
        if (!(PlayerRecords[side].flags & PF_GAME_OVER_BANNER)) draw_prompts_for_side(side);
    // Linked after the sprites, so it comes first in the entry's chain.
    PortLinkPrimitive(current_ot_entry(OT_FADE), &PromptDrawMode[buffer()]);
}

void credits_thread(void)
{
    memset(CurrentGameThread->words, 0, 16);
    init_prompt_sprites();
    for (;;) {
        while (PromptHold) sleep_frames(1);
        draw_prompts_once();
        sleep_frames(1);
    }
}

void draw_text_right_aligned(const char *text, int y)
{
    // strlen's result is made int so that the subtraction stays signed; ten characters start at
    // 400.
    draw_text(440 - 4 * static_cast<int>(strlen(text)), y, text, 6);
}
