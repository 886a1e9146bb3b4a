/*
 * Prepares both players' packets once, then places and draws the playfields each frame.
 * init_field_packets has to run before draw_field, because the drawing code rewrites coordinates,
 * colours and counts but relies on the packet types and group headers set up here. For each field
 * shown, set_field_camera builds the complete transform and stores it in the player's
 * field_matrix. The piece, block and frame routines load it from there, so the camera step comes
 * first.
 */
#include "game/present/field.h"

#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/field_faces.h"
#include "game/present/view.h"
#include "game/versus/versus_state.h"

#include <cstring>

FieldTemplates FieldPackets[2];

// Opaque and colour-modulated, on the block page, showing the default square.
static void init_textured_item(TexturedQuadItem &item)
{
    for (TexturedQuadPacket &p : item.packet) {
        InitTexturedQuad(&p);
        // The colour goes into the word that also holds the packet code, so it follows
        // InitTexturedQuad. Grey 128 leaves the texels at their own brightness.
        set_packet_colour(p.code, grey_word(128));
        p.uv0_clut = texel_word(8, 8, 0);
        p.uv1_page = texel_word(16, 8, BLOCK_PAGE);
        p.uv2 = texel_word(8, 16, 0);
        p.uv3 = texel_word(16, 16, 0);
    }
}

static void init_flat_item(FlatQuadItem &item)
{
    for (FlatQuadPacket &p : item.packet) InitFlatQuad(&p);
}

static void init_piece_model(PieceModel &m)
{
    // Piece groups keep these full counts for good, so draw_piece has to collapse the faces that a
    // smaller shape does not use.
    m.faces_head = {PIECE_FACES, MODEL_TEXTURED_QUAD, {}};
    m.sides_head = {PIECE_SIDES, MODEL_FLAT_QUAD, {}};
    m.end = {0, MODEL_END, {}};
    for (TexturedQuadItem &item : m.faces) init_textured_item(item);
    for (FlatQuadItem &item : m.sides) init_flat_item(item);
}

static void init_templates(FieldTemplates &t)
{
    // Clearing has to come first, since everything below writes into the cleared block. It also
    // leaves the vertices at zero, so a face has no area until it is given corners.
    memset(&t, 0, sizeof t);
    t.faces.head = {0, MODEL_TEXTURED_QUAD, {}};
    t.sides.head = {0, MODEL_FLAT_QUAD, {}};
    for (TexturedQuadItem &item : t.faces.items) init_textured_item(item);
    for (FlatQuadItem &item : t.sides.items) init_flat_item(item);
    // The field groups start out empty; draw_field_blocks closes them again each frame with the
    // counts it reached.
    end_model_group(t.faces, 0);
    end_model_group(t.sides, 0);
    for (auto &buffer : t.lines)
        for (LineRecord &line : buffer) {
            InitLine(&line);
            set_packet_colour(line.code, grey_word(128));
        }
    init_frame_model(t.frame);
    for (DrawModeRecord &m : t.mode) DrawModePacket(&m, 1, 0, 64);
    init_piece_model(t.active);
    init_piece_model(t.next);
    init_piece_model(t.ghost);
}

void init_field_packets(void)
{
    for (int i = 0; i < 2; i++) {
        // The index selects the player's templates, side offset and colour rows, so it is set
        // before anything is drawn.
        PlayerRecords[i].index = static_cast<uint8_t>(i);
        init_templates(FieldPackets[i]);
    }
}

static uint32_t game_flags(void)
{
    return *PlayWords.game_flags;
}

// The layout's side offset, then the player's shift, turn, pivot, tilt and scale.
void set_field_camera(PlayerRecord *p)
{
    int i = p->index & 1;
    bool reversed = p->flags & PF_MODE_REV;
    // A reversed field is turned by 2048, half of a 4096-unit turn, which sends y to -y. Adding
    // 308 brings it back over the same area: with no other turn or scaling, the edge at 14 lands
    // on 294 and the edge at 294 on 14.
    int lift = reversed ? 308 : 0;
    load_current_matrix(nullptr);
    if (*PlayWords.attract_active)
        translate_current_matrix(-175, 0, 0);
    else if (game_flags() & 0x8000)
        translate_current_matrix(VersusFieldOffsets[i] >> 12, lift, 0);
    else if (game_flags() & (GF_TWO_FIELDS | GF_VERSUS))
        translate_current_matrix(i ? 175 : -175, VersusFieldDrops[i] + lift, 0);
    else
        translate_current_matrix(0, lift, 0);
    const FieldView &v = p->view;
    translate_current_matrix(v.offset[0], v.offset[1], v.offset[2]);
    ShortVector turn = {v.rotation2[0], v.rotation2[1], v.rotation2[2], 0};
    rotate_current_matrix(&turn);
    translate_current_matrix(v.translation[0], v.translation[1], v.translation[2]);
    ViewWorkArea *w = view_work_area();
    ShortVector *tilt = reinterpret_cast<ShortVector *>(w->scratch + 0x20);
    *tilt = {v.rotation[0], v.rotation[1], int16_t(v.rotation[2] + (reversed ? 2048 : 0)), 0};
    rotate_current_matrix(tilt);
    scale_current_matrix(p->scale_x, p->scale_y, 100);
    TransformMatrix field;
    ComposeTransform(&w->view, &w->current, &field);
    memcpy(&p->field_matrix, &field, sizeof field);
}

static void draw_one_field(PlayerRecord *p, bool attract)
{
    FieldTemplates &t = FieldPackets[p->index & 1];
    set_field_camera(p);
    if (p->flags & PF_IN_GAME) {
        // Converts cells to world units on the same grid as the blocks: box column 4 starts at 14
        // * 4 - 84 = -28. The row is the high half of y, so the fraction of a row does not move
        // the piece.
        PieceDrawRecord active = {int16_t(14 * p->x - 84), int16_t(14 * int(p->y >> 16)), p->active_piece, p->rotation};
        PieceDrawRecord next = {-28, 336, p->next_piece, 0};
        draw_active_piece(&active, &t.active, p);
        draw_next_piece(&next, &t.next, p);
        // Both masked bits are compared together, so having PF_SHOW_SHADOW set is not enough if
        // the other bit differs.
        if (!attract && (p->flags & 0x410000) == PF_SHOW_SHADOW) {
            PieceDrawRecord ghost = active;
            ghost.y = int16_t(14 * ghost_row(p));
            draw_ghost_piece(&ghost, &t.ghost, p);
        }
    }
    draw_field_blocks(p);
}

void draw_field(void)
{
    // Attract mode overrides the layout flags and shows just the first player's field.
    bool attract = *PlayWords.attract_active;
    if (attract) {
        draw_one_field(&PlayerRecords[0], true);
    } else if (game_flags() & (GF_TWO_FIELDS | GF_VERSUS | 0x8000)) {
        draw_one_field(&PlayerRecords[0], false);
        draw_one_field(&PlayerRecords[1], false);
    } else {
        draw_one_field(&PlayerRecords[game_flags() & GF_PLAYING_P2 ? 1 : 0], false);
    }
}
