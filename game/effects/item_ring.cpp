// The ring that marks a won item: a fan of additive triangles over the item's
// cell, growing and fading, in the item's colour.
#include "game/effects/effect_draw.h"
#include "game/effects/effect_kinds.h"
#include "game/effects/effect_pool.h"
#include "game/play/player.h"
#include "quon/libgte/gte.h"

// The start function turns the item's cell into a screen point and fills both buffers with
// black-centred triangles in the colour that item_ring_colour gives for param. Each run then
// redraws the fan around that point with a larger radius, held in val_a, and fades the colours of
// the current buffer, so the two buffers fade in turn.
constexpr uint32_t RING_RED = 0x0000C0, RING_BLUE = 0xC00000, RING_GREEN = 0x00C000;

// By item id; an id past the table draws black, which adds nothing.
uint32_t item_ring_colour(int id)
{
    static const uint32_t k_colours[20] = {
        0,        RING_RED, RING_RED, RING_RED, RING_BLUE, RING_BLUE,  RING_BLUE, RING_BLUE,  RING_BLUE, RING_RED,
        RING_RED, RING_RED, RING_RED, RING_RED, RING_RED,  RING_GREEN, RING_RED,  RING_GREEN, RING_RED,  RING_RED,
    };
    return id >= 0 && id < 20 ? k_colours[id] : 0;
}

static void start_item_ring(EffectObject *o)
{
    ItemRingWork &w = o->work.ring;
    o->val_a = 2;
    play_effect_sound(4);
    const PlayerRecord *owner = o->owner ? o->owner : target_player(0);
    // The cell's column and row are replaced by the screen point here, so this must run only once.
    // Cells are 14 units apart: columns 5 and 6 lie at -7 and 7.
    project_field_point(owner, 14 * o->pos_x - 77, 14 * o->pos_y + 7, 5, &o->pos_x, &o->pos_y);
    uint32_t colour = item_ring_colour(o->param);
    for (auto &buffer : w.segment)
        for (GouraudTriangleRecord &t : buffer) init_triangle(t, 0, colour, colour);
    init_additive_modes(w.mode);
}

static void run_item_ring(EffectObject *o)
{
    ItemRingWork &w = o->work.ring;
    int b = effect_buffer(), r = o->val_a, px = o->pos_x, py = o->pos_y;
    for (int i = 0; i < RING_SEGMENTS; i++) {
        GouraudTriangleRecord &t = w.segment[b][i];
        set_triangle(t, px, py, px + r * SinFixed(128 * i) / 4096, py + r * CosFixed(128 * i) / 4096,
                     px + r * SinFixed(128 * (i + 1)) / 4096, py + r * CosFixed(128 * (i + 1)) / 4096);
        link_effect(5, &t);
        t.c0 = fade_eighth(t.c0);
        t.c1 = fade_eighth(t.c1);
        t.c2 = fade_eighth(t.c2);
    }
    link_effect(5, &w.mode[b]);
    o->val_a = int16_t(o->val_a + 12);
    // From 2 in steps of 12, the radius is last drawn at 278 and ends the effect on reaching 290,
    // after 24 runs.
    if (o->val_a > 280) o->state = EFFECT_ENDING;
}

void effect_item_ring(EffectObject *object)
{
    run_effect_life_cycle(object, start_item_ring, run_item_ring);
}
