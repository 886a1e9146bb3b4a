// A cleared cell breaking away: a small lit cube that flies off the field
// through the owner's field transform, spinning, until it has fallen below it.
#include "game/effects/effect_draw.h"
#include "game/effects/effect_kinds.h"
#include "game/effects/effect_pool.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/view.h"
#include "port/model_render.h"
#include "quon/kernel/rand.h"

#include <cstring>

// Corners are stored as signs only, and build_cube multiplies them by the half extents, so one
// table serves both cube sizes.
struct CubeFace {
    int8_t corner[4][3]; // signs of the half extents
    int32_t shade;       // 0.19 fixed point; 0 keeps the base colour
};

static const CubeFace k_faces[CUBE_FACES] = {
    {{{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}, 0},
    {{{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}, 393225},
    {{{1, 1, 1}, {-1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}, 445655},
    {{{1, -1, -1}, {-1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, 157290},
    {{{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}, {-1, -1, 1}}, 209720},
    {{{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}}, 314580},
};

static void build_cube(BlockBreakWork &w, const int (&base)[3], int h, int d)
{
    w.cube.head = {CUBE_FACES, MODEL_FLAT_QUAD, {}};
    w.cube.end = {0, MODEL_END, {}};
    for (int f = 0; f < CUBE_FACES; f++) {
        const CubeFace &face = k_faces[f];
        FlatQuadItem &item = w.cube.items[f];
        int c[3];
        // The shade is a fraction of 524288: 393225 is about 0.75, which turns a channel of 255
        // into 191. Zero is tested first because multiplying by it would give black instead of the
        // base colour.
        for (int i = 0; i < 3; i++) c[i] = face.shade ? (base[i] * face.shade) >> 19 : base[i];
        for (FlatQuadPacket &p : item.packet) {
            InitFlatQuad(&p);
            set_packet_colour(p.code, rgb_word(c[0], c[1], c[2]));
        }
        for (int k = 0; k < 4; k++)
            item.vertex[k] = {int16_t(face.corner[k][0] * h), int16_t(face.corner[k][1] * h),
                              int16_t(face.corner[k][2] * d), 0};
    }
}

static void start_block_break(EffectObject *o)
{
    BlockBreakWork &w = o->work.block;
    const uint8_t *colour = PieceColourTable[o->val_c & 0xF];
    int base[3];
    // Three quarters of the table's value plus 64 stays between 64 and 255, so a black entry still
    // shows and no channel overflows its byte.
    for (int i = 0; i < 3; i++) base[i] = ((3 * colour[i]) >> 2) + 64;
    int big = o->param == 1;
    build_cube(w, base, big ? 14 : 7, big ? 10 : 5);
    int row = o->val_a, column = o->val_b;
    w.x = (14 * column - 77) * 65536;
    w.y = (14 * row + 7) * 65536;
    w.z = 0;
    w.spin = 0;
    // Column 6 gives angle 0 and so no sideways speed; the columns on either side fan out from it.
    int angle = (column - 6) * 160;
    w.vx = SinFixed(angle) * 12;
    w.vz = CosFixed(angle) * 40;
    // Lower rows are thrown harder. Row 0 starts upward at 315392, about 4.8 units a frame, and
    // has its sideways speed doubled below; row 22 gets only the random part and no extra.
    w.vy = (22 - row) * 14336 + Quon_Rand() % 4608;
    w.vx += (22 - row) * w.vx / 22;
    // The matrix is copied, so the cube keeps the transform it broke away with even if the field's
    // changes later.
    if (o->owner)
        memcpy(&w.field, &o->owner->field_matrix, sizeof w.field);
    else
        w.field = view_work_area()->identity;
}

static void run_block_break(EffectObject *o)
{
    BlockBreakWork &w = o->work.block;
    if ((w.y >> 16) <= (o->param == 1 ? -168 : -84)) {
        o->state = EFFECT_ENDING;
        return;
    }
    load_current_matrix(&w.field);
    translate_current_matrix(w.x >> 16, w.y >> 16, w.z >> 16);
    rotate_current_matrix_axis(w.spin, 'x');
    const TransformMatrix &current = view_work_area()->current;
    SetRotationMatrix(&current);
    SetTranslationVector(&current);
    PortModelDraw(&w.cube, current_ot_entry(0), current_display_index);
    // Either flag bit freezes the flight, but only after the draw, so a stopped cube stays
    // visible.
    if (effect_flags() & 0x3) return;
    w.spin -= 500;
    w.x += w.vx;
    w.y += w.vy;
    w.z += w.vz;
    // Gravity comes after the move, so it first counts in the next frame: 24576 is 0.375 units.
    w.vy -= 24576;
}

void effect_block_break(EffectObject *object)
{
    run_effect_life_cycle(object, start_block_break, run_block_break);
}
