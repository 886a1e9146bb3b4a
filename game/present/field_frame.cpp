/*
 * Draws the border around a field and tints it while items are at work. The geometry is written
 * once by init_frame_model, and after that only the corner colours of the shaded quads change.
 * Each frame draw_field_frame asks tint_state for a look: a tint is applied at once, while the
 * normal look is approached step by step from the colours left in the packets. Those packets are
 * therefore the only memory of a fade in progress.
 */
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/field_faces.h"
#include "game/versus/item_lists.h"
#include "port/model_render.h"

// Corner colours of the frame's front and back quads, in vertex order, for
// the normal look and the blue, red and green tints.
struct FrameColours {
    // No tint is brighter than the normal look in any channel, so easing back to normal only ever
    // raises values.
    uint8_t front[4][3];
    uint8_t back[4][3];
};

static const FrameColours k_frame_colours[4] = {
    {{{250, 250, 250}, {150, 150, 155}, {130, 130, 135}, {100, 100, 105}},
     {{150, 150, 150}, {90, 90, 90}, {80, 80, 80}, {50, 50, 50}}},
    {{{125, 125, 250}, {75, 75, 155}, {65, 65, 135}, {50, 50, 105}},
     {{75, 75, 150}, {45, 45, 90}, {40, 40, 80}, {25, 25, 50}}},
    {{{250, 125, 125}, {150, 75, 77}, {130, 65, 67}, {100, 50, 52}},
     {{150, 75, 75}, {90, 45, 45}, {80, 40, 40}, {50, 25, 25}}},
    {{{125, 250, 125}, {75, 150, 77}, {65, 130, 67}, {50, 100, 52}},
     {{75, 150, 75}, {45, 90, 45}, {40, 80, 40}, {25, 50, 25}}},
};

// These values index k_frame_colours, so their order must match the order of its entries.
enum { TINT_NORMAL, TINT_BLUE, TINT_RED, TINT_GREEN };

// The border around the field area x -70..70, y 14..294, out to x +-80, y 4 and 304.
static const int16_t k_frame_flat[FRAME_QUADS][4][3] = {
    {{80, 304, 5}, {-80, 304, 5}, {80, 304, -5}, {-80, 304, -5}},
    {{70, 14, 5}, {-70, 14, 5}, {70, 14, -5}, {-70, 14, -5}},
    {{70, 294, -5}, {-70, 294, -5}, {70, 294, 5}, {-70, 294, 5}},
    {{80, 4, -5}, {-80, 4, -5}, {80, 4, 5}, {-80, 4, 5}},
    {{-80, 304, -5}, {-80, 304, 5}, {-80, 4, -5}, {-80, 4, 5}},
    {{70, 294, -5}, {70, 294, 5}, {70, 14, -5}, {70, 14, 5}},
    {{-70, 294, 5}, {-70, 294, -5}, {-70, 14, 5}, {-70, 14, -5}},
    {{80, 304, 5}, {80, 304, -5}, {80, 4, 5}, {80, 4, -5}},
};

// Front (z 5) and back (z -5) of each side in turn: bottom, top, left, right.
static const int16_t k_frame_shaded[FRAME_QUADS][4][2] = {
    {{-70, 14}, {70, 14}, {-80, 4}, {80, 4}},       {{70, 14}, {-70, 14}, {80, 4}, {-80, 4}},
    {{-80, 304}, {80, 304}, {-70, 294}, {70, 294}}, {{80, 304}, {-80, 304}, {70, 294}, {-70, 294}},
    {{-80, 304}, {-70, 294}, {-80, 4}, {-70, 14}},  {{-70, 294}, {-80, 304}, {-70, 14}, {-80, 4}},
    {{70, 294}, {80, 304}, {70, 14}, {80, 4}},      {{80, 304}, {70, 294}, {80, 4}, {70, 14}},
};

static uint32_t *corner_colour(GouraudQuadRecord &q, int corner)
{
    // The four colour words are separate members of the packet, so they are reached through a
    // table; the corner must be 0 to 3.
    uint32_t *words[4] = {&q.c0, &q.c1, &q.c2, &q.c3};
    return words[corner];
}

static const uint8_t *normal_colour(int quad, int corner)
{
    const FrameColours &c = k_frame_colours[TINT_NORMAL];
    // Even quads are front and odd ones back, the same pairing that gives them z 5 or -5 in
    // init_frame_model.
    return quad % 2 ? c.back[corner] : c.front[corner];
}

static void set_corner(GouraudQuadRecord &q, int corner, const uint8_t *rgb)
{
    set_packet_colour(*corner_colour(q, corner), rgb_word(rgb[0], rgb[1], rgb[2]));
}

void init_frame_model(FrameModel &f)
{
    // The groups lie one after another in FrameModel and finish with the end header, so the whole
    // frame is drawn by one call.
    f.flat_head = {FRAME_QUADS, MODEL_FLAT_QUAD, {}};
    f.shaded_head = {FRAME_QUADS, MODEL_GOURAUD_QUAD, {}};
    f.end = {0, MODEL_END, {}};
    for (int i = 0; i < FRAME_QUADS; i++) {
        // The flat quads get no colour here, and draw_field_frame leaves them alone as well.
        set_quad_vertices(f.flat[i].vertex, k_frame_flat[i]);
        for (FlatQuadPacket &p : f.flat[i].packet) InitFlatQuad(&p);
        int16_t z = i % 2 ? -5 : 5;
        for (int k = 0; k < 4; k++) f.shaded[i].vertex[k] = {k_frame_shaded[i][k][0], k_frame_shaded[i][k][1], z, 0};
        for (GouraudQuadRecord &q : f.shaded[i].packet) {
            InitGouraudQuad(&q);
            // Both buffers start at the normal colours, because ease_corner reads back whatever
            // the packet holds.
            for (int k = 0; k < 4; k++) set_corner(q, k, normal_colour(i, k));
        }
    }
}

static int tint_state(const PlayerRecord *p)
{
    // The order sets the priority: green hides red, and red hides blue. Red depends on the
    // opponent's state, so a player without an opponent skips that test.
    if (p->busy_item == 15 || p->busy_item == 17) return TINT_GREEN;
    if (p->opponent && item_blocked_2(p->opponent)) return TINT_RED;
    if (item_blocked(p)) return TINT_BLUE;
    return TINT_NORMAL;
}

// Back to normal by half the distance a frame; an odd last step stops one short.
static void ease_corner(GouraudQuadRecord &q, int corner, const uint8_t *normal)
{
    uint32_t &word = *corner_colour(q, corner);
    uint8_t rgb[3];
    for (int c = 0; c < 3; c++) {
        int v = (word >> (8 * c)) & 0xFF;
        // A channel at 125 heading for 250 goes through 187, 218, 234, 242, 246 and 248 to 249.
        // There the remaining distance of 1 halves to 0 and the value stays.
        rgb[c] = static_cast<uint8_t>(v + ((normal[c] - v) >> 1));
    }
    set_corner(q, corner, rgb);
}

void draw_field_frame(PlayerRecord *p)
{
    FrameModel &f = FieldPackets[p->index & 1].frame;
    int tint = tint_state(p);
    // Both buffers' packets are updated every frame, not just the current one. If each were eased
    // only on its own turn, the two would hold different stages of the fade and the border would
    // flicker.
    for (int i = 0; i < FRAME_QUADS; i++)
        for (GouraudQuadRecord &q : f.shaded[i].packet)
            for (int k = 0; k < 4; k++) {
                const FrameColours &c = k_frame_colours[tint];
                if (tint == TINT_NORMAL)
                    ease_corner(q, k, normal_colour(i, k));
                else
                    set_corner(q, k, i % 2 ? c.back[k] : c.front[k]);
            }
    // Loaded here too, so the frame does not depend on which matrix an earlier drawing step left
    // behind.
    load_field_matrix(p);
    PortModelDraw(&f, current_ot_entry(OT_FIELD_FRONT), current_display_index);
}
