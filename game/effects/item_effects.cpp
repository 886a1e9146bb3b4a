// The three item effects drawn over the target player's field: sparks that
// gather on it, a pulsing star disc and a square that turns, grows and fades.
#include "game/effects/effect_draw.h"
#include "game/effects/effect_kinds.h"
#include "game/effects/effect_pool.h"
#include "quon/kernel/rand.h"
#include "quon/libgte/gte.h"

// Each effect passes a start and a run function to run_effect_life_cycle. The start function
// builds the packets of both buffers and projects one field point into tx and ty, which the run
// function then uses unchanged. Each run updates and links packets of the current buffer, and sets
// the state to EFFECT_ENDING when the effect is done. No start function here sets val_a, the
// running time, so it has to be filled in beforehand. The gathering sparks ignore the freeze flag,
// while the star and the square stop their timers for it.
static void start_item_gather(EffectObject *o)
{
    ItemGatherWork &w = o->work.gather;
    for (GatherParticle &p : w.particle) p.state = 0;
    for (auto &buffer : w.quad)
        for (TexturedQuadPacket &q : buffer) init_image_quad(q, GLOW_CLUT, 0, 100, 19, 119);
    init_additive_modes(w.mode);
    project_field_point(target_player(o->param), 0, 308, 0, &w.tx, &w.ty);
    play_effect_sound(13);
}

// The spark starts black in both buffers, because move_spark brightens each buffer's quad
// separately. Size is in sixteenths of a pixel, so 16 is one pixel, and the place is random within
// 60 pixels of the target on each axis.
static void respawn_spark(ItemGatherWork &w, int i)
{
    GatherParticle &p = w.particle[i];
    p.state = 1;
    p.size = 16;
    int x = w.tx + Quon_Rand() % 120 - 60;
    int y = w.ty + Quon_Rand() % 120 - 60;
    p.x = x * 4096;
    p.y = y * 4096;
    for (auto &buffer : w.quad) set_packet_colour(buffer[i].code, 0);
}

// Each spark brightens, grows and closes in on the target; near it the spark rests a
// frame. The brightness is kept in each buffer's quad, so each quad brightens only in
// the frames that build its buffer.
static void move_spark(ItemGatherWork &w, int i)
{
    GatherParticle &p = w.particle[i];
    TexturedQuadPacket &q = w.quad[effect_buffer()][i];
    int bright = int(q.code & 0xFF);
    // Half of the gap to 192 is closed each time: 0, 96, 144, 168 and so on, until the shift
    // leaves nothing to add at 191.
    bright += (192 - bright) >> 1;
    set_packet_colour(q.code, rgb_word(bright, bright >> 2, bright >> 6));
    p.x += ((w.tx - 8) * 4096 - p.x) >> 3;
    p.y += ((w.ty - 8) * 4096 - p.y) >> 3;
    // An eighth of the gap to 128 is added: 16 becomes 30, and growth stops at 121, drawn as 7
    // pixels.
    p.size = int16_t(p.size + ((128 - p.size) >> 3));
    int x = p.x >> 12, y = p.y >> 12, s = p.size >> 4;
    set_quad_corners(q, {x, x + s, x, x + s}, {y, y, y + s, y + s});
    int dx = w.tx - x - 8, dy = w.ty - y - 8;
    if (SquareRoot0(dx * dx + dy * dy) <= 7) p.state = 2;
    link_effect(4, &q);
}

static void run_item_gather(EffectObject *o)
{
    ItemGatherWork &w = o->work.gather;
    bool idle = true;
    for (int i = 0; i < GATHER_PARTICLES; i++) {
        GatherParticle &p = w.particle[i];
        if (p.state == 2)
            p.state = 0;
        else if (p.state == 1)
            move_spark(w, i);
        else if (o->val_a != 0)
            respawn_spark(w, i);
    }
    link_effect(4, &w.mode[effect_buffer()]);
    // Checked after the loop, so the sparks still on their way when val_a runs out finish first.
    for (const GatherParticle &p : w.particle) idle = idle && p.state == 0;
    if (o->val_a > 0)
        o->val_a--;
    else if (idle)
        o->state = EFFECT_ENDING;
}

void effect_item_gather(EffectObject *object)
{
    run_effect_life_cycle(object, start_item_gather, run_item_gather);
}

static void start_item_star(EffectObject *o)
{
    ItemStarWork &w = o->work.star;
    o->val_b = 20;
    for (int16_t &phase : w.phase) phase = int16_t(Quon_Rand() & 0x7FF);
    for (auto &buffer : w.segment)
        for (GouraudTriangleRecord &t : buffer) init_triangle(t, rgb_word(192, 32, 32), grey_word(16), grey_word(16));
    init_additive_modes(w.mode);
    project_field_point(target_player(o->param), 0, 308, 0, &w.tx, &w.ty);
    play_effect_sound(13);
}

// The disc shrinks and its centre fades in its last 20 frames; frozen, both stand still.
static void run_item_star(EffectObject *o)
{
    ItemStarWork &w = o->work.star;
    int b = effect_buffer(), r = o->val_b;
    int px[STAR_POINTS], py[STAR_POINTS];
    for (int i = 0; i < STAR_POINTS; i++) {
        // The radius swings by a quarter of itself, from 15 to 25 at r = 20. The phases start at
        // random, so the points pulse out of step, and they advance during a freeze too.
        int ri = r + (r >> 2) * SinFixed(w.phase[i]) / 4096;
        px[i] = w.tx + ri * SinFixed(128 * i) / 4096;
        py[i] = w.ty + ri * CosFixed(128 * i) / 4096;
        w.phase[i] = int16_t(w.phase[i] + 128);
    }
    for (int i = 0; i < STAR_POINTS; i++) {
        int j = (i + 1) % STAR_POINTS;
        set_triangle(w.segment[b][i], w.tx, w.ty, px[i], py[i], px[j], py[j]);
        link_effect(4, &w.segment[b][i]);
    }
    bool frozen = effect_flags() & 0x2;
    if (o->val_a < 20) {
        if (!frozen) {
            if (o->val_b > 1) o->val_b = int16_t(o->val_b - 2);
            for (GouraudTriangleRecord &t : w.segment[b]) t.c0 = fade_eighth(t.c0);
        }
    } else if (!frozen && o->val_b < 40) {
        o->val_b++;
    }
    link_effect(4, &w.mode[b]);
    if (!frozen && --o->val_a == 0) o->state = EFFECT_ENDING;
}

void effect_item_star(EffectObject *object)
{
    run_effect_life_cycle(object, start_item_star, run_item_star);
}

static void start_item_square(EffectObject *o)
{
    ItemSquareWork &w = o->work.square;
    o->val_d = 256;
    o->aux = 44;
    for (TexturedQuadPacket &q : w.quad) init_image_quad(q, SQUARE_CLUT, 0, 130, 43, 173);
    init_additive_modes(w.mode);
    project_field_point(target_player(o->param), 0, 322, 0, &w.tx, &w.ty);
    play_effect_sound(13);
}

static void run_item_square(EffectObject *o)
{
    ItemSquareWork &w = o->work.square;
    TexturedQuadPacket &q = w.quad[effect_buffer()];
    set_packet_colour(q.code, grey_word(132 - o->aux));
    int r = o->aux >> 1;
    // The corners go in the order top left, top right, bottom left, bottom right, as in
    // move_spark, so the last two quarter turns are swapped.
    static const int k_turns[4] = {0, -1024, -3072, -2048};
    int x[4], y[4];
    for (int k = 0; k < 4; k++) {
        int angle = o->val_d + k_turns[k];
        x[k] = w.tx + ((r * SinFixed(angle)) >> 12);
        y[k] = w.ty + ((r * CosFixed(angle)) >> 12);
    }
    set_quad_corners(q, x, y);
    link_effect(5, &q);
    link_effect(5, &w.mode[effect_buffer()]);
    if (!(effect_flags() & 0x2)) {
        // Adding 4040 modulo 4096 turns the square back by 56: 256 becomes 200.
        o->val_d = int16_t((o->val_d + 4040) & 0xFFF);
        o->aux = uint8_t(o->aux + 2);
        if (--o->val_a == 0) o->state = EFFECT_ENDING;
    }
    // aux starts at 44 and rises by 2, so it meets 132 exactly after 44 unfrozen runs, before the
    // grey level 132 - aux can go below zero. val_a can end the effect sooner.
    if (o->aux == 132) o->state = EFFECT_ENDING;
}

void effect_item_square(EffectObject *object)
{
    run_effect_life_cycle(object, start_item_square, run_item_square);
}
