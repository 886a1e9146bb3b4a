// The versus match's burst from the middle of the screen: trail lines and
// glowing sparks that fly out, slow down and burn out. They move in the
// frames that build buffer 0; the frames of buffer 1 show the same picture.
#include "game/effects/effect_draw.h"
#include "game/effects/effect_kinds.h"
#include "game/effects/effect_pool.h"
#include "quon/kernel/rand.h"
#include "quon/libgte/gte.h"

static int floor_div(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

static void start_burst(EffectObject *o)
{
    BurstWork &w = o->work.burst;
    for (BurstParticle &l : w.line) l.state = 0;
    for (BurstParticle &s : w.spark) s.state = 0;
    for (auto &buffer : w.line_packet)
        for (GouraudLineRecord &l : buffer) init_line(l);
    for (auto &buffer : w.spark_packet)
        for (TexturedQuadPacket &q : buffer) init_image_quad(q, GLOW_CLUT, 0, 100, 19, 119);
    init_additive_modes(w.mode);
}

// A particle leaves in a random direction at a random speed.
static void launch(BurstParticle &p, int speed_mask, int x, int y, uint32_t rgb)
{
    p.state = 1;
    p.angle = int16_t((Quon_Rand() & 0x3F) * 64);
    p.speed = (Quon_Rand() & speed_mask) * 4096 + 32768;
    p.x = int16_t(x);
    p.y = int16_t(y);
    p.r = uint8_t(rgb), p.g = uint8_t(rgb >> 8), p.b = uint8_t(rgb >> 16);
}

// Slows by 1 / slowing of its speed; false once it is spent.
static bool slow_and_move(BurstParticle &p, int slowing)
{
    p.speed -= (p.speed + slowing - 1) / slowing;
    if (p.speed <= 4095) {
        p.state = 2;
        return false;
    }
    p.x = int16_t(p.x + (p.speed >> 12) * SinFixed(p.angle) / 4096);
    p.y = int16_t(p.y + (p.speed >> 12) * CosFixed(p.angle) / 4096);
    return true;
}

static void step_line(BurstParticle &l, GouraudLineRecord &packet)
{
    if (l.state == 0) {
        uint32_t yellow = rgb_word(255, 239, 16);
        launch(l, 0x1F, 160, 120, yellow);
        set_line(packet, 160, 120, yellow, 160, 120, yellow);
        return;
    }
    if (l.state != 1) return;
    int tail_x = l.x, tail_y = l.y;
    uint32_t tail = rgb_word(l.r, l.g, l.b);
    l.r = uint8_t(l.r + floor_div(100 - l.r, 16));
    l.g = uint8_t(l.g + floor_div(10 - l.g, 4));
    l.b = uint8_t(fade_quarter_up(l.b));
    if (!slow_and_move(l, 32)) return;
    set_line(packet, l.x, l.y, rgb_word(l.r, l.g, l.b), tail_x, tail_y, tail);
    link_effect(5, &packet);
}

static void set_spark(TexturedQuadPacket &q, const BurstParticle &s)
{
    set_packet_colour(q.code, rgb_word(s.r, s.g, s.b));
    set_quad_corners(q, {s.x, s.x + 8, s.x, s.x + 8}, {s.y, s.y, s.y + 8, s.y + 8});
}

static void step_spark(BurstParticle &s, TexturedQuadPacket &packet)
{
    if (s.state == 0) {
        launch(s, 0x3F, 156, 116, rgb_word(255, 80, 32));
        set_spark(packet, s);
        return;
    }
    if (s.state != 1) return;
    s.r = uint8_t(fade_quarter_up(s.r));
    s.g = uint8_t(fade_quarter_up(s.g));
    s.b = uint8_t(fade_quarter_up(s.b));
    if (!slow_and_move(s, 16)) return;
    set_spark(packet, s);
    link_effect(5, &packet);
}

// Buffer 1's packets repeat what buffer 0's showed.
static void copy_to_second_buffer(BurstWork &w)
{
    for (int i = 0; i < BURST_LINES; i++) {
        if (w.line[i].state != 1) continue;
        const GouraudLineRecord &from = w.line_packet[0][i];
        GouraudLineRecord &to = w.line_packet[1][i];
        to.c0 = from.c0, to.xy0 = from.xy0, to.c1 = from.c1, to.xy1 = from.xy1;
        link_effect(5, &to);
    }
    for (int i = 0; i < BURST_SPARKS; i++) {
        if (w.spark[i].state != 1) continue;
        const TexturedQuadPacket &from = w.spark_packet[0][i];
        TexturedQuadPacket &to = w.spark_packet[1][i];
        to.code = from.code, to.xy0 = from.xy0, to.xy1 = from.xy1, to.xy2 = from.xy2, to.xy3 = from.xy3;
        link_effect(5, &to);
    }
}

// A burst keeps its slot after its particles are spent, until the pool is cleared.
static void run_burst(EffectObject *o)
{
    BurstWork &w = o->work.burst;
    if (effect_buffer() == 0) {
        for (int i = 0; i < BURST_LINES; i++) step_line(w.line[i], w.line_packet[0][i]);
        for (int i = 0; i < BURST_SPARKS; i++) step_spark(w.spark[i], w.spark_packet[0][i]);
    } else {
        copy_to_second_buffer(w);
    }
    link_effect(5, &w.mode[effect_buffer()]);
}

void effect_burst(EffectObject *object)
{
    run_effect_life_cycle(object, start_burst, run_burst);
}
