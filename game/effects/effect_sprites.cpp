// The effect kinds drawn as sprites and text: a secret grade's mark, the
// all-clear banner, a number that darkens out and the glow over a grade icon.
#include "game/effects/effect_draw.h"
#include "game/effects/effect_kinds.h"
#include "game/effects/effect_pool.h"
#include "game/play/player.h"
#include "game/present/fonts.h"
#include "game/present/text.h"

#include <cstdio>
#include <cstring>

// An effect without an owner counts as player 0's.
static int owner_index(const EffectObject *o)
{
    return o->owner ? o->owner->index & 1 : 0;
}

static void start_grade_mark(EffectObject *o)
{
    GradeMarkWork &w = o->work.mark;
    // Both buffers' sprites get the parts that stay the same; each frame then sets only the texel
    // and the position.
    for (int b = 0; b < 2; b++) {
        SpriteRecord &s = w.sprite[b];
        InitSprite(&s);
        set_packet_colour(s.code, grey_word(128));
        SetPacketRawTexture(&s, 1);
        s.wh = 28 | 26u << 16;
        DrawModePacket(&w.mode[b], 0, 1, font_tpage(0));
    }
    w.glow_spawned = 0;
}

// Icons 0-8 on the first font's rows, 9-17 on the colour strip's, 18 on the last plate.
static uint32_t grade_mark_texel(int p)
{
    if (p < 9) return texel_word(28 * p, 0, font_clut_row(0, p));
    // Icon 12, for example, is the fourth on its row: u 84, v 26 and colour row 490.
    if (p < 18) return texel_word(28 * (p - 9), 26, MakeClutWord(192, 487 + p - 9));
    // Icon 18 wraps round to colour row 487, which icon 9 also uses.
    return texel_word(190, 65, MakeClutWord(192, 487 + p % 9));
}

static void run_grade_mark(EffectObject *o)
{
    GradeMarkWork &w = o->work.mark;
    SpriteRecord &s = w.sprite[effect_buffer()];
    s.uv_clut = grade_mark_texel(o->param);
    s.xy = screen_xy(o->pos_x, o->pos_y);
    link_effect(5, &s);
    link_effect(5, &w.mode[effect_buffer()]);
    // The mark is noted before the allocation, so when the pool is full the icon goes without its
    // glow instead of trying again each frame.
    if (!w.glow_spawned) {
        w.glow_spawned = 1;
        if (EffectObject *glow = alloc_object()) {
            glow->kind = EFFECT_GRADE_FLASH;
            glow->param = o->param;
            glow->val_a = o->pos_x;
            glow->val_b = int16_t(o->pos_y - 10);
            // A reused slot still holds its last owner, so the pointer has to be cleared here.
            glow->owner = nullptr;
            glow->live = 1;
        }
    }
    // The icon stays while any flag bit chosen by val_d is set. The cast keeps a negative val_d
    // from also testing the upper 16 flag bits.
    if ((effect_flags() & uint16_t(o->val_d)) == 0) o->state = EFFECT_ENDING;
}

void effect_grade_mark(EffectObject *object)
{
    run_effect_life_cycle(object, start_grade_mark, run_grade_mark);
}

static void start_bravo(EffectObject *o)
{
    o->val_a = 200;
}

static void run_bravo(EffectObject *o)
{
    // The first run only launches the fireworks; the phase keeps that from repeating, and the text
    // starts one frame later.
    if (o->phase == 0) {
        o->phase = 1;
        spawn_fireworks_pair(owner_index(o));
        return;
    }
    // Flag bit 0x2 stops the countdown from 200 but not the drawing.
    if (!(effect_flags() & 0x2) && --o->val_a == 0) o->state = EFFECT_ENDING;
    // With neither flag of 0x108 set the banner takes the middle place; otherwise it goes to its
    // owner's side.
    int x = (effect_flags() & 0x108) == 0 ? 112 : owner_index(o) ? 212 : 12;
    // Bit 1 of the countdown swaps the colour every two frames; while the count is held, the
    // colour holds too.
    draw_big_text(x + 12, 116, "BRAVO !!", o->val_a & 2 ? 8 : 15);
    if (!o->param) return;
    draw_big_text(x + 36, 136, "*", 8);
    draw_big_text(x + 48, 136, "4", 8);
}

void effect_bravo(EffectObject *object)
{
    run_effect_life_cycle(object, start_bravo, run_bravo);
}

static void start_counter_text(EffectObject *o)
{
    NumberPopupWork &w = o->work.popup;
    o->phase = 0;
    o->val_c = int16_t(!(effect_flags() & 0x100) ? 120 : owner_index(o) ? 233 : 10);
    // Rows are 8 pixels apart and count upwards: row 0 is at y 201, row 20 at y 41.
    o->val_d = int16_t(201 - 8 * o->val_a);
    for (int b = 0; b < 2; b++) {
        GouraudQuadRecord &q = w.quad[b];
        // Clearing puts all four corners on one point, so the box covers nothing, although it is
        // linked every frame, until cover_text places it.
        memset(&q, 0, sizeof q);
        InitGouraudQuad(&q);
        SetPacketSemiTransparent(&q, 1);
        // Blend mode 2 subtracts the box from what is behind it, so a grey of 255 leaves black.
        DrawModePacket(&w.mode[b], 0, 1, MakeTexturePageWord(0, 2, 0, 0));
    }
    w.darkness = 0;
}

static void cover_text(NumberPopupWork &w, int left, int top, int width)
{
    // Both buffers' boxes are placed at once, because this is called for a single frame only.
    for (GouraudQuadRecord &q : w.quad) {
        q.xy0 = screen_xy(left, top);
        q.xy1 = screen_xy(left + width, top);
        q.xy2 = screen_xy(left, top + 8);
        q.xy3 = screen_xy(left + width, top + 8);
    }
}

// The owner's line count, times its combo when that is above one; a box that
// subtracts more each frame darkens it out over its last 20 frames.
static void run_counter_text(EffectObject *o)
{
    NumberPopupWork &w = o->work.popup;
    if (!o->owner) {
        o->state = EFFECT_ENDING;
        return;
    }
    // Two ints at their longest with the x between them need 23 characters, plus the closing zero.
    char text[24];
    if (o->owner->combo > 1)
        snprintf(text, sizeof text, "%dx%d", int(o->owner->lines), int(o->owner->combo));
    else
        snprintf(text, sizeof text, "%d", int(o->owner->lines));
    // Centres the text 40 pixels right of val_c, at 8 pixels a character: "12x3" with val_c 120
    // starts at 144.
    int length = int(strlen(text)), left = o->val_c - 4 * length + 40;
    draw_text(left, o->val_d, text, 0);
    int b = effect_buffer();
    link_effect(1, &w.quad[b]);
    link_effect(1, &w.mode[b]);
    // While frozen the number is still drawn, but neither its countdown nor its darkening moves
    // on.
    if (effect_flags() & 0x3) return;
    if (o->phase == 0) {
        o->val_b = 40;
        o->phase = 1;
    } else if (o->phase == 1) {
        if (--o->val_b <= 20) {
            o->phase = 2;
            cover_text(w, left, o->val_d, 8 * length);
        }
    } else {
        // Steps of 16 reach the cap of 255 on the sixteenth frame, so the last four frames stay
        // fully dark.
        w.darkness = int16_t(w.darkness + 16 > 255 ? 255 : w.darkness + 16);
        GouraudQuadRecord &q = w.quad[b];
        set_packet_colour(q.c0, grey_word(w.darkness));
        q.c1 = q.c2 = q.c3 = grey_word(w.darkness);
        if (o->val_b-- <= 1) o->state = EFFECT_ENDING;
    }
}

void effect_counter_text(EffectObject *object)
{
    run_effect_life_cycle(object, start_counter_text, run_counter_text);
}

static void start_grade_flash(EffectObject *o)
{
    GradeFlashWork &w = o->work.flash;
    o->phase = 0;
    w.level = 80;
    w.step = -1;
    w.pulses = 0;
    int x = o->val_a, y = o->val_b;
    for (TexturedQuadPacket &q : w.quad) {
        InitTexturedQuad(&q);
        SetPacketSemiTransparent(&q, 1);
        set_packet_colour(q.code, grey_word(80));
        set_quad_corners(q, {x - 5, x + 32, x - 5, x + 32}, {y + 5, y + 5, y + 40, y + 40});
        q.uv0_clut = texel_word(0, 150, font_clut_row(1, 0));
        q.uv1_page = texel_word(36, 150, font_tpage(1));
        q.uv2 = texel_word(0, 184, 0);
        q.uv3 = texel_word(36, 184, 0);
    }
}

// Closes a pulse and resets the level for the next. The third one sets phase 3, which the run
// step's default case turns into the ending.
static void end_pulse(EffectObject *o, TexturedQuadPacket &q)
{
    GradeFlashWork &w = o->work.flash;
    set_packet_colour(q.code, 0);
    w.level = 80;
    o->phase = ++w.pulses == 3 ? 3 : 1;
}

// Three pulses from 80 to dark: two in steps of 20, the last in steps of 2.
static void run_grade_flash(EffectObject *o)
{
    GradeFlashWork &w = o->work.flash;
    TexturedQuadPacket &q = w.quad[effect_buffer()];
    bool frozen = effect_flags() & 0x3;
    switch (o->phase) {
    case 0:
        o->phase = 1;
        w.level = 80;
        w.pulses = 0;
        set_packet_colour(q.code, grey_word(80));
        break;
    case 1:
        set_packet_colour(q.code, grey_word(w.level));
        // A frozen glow waits here at full level, and a pulse already fading holds its level in
        // phase 2.
        if (!frozen) o->phase = 2;
        break;
    case 2:
        // The first two pulses take 4 frames each to fall from 80 to 0; the third takes 40.
        if (!frozen) w.level = int16_t(w.level + w.step * (w.pulses == 2 ? 2 : 20));
        if (w.level > 0)
            set_packet_colour(q.code, grey_word(w.level));
        else
            end_pulse(o, q);
        break;
    default: o->state = EFFECT_ENDING; break;
    }
    link_effect(2, &q);
}

void effect_grade_flash(EffectObject *object)
{
    run_effect_life_cycle(object, start_grade_flash, run_grade_flash);
}
