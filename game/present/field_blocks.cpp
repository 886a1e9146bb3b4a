/*
 * Draws one player's stack, the outlines around it, the back panel and the frame from the matrix
 * that set_field_camera stored. Test points are projected first to learn which way the field
 * faces, so that just the visible front or back and one of the two flanks are built. A walk over
 * the 20 by 10 cells then gives filled cells boxes and empty cells outlines. A BlockCursor carries
 * the running counts, which finally close the model groups before they are handed to the renderer.
 */
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/field_faces.h"
#include "game/present/view.h"
#include "game/versus/versus_state.h"
#include "port/model_render.h"

// Which way the field faces the viewer this frame.
struct FieldSides {
    // Chooses the plane of the textured faces and, with it, their corner order.
    bool front; // the z = +5 side is seen
    bool left;  // left side faces rather than right ones
};

static uint32_t project(ViewWorkArea *w, int16_t x, int16_t y, int16_t z, int slot)
{
    // Uses whatever matrix the geometry engine holds, so load_field_matrix must have run. The slot
    // keeps the three points of a test triangle apart.
    w->vertex = {x, y, z, 0};
    LoadVertex0(&w->vertex);
    PerspectiveTransformCore();
    ReadScreenXY(&w->screen_xy[slot]);
    return w->screen_xy[slot];
}

static FieldSides field_sides(void)
{
    // Two triangles are tested, one lying in the field's plane and one at right angles to it along
    // z. The sign of each one's winding on screen tells which side is seen; an edge-on triangle
    // with winding 0 counts as front or left.
    ViewWorkArea *w = view_work_area();
    uint32_t a = project(w, 0, 100, 0, 0), b = project(w, 100, 100, 0, 1), c = project(w, 100, 0, 0, 2);
    int64_t w1 = ScreenWindingOfPoints(a, b, c);
    a = project(w, 0, 100, 0, 0), b = project(w, 0, 100, 100, 1), c = project(w, 0, 0, 100, 2);
    int64_t w2 = ScreenWindingOfPoints(a, b, c);
    return {w1 >= 0, w2 >= 0};
}

static bool is_empty(FieldCell cell)
{
    // A cell with bit 0x200 holds a value but is treated as empty here, so it gets no box and may
    // get outlines.
    return cell == 0 || (cell & 0x200);
}

// The counts of this frame's faces, sides and outline lines.
struct BlockCursor {
    FieldTemplates *t;
    int faces, sides, lines;
};

static FaceTexture cell_texture(const PlayerRecord *p, FieldCell cell)
{
    int id = cell >> PIECE_ITEM_ID_SHIFT;
    // Item cells are matched by id - 1 instead of their kind bits. Only the low four bits are
    // compared, so id 17 gives 16 and matches as 0.
    int kind = (cell & PIECE_ITEM_MARK) ? id - 1 : cell & PIECE_KIND_MASK;
    if ((p->flags & 0x1000) && (kind & 15) == HighlightKind[p->index & 1]) return {10, 50, block_clut(3 * p->index, 1)};
    return face_texture(p, cell, FACE_FIELD, 0);
}

static void put_side(BlockCursor &c, const Corners &corners, int grey, bool semi)
{
    // A full field needs at most 200 * 3 sides, since a cell gets a top, a bottom and one flank.
    // With the back panel that makes 601 of the 800 slots.
    if (c.sides < FIELD_SIDES) put_flat_face(c.t->sides.items[c.sides++], corners, grey, semi);
}

static void put_cell(BlockCursor &c, const PlayerRecord *p, const FieldSides &s, int row, int column, bool inset)
{
    // Column 1 spans x -70 to -56 and column 10 spans 56 to 70; row 1 starts at y 14 and row 20
    // ends at 294.
    const int16_t u = int16_t(14 * column - 84), t = int16_t(u + 14), bottom = int16_t(14 * row),
                  top = int16_t(bottom + 14);
    // Seen from behind, the face moves to z -5 and its left and right corners swap, which keeps
    // the winding facing the viewer.
    const int16_t z = s.front ? 5 : -5, a = s.front ? u : t, b = s.front ? t : u;
    const Corners front = {{a, top, z}, {b, top, z}, {a, bottom, z}, {b, bottom, z}};
    if (c.faces < FIELD_FACES)
        put_textured_face(c.t->faces.items[c.faces++], front, s.front ? 70 : 96,
                          cell_texture(p, p->field.cell[row][column]), inset);
    // A side is built only where the neighbouring cell is 0, because a side between two touching
    // boxes cannot be seen.
    if (field_cell(p, row + 1, column) == 0)
        put_side(c, {{t, top, 5}, {u, top, 5}, {t, top, -5}, {u, top, -5}}, 64, false);
    if (field_cell(p, row - 1, column) == 0)
        put_side(c, {{t, bottom, -5}, {u, bottom, -5}, {t, bottom, 5}, {u, bottom, 5}}, 8, false);
    if (s.left && field_cell(p, row, column - 1) == 0)
        put_side(c, {{u, top, -5}, {u, top, 5}, {u, bottom, -5}, {u, bottom, 5}}, 16, false);
    if (!s.left && field_cell(p, row, column + 1) == 0)
        put_side(c, {{t, top, 5}, {t, top, -5}, {t, bottom, 5}, {t, bottom, -5}}, 32, false);
}

// A line the projection puts too near or too far keeps its slot but is not linked.
static void put_line(BlockCursor &c, int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    if (c.lines >= FIELD_LINES) return;
    // Lines have a separate record for each display buffer, and the slot is taken before the depth
    // is known.
    LineRecord &line = c.t->lines[current_display_index & 1][c.lines++];
    ViewWorkArea *w = view_work_area();
    ShortVector *ends = reinterpret_cast<ShortVector *>(w->scratch);
    ends[0] = {x0, y0, 5, 0};
    ends[1] = {x1, y1, 5, 0};
    int32_t depth[2];
    uint32_t xy[2];
    for (int i = 0; i < 2; i++) {
        LoadVertex0(&ends[i]);
        PerspectiveTransformCore();
        ReadScreenXY(&xy[i]);
        ReadDepth(&depth[i]);
    }
    line.xy0 = xy[0];
    line.xy1 = xy[1];
    // The depth sum is divided by 16 to give an ordering table offset. Two depths of 400 give 50
    // and are linked; two of 390 give 48 and are not.
    int d = (depth[0] + depth[1]) >> 4;
    if (d >= 49 && d <= 1023) PortLinkPrimitive(current_ot_entry(OT_FIELD_FRONT + d), &line);
}

static void put_outlines(BlockCursor &c, const PlayerRecord *p, int row, int column)
{
    // In the bottom row the vertical lines stop 2 units above the floor, at y 16 instead of 14.
    const int16_t u = int16_t(14 * column - 84), t = int16_t(u + 14), bottom = int16_t(14 * row),
                  top = int16_t(bottom + 14), low = int16_t(row == 1 ? bottom + 2 : bottom);
    if (field_cell(p, row + 1, column)) put_line(c, u, top, t, top);
    // The row and column limits keep outlines off the floor and the side walls, where the frame
    // already forms the edge.
    if (field_cell(p, row - 1, column) && row > 1) put_line(c, u, bottom, t, bottom);
    if (field_cell(p, row, column - 1) && column > 1) put_line(c, u, top, u, low);
    if (field_cell(p, row, column + 1) && column < 10) put_line(c, t, top, t, low);
}

static bool outlines_shown(const PlayerRecord *p)
{
    // This flag wins even in attract mode, which otherwise shows outlines without asking whether
    // the player is in a game.
    if (p->flags & PF_HIDE_SHADOW) return false;
    if (*PlayWords.attract_active) return true;
    uint32_t playing = p->index ? GF_PLAYING_P2 : GF_PLAYING_P1;
    return (*PlayWords.game_flags & playing) && (p->flags & PF_IN_GAME);
}

void draw_field_blocks(PlayerRecord *p)
{
    FieldTemplates *t = &FieldPackets[p->index & 1];
    // field_sides and put_line project points themselves, so the matrix must be loaded before
    // either runs.
    load_field_matrix(p);
    FieldSides s = field_sides();
    BlockCursor c = {t, 0, 0, 0};
    bool inset = front_inset(p), outlines = outlines_shown(p);
    for (int row = 1; row <= 20; row++)
        for (int column = 1; column <= 10; column++) {
            if (!is_empty(p->field.cell[row][column]))
                put_cell(c, p, s, row, column, inset);
            else if (outlines)
                put_outlines(c, p, row, column);
        }
    // The back panel darkens what lies behind the field.
    const int16_t xa = s.front ? -70 : 70, xb = int16_t(-xa);
    // The panel's corners swap with the viewing side like those of the cells. A FieldShade of 50
    // gives grey 50 * 255 / 100 = 127.
    put_side(c, {{xa, 294, 0}, {xb, 294, 0}, {xa, 14, 0}, {xb, 14, 0}}, FieldShade[p->index & 1] * 255 / 100, true);
    end_model_group(t->faces, c.faces);
    end_model_group(t->sides, c.sides);
    // The face group can be empty on a clear field. The side group holds at least the back panel,
    // so it needs no such test.
    if (c.faces) PortModelDraw(&t->faces, current_ot_entry(OT_FIELD_FRONT), current_display_index);
    PortModelDraw(&t->sides, current_ot_entry(OT_FIELD_SIDE), current_display_index);
    PortLinkPrimitive(current_ot_entry(OT_BACKGROUND), &t->mode[current_display_index & 1]);
    draw_field_frame(p);
}
