/*
 * Turns cell and piece codes into texture squares and colour tables, and writes finished faces
 * into the packets of the buffer being built. Block and piece drawing share these helpers, so both
 * follow the same rules for forms, items and turned fields. Vertices are stored once per item,
 * while colours and texture words go into the current buffer's packet only.
 */
#include "game/present/field_faces.h"

#include "game/play/player.h"
#include "game/present/display.h"
#include "game/versus/versus_state.h"

#include <cstring>

// Half the page number, rounded down, is added to the colour table row in face_texture: pages 0
// and 1 add 0, page 2 adds 1 and page 4 adds 2.
struct ItemSquare {
    uint8_t page, u, v;
};

// Item ids 1 to 19; the square's corner is 10 texels further on in each direction.
static const ItemSquare k_item_squares[20] = {
    {0, 0, 0},   {1, 0, 10},  {1, 10, 10}, {1, 20, 10}, {2, 30, 10}, {2, 40, 10}, {2, 50, 10},
    {2, 60, 10}, {2, 70, 10}, {1, 0, 20},  {1, 10, 20}, {1, 20, 20}, {1, 30, 20}, {1, 40, 20},
    {1, 50, 20}, {4, 60, 20}, {1, 70, 20}, {4, 0, 30},  {1, 10, 30}, {1, 10, 30},
};

uint16_t block_clut(int row, int index)
{
    // A row step moves one line down in video memory and an index step 16 pixels right. Row 3,
    // index 9 gives 0x7EC9, which is x 144, y 507.
    return static_cast<uint16_t>(0x7E00 + 64 * row + index);
}

static int item_id(uint16_t code)
{
    return code >> PIECE_ITEM_ID_SHIFT;
}

// An item id the table does not know (only a damaged record holds one) keeps
// the plain square on page 0.
FaceTexture face_texture(const PlayerRecord *player, uint16_t code, FaceUse use, int piece_index)
{
    int kind = code & PIECE_KIND_MASK, form = (code & PIECE_FORM_MASK) >> 4;
    FaceTexture t = {10, 10, 0};
    // Each player owns three colour rows. The tests below run in order, so a form overrides the
    // single colour of PF_MODE_MONO.
    int index = (player->flags & PF_MODE_MONO) ? 1 : kind, row = 3 * player->index;
    if (form == 1) index = 1;
    if (form == 2) t.u = 50, index = 9;
    if (form == 3) t.u = 70, index = 10;
    // A changing piece takes its colour from row 0 for both players; in the field the same form
    // keeps its kind's colour.
    if (form == 4 && use == FACE_PIECE) index = piece_index, row = 0;
    int id = item_id(code);
    if ((code & PIECE_ITEM_MARK) && id >= 1 && id <= 19) {
        const ItemSquare &s = k_item_squares[id];
        // An item replaces the form's square but keeps its colour index. For player 1, item 4
        // gives the square (40, 20) and row 3 + 1 = 4.
        t.u = s.u + 10;
        t.v = s.v + 10;
        row += s.page / 2;
    }
    t.clut = block_clut(row, index);
    return t;
}

bool front_inset(const PlayerRecord *player)
{
    bool reversed = player->flags & PF_MODE_REV;
    int16_t z = player->view.rotation2[2];
    // A reversed field already carries a half turn, so a further 2048 brings it upright and
    // removes the inset. A normal field is inset only at exactly -2048.
    return reversed ? z != 2048 : z == -2048;
}

void put_textured_face(TexturedQuadItem &item, const Corners &corners, int grey, FaceTexture texture, bool inset)
{
    set_quad_vertices(item.vertex, corners);
    TexturedQuadPacket &p = item.packet[current_display_index & 1];
    // The inset counts as 0 or 1, so a square at 10 covers 10 to 18, or 9 to 17 when inset.
    int u0 = texture.u - inset, v0 = texture.v - inset;
    set_packet_colour(p.code, grey_word(grey));
    p.uv0_clut = texel_word(u0, v0, texture.clut);
    p.uv1_page = texel_word(u0 + 8, v0, BLOCK_PAGE);
    p.uv2 = texel_word(u0, v0 + 8, 0);
    p.uv3 = texel_word(u0 + 8, v0 + 8, 0);
}

void put_flat_face(FlatQuadItem &item, const Corners &corners, int grey, bool semi)
{
    set_quad_vertices(item.vertex, corners);
    FlatQuadPacket &p = item.packet[current_display_index & 1];
    set_packet_colour(p.code, grey_word(grey));
    // Written on each use because slots are handed out afresh every frame: one that held the
    // translucent back panel may next hold an opaque side.
    SetPacketSemiTransparent(&p, semi);
}

void hide_face(ShortVector *vertex)
{
    memset(vertex, 0, 4 * sizeof *vertex);
}

void load_field_matrix(const PlayerRecord *player)
{
    TransformMatrix m;
    memcpy(&m, &player->field_matrix, sizeof m);
    // The geometry engine keeps a single current matrix, so each drawing routine loads the field's
    // own again before it draws.
    SetRotationMatrix(&m);
    SetTranslationVector(&m);
}
