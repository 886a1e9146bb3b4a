// One half of a fireworks burst: ten rays of fading trails that slow down and
// sink, around a flash that shrinks with the timer. Two halves started a
// fifth of a ray apart interleave into twenty rays.
#include "game/effects/effect_draw.h"
#include "game/effects/effect_kinds.h"
#include "game/effects/effect_pool.h"
#include "game/play/play_seams.h"
#include "quon/kernel/rand.h"
#include "quon/libgte/gte.h"

// The trail points' colours, tip first; schemes 0 and 3 are orange, 1 green, 2 blue.
static const uint8_t k_schemes[4][4][3] = {
    {{144, 72, 48}, {96, 48, 32}, {48, 24, 16}, {0, 0, 0}},
    {{72, 144, 48}, {48, 96, 32}, {24, 48, 16}, {0, 0, 0}},
    {{48, 72, 144}, {32, 48, 96}, {16, 24, 48}, {0, 0, 0}},
    {{144, 72, 48}, {96, 48, 32}, {48, 24, 16}, {0, 0, 0}},
};

static uint32_t scheme_colour(int scheme, int point)
{
    const uint8_t *c = k_schemes[scheme][point];
    return rgb_word(c[0], c[1], c[2]);
}

static void colour_lines(FireworksWork &w, int scheme)
{
    for (auto &buffer : w.line)
        for (int i = 0; i < FIREWORK_LINES; i++) {
            GouraudLineRecord &l = buffer[i];
            set_packet_colour(l.c0, scheme_colour(scheme, i % 3));
            l.c1 = scheme_colour(scheme, i % 3 + 1);
        }
}

static void start_fireworks(EffectObject *o)
{
    FireworksWork &w = o->work.fireworks;
    // Three random bits tint the flash's centre: draw_fireworks adds 32 to red, green or blue for
    // bits 1, 2 and 4, so 5 lifts red and blue.
    o->param = uint8_t(Quon_Rand() & 7);
    for (auto &buffer : w.line)
        for (GouraudLineRecord &l : buffer) init_line(l);
    colour_lines(w, 0);
    for (auto &buffer : w.flash)
        for (GouraudTriangleRecord &t : buffer) init_triangle(t, 0, 0, 0);
    init_additive_modes(w.mode);
    int sound = Quon_Rand() & 7;
    play_effect_sound(sound < 4 ? 34 : sound < 6 ? 11 : 9);
}

static void light_fireworks(EffectObject *o)
{
    FireworksWork &w = o->work.fireworks;
    o->val_a = 60;
    // Speed in 1/256 pixel a frame; only the whole part is used, so the rays start at 2 pixels a
    // frame.
    o->val_b = 704;
    o->phase = 1;
    for (auto &buffer : w.flash)
        for (GouraudTriangleRecord &t : buffer) set_packet_colour(t.c0, grey_word(180));
    for (int k = 0; k < FIREWORK_RAYS; k++) {
        FireworkRay &r = w.ray[k];
        // A full turn is 4096, and multiplying before dividing keeps the rounding from adding up:
        // ray 9 gets 3686, where nine steps of 409 would give 3681.
        r.angle = int16_t(o->val_d + k * 4096 / 10);
        for (int p = 0; p < 4; p++) {
            // Positions carry 12 fraction bits. All four points start together 10 pixels from the
            // centre, so a trail has no length until its tip moves away from the others.
            r.x[p] = o->pos_x * 4096 + 10 * SinFixed(r.angle);
            r.y[p] = o->pos_y * 4096 + 10 * CosFixed(r.angle);
        }
    }
    colour_lines(w, Quon_Rand() & 3);
}

static void advance_fireworks(EffectObject *o)
{
    FireworksWork &w = o->work.fireworks;
    // On the 60th update the timer reaches 0. That frame is still drawn, as run_fireworks draws
    // after this call, and the next run ends the effect.
    if (--o->val_a == 0) o->phase = 2;
    bool shift = PlaySeams.frame_counter() % 6 == 0;
    // The loss is a 64th rounded up, so 704 becomes 693 and a positive speed drops by at least 1.
    o->val_b = int16_t(o->val_b - (o->val_b + 63) / 64);
    int step = o->val_b >> 8;
    for (FireworkRay &r : w.ray) {
        // Copying runs from the tail so that each point takes the old place of the one ahead; the
        // other direction would put the tip's place into every point.
        if (shift)
            for (int p = 3; p > 0; p--) r.x[p] = r.x[p - 1], r.y[p] = r.y[p - 1];
        r.x[0] += step * SinFixed(r.angle);
        // 1024 is a quarter of a pixel, added downwards on each update whatever the ray's angle.
        r.y[0] += step * CosFixed(r.angle) + 1024;
    }
    for (int j = 0; j < FLASH_TRIANGLES; j++) {
        w.ring_x[j] = int16_t((o->val_a * SinFixed(512 * j)) >> 12);
        w.ring_y[j] = int16_t((o->val_a * CosFixed(512 * j)) >> 12);
    }
}

static void draw_fireworks(EffectObject *o, bool frozen)
{
    FireworksWork &w = o->work.fireworks;
    int b = effect_buffer();
    for (int k = 0; k < FIREWORK_RAYS; k++) {
        const FireworkRay &r = w.ray[k];
        for (int s = 0; s < 3; s++) {
            GouraudLineRecord &l = w.line[b][3 * k + s];
            l.xy0 = screen_xy(r.x[s] >> 12, r.y[s] >> 12);
            l.xy1 = screen_xy(r.x[s + 1] >> 12, r.y[s + 1] >> 12);
            link_effect(5, &l);
        }
    }
    int tint = frozen ? 0 : o->param;
    uint32_t centre =
        rgb_word(o->val_a + (tint & 1 ? 32 : 0), o->val_a + (tint & 2 ? 32 : 0), o->val_a + (tint & 4 ? 32 : 0));
    int cx = o->pos_x, cy = o->pos_y;
    for (int j = 0; j < FLASH_TRIANGLES; j++) {
        int n = (j + 1) % FLASH_TRIANGLES;
        GouraudTriangleRecord &t = w.flash[b][j];
        set_packet_colour(t.c0, centre);
        set_triangle(t, cx, cy, cx + w.ring_x[j], cy + w.ring_y[j], cx + w.ring_x[n], cy + w.ring_y[n]);
        link_effect(5, &t);
    }
}

static void run_fireworks(EffectObject *o)
{
    if (o->phase == 0) {
        light_fireworks(o);
    } else if (o->phase == 1) {
        bool frozen = effect_flags() & 0x2;
        if (!frozen) advance_fireworks(o);
        draw_fireworks(o, frozen);
    } else {
        o->state = EFFECT_ENDING;
    }
    link_effect(5, &o->work.fireworks.mode[effect_buffer()]);
}

void effect_fireworks(EffectObject *object)
{
    run_effect_life_cycle(object, start_fireworks, run_fireworks);
}

void spawn_fireworks_pair(int player_index)
{
    int x = (effect_flags() & 0x108) == 0 ? 160 : player_index ? 260 : 60;
    // 204 is about half of the 409 between two rays of one burst, so the second burst's rays fall
    // in the gaps of the first.
    static const int16_t k_start_angles[2] = {0, 204};
    for (int16_t angle : k_start_angles) {
        EffectObject *o = alloc_object();
        // With no object to be had the function stops, which can leave the first half running
        // alone.
        if (!o) return;
        o->kind = EFFECT_FIREWORKS;
        o->val_d = angle;
        o->pos_x = int16_t(x);
        o->pos_y = 120;
        o->live = 1;
    }
}
