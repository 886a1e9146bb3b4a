/*
 * Builds the active, next and ghost pieces as small boxes from a four by four shape and draws them
 * with the player's field matrix. The three entry points differ in greys, flash handling and
 * ordering table base; piece_look picks the texture and draw_piece fills the model. Each piece has
 * its own model, whose vertices stay from frame to frame, so every draw must rewrite or hide all
 * of its faces. ghost_row supplies the landing height for the ghost.
 */
#include "game/play/play_move.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/field_faces.h"
#include "port/model_render.h"
#include "quon/kernel/rand.h"

// Greys of one kind of piece: front (unless the active piece's own rule), back, top, bottom, left, right.
struct PieceGreys {
    int front, back, top, bottom, left, right;
};

static const PieceGreys k_next_greys = {128, 96, 64, 8, 16, 32};
static const PieceGreys k_ghost_greys = {42, 32, 16, 2, 5, 10};

// A cell's edges in world units.
struct CellBox {
    int16_t left, right, bottom, top;
};

static CellBox piece_cell(const PieceDrawRecord *piece, int row, int column)
{
    if (piece_is_big(piece->code)) {
        // Big cells are 28 units wide, and the shift of 28 keeps the piece centred. With x -28, a
        // normal box spans -28 to 28 and a big one -56 to 56.
        int16_t left = int16_t(piece->x - 28 + 28 * column), bottom = int16_t(piece->y - 28 * row);
        return {left, int16_t(left + 28), bottom, int16_t(bottom + 28)};
    }
    // World y grows upwards while shape rows count downwards, so row 1 lies 14 units below row 0.
    int16_t left = int16_t(piece->x + 14 * column), bottom = int16_t(piece->y - 14 * row);
    return {left, int16_t(left + 14), bottom, int16_t(bottom + 14)};
}

// Front and back textures are kept apart so that the lock flash can recolour the front alone.
struct PieceLook {
    PieceGreys greys;
    FaceTexture front;
    FaceTexture back;
    bool inset;
};

static void put_cell(PieceModel *model, int n, const CellBox &c, const PieceLook &look)
{
    const int16_t l = c.left, r = c.right, b = c.bottom, t = c.top;
    const Corners front = {{l, t, 5}, {r, t, 5}, {l, b, 5}, {r, b, 5}};
    // The back starts from its right corner, so its winding is the reverse of the front's and it
    // faces the other way.
    const Corners back = {{r, t, -5}, {l, t, -5}, {r, b, -5}, {l, b, -5}};
    const Corners top = {{r, t, 5}, {l, t, 5}, {r, t, -5}, {l, t, -5}};
    const Corners bottom = {{r, b, -5}, {l, b, -5}, {r, b, 5}, {l, b, 5}};
    const Corners left = {{l, t, -5}, {l, t, 5}, {l, b, -5}, {l, b, 5}};
    const Corners right = {{r, t, 5}, {r, t, -5}, {r, b, 5}, {r, b, -5}};
    // Cell n owns faces 2n and 2n + 1 and sides 4n to 4n + 3. With n at most 3, this exactly fills
    // the 8 faces and 16 sides.
    put_textured_face(model->faces[2 * n], front, look.greys.front, look.front, look.inset);
    put_textured_face(model->faces[2 * n + 1], back, look.greys.back, look.back, false);
    put_flat_face(model->sides[4 * n], top, look.greys.top, false);
    put_flat_face(model->sides[4 * n + 1], bottom, look.greys.bottom, false);
    put_flat_face(model->sides[4 * n + 2], left, look.greys.left, false);
    put_flat_face(model->sides[4 * n + 3], right, look.greys.right, false);
}

// Every filled cell of the shape in box order takes the next faces; a shape
// with fewer than four cells hides the faces it leaves over.
static void draw_piece(const PieceDrawRecord *piece, PieceModel *model, PlayerRecord *player, PieceLook look, int base)
{
    int n = 0;
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            if (n < 4 && piece_shape_cell(piece->code, piece->rotation, row, column))
                put_cell(model, n++, piece_cell(piece, row, column), look);
    // The group counts are fixed, so corners from an earlier shape would still be drawn. A shape
    // of two cells hides faces 4 to 7 and sides 8 to 15.
    for (int k = 2 * n; k < PIECE_FACES; k++) hide_face(model->faces[k].vertex);
    for (int k = 4 * n; k < PIECE_SIDES; k++) hide_face(model->sides[k].vertex);
    load_field_matrix(player);
    PortModelDraw(model, current_ot_entry(base), current_display_index);
}

static PieceLook piece_look(const PieceDrawRecord *piece, const PlayerRecord *player, const PieceGreys &greys)
{
    // Only a changing-form piece draws its colour, so the shared generator moves only for it.
    int index = (piece->code & PIECE_FORM_MASK) == FORM_CHANGING ? 2 + Quon_Rand() % 7 : 0;
    // The index is a fresh number from 2 to 8 on each draw of a changing piece, and the 0 passed
    // for other forms is not used.
    FaceTexture t = face_texture(player, piece->code, FACE_PIECE, index);
    return {greys, t, t, front_inset(player)};
}

// A lock flash started at 1 shows three bright frames, then ends with the lock sound.
void draw_active_piece(const PieceDrawRecord *piece, PieceModel *model, PlayerRecord *player)
{
    if (piece->code & PIECE_LOCKED) {
        // A locked piece is not drawn here, and clearing the counter drops any flash still
        // running.
        player->lock_flash = 0;
        return;
    }
    if (player->lock_flash > 0) {
        // The counter goes from 1 to 4 over three draws. The fourth draw plays the sound and sets
        // -1, which is not positive, so the flash cannot repeat by itself.
        if (player->lock_flash > 3) {
            player->lock_flash = -1;
            play_sound(0);
        } else {
            player->lock_flash++;
        }
    }
    bool flashing = player->lock_flash > 0;
    // Outside a flash the front brightens by 3 per lock count and wraps at 256: count 0 gives 70,
    // 61 gives 253 and 62 gives 0.
    PieceGreys greys = {flashing ? 255 : (3 * uint16_t(player->lock_counter) + 70) % 256, 96, 64, 8, 16, 32};
    PieceLook look = piece_look(piece, player, greys);
    // Replaces only the colour index in the low four bits with 9, so the flash stays in the row
    // that face_texture chose.
    if (flashing) look.front.clut = static_cast<uint16_t>((look.front.clut & ~0xF) | 9);
    draw_piece(piece, model, player, look, OT_PIECE);
}

void draw_next_piece(const PieceDrawRecord *piece, PieceModel *model, PlayerRecord *player)
{
    if (piece->code & PIECE_LOCKED) return;
    // Uses the field front's base in the ordering table, whereas the active piece and the ghost
    // use OT_PIECE.
    draw_piece(piece, model, player, piece_look(piece, player, k_next_greys), OT_FIELD_FRONT);
}

void draw_ghost_piece(const PieceDrawRecord *piece, PieceModel *model, PlayerRecord *player)
{
    if (piece->code & PIECE_LOCKED) return;
    PieceLook look = piece_look(piece, player, k_ghost_greys);
    // Replaces the result of front_inset: the ghost's square depends on the reversed mode alone,
    // not on the current turn.
    look.inset = player->flags & PF_MODE_REV;
    draw_piece(piece, model, player, look, OT_PIECE);
}

int ghost_row(const PlayerRecord *player)
{
    // Only the rows below are tested, never the starting one. From row 12 with the first collision
    // at row 4 the result is 5; a start at 0 or below is returned unchanged.
    int y = static_cast<int>(player->y >> 16);
    while (y > 0 && !piece_collides(player, player->x, y - 1, player->rotation)) y--;
    return y;
}
