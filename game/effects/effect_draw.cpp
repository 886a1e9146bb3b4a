/*
 * Builds, colours and links the packets that the effect handlers draw, and gives them access to
 * the flags, sounds, players and projection they share. An effect prepares its packets once with
 * the init functions, then moves or recolours the copy for the buffer being built and links it
 * into the ordering table.
 */
#include "game/effects/effect_draw.h"

#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/field_faces.h"
#include "port/model_render.h"
#include "quon/libgte/gte.h"

uint32_t effect_flags(void)
{
    return *PlayWords.game_flags;
}

int effect_buffer(void)
{
    return current_display_index & 1;
}

void link_effect(int entry, void *packet)
{
    PortLinkPrimitive(current_ot_entry(entry), packet);
}

void init_additive_modes(DrawModeRecord (&mode)[2])
{
    for (DrawModeRecord &m : mode) DrawModePacket(&m, 0, 1, ADDITIVE_PAGE);
}

void play_effect_sound(int effect)
{
    PlaySeams.play_sound_effect(0, effect, -1);
}

// Only the low bit counts, so an index of 2 gives player 0.
PlayerRecord *target_player(int index)
{
    return &PlayerRecords[index & 1];
}

// Each channel is faded by itself, so none borrows from its neighbour, and the top byte passes
// through. The eighth rounds down, so fading stops at 7 and does not reach black.
uint32_t fade_eighth(uint32_t rgb)
{
    uint32_t out = rgb & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t v = (rgb >> shift) & 0xFF;
        out |= (v - v / 8) << shift;
    }
    return out;
}

// Rounding the quarter up makes every positive level shrink, so repeated fading reaches zero: 5
// loses 2, and 1 loses 1.
int fade_quarter_up(int v)
{
    return v - (v + 3) / 4;
}

void project_field_point(const PlayerRecord *player, int x, int y, int z, int16_t *sx, int16_t *sy)
{
    load_field_matrix(player);
    ShortVector v = {int16_t(x), int16_t(y), int16_t(z), 0};
    LoadVertex0(&v);
    PerspectiveTransformCore();
    // Both coordinates arrive in one word, x in the low half and y in the high; the casts restore
    // the sign of points left of or above the origin.
    uint32_t xy;
    ReadScreenXY(&xy);
    *sx = int16_t(xy & 0xFFFF);
    *sy = int16_t(xy >> 16);
}

void init_triangle(GouraudTriangleRecord &t, uint32_t c0, uint32_t c1, uint32_t c2)
{
    InitGouraudTriangle(&t);
    SetPacketSemiTransparent(&t, 1);
    set_packet_colour(t.c0, c0);
    t.c1 = c1 & 0xFFFFFF;
    t.c2 = c2 & 0xFFFFFF;
}

void set_triangle(GouraudTriangleRecord &t, int x0, int y0, int x1, int y1, int x2, int y2)
{
    t.xy0 = screen_xy(x0, y0);
    t.xy1 = screen_xy(x1, y1);
    t.xy2 = screen_xy(x2, y2);
}

void init_line(GouraudLineRecord &l)
{
    InitGouraudLine(&l);
    SetPacketSemiTransparent(&l, 1);
}

void set_line(GouraudLineRecord &l, int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1)
{
    set_packet_colour(l.c0, c0);
    l.xy0 = screen_xy(x0, y0);
    l.c1 = c1 & 0xFFFFFF;
    l.xy1 = screen_xy(x1, y1);
}

void init_image_quad(TexturedQuadPacket &q, uint16_t clut, int u0, int v0, int u1, int v1)
{
    InitTexturedQuad(&q);
    SetPacketSemiTransparent(&q, 1);
    q.uv0_clut = texel_word(u0, v0, clut);
    q.uv1_page = texel_word(u1, v0, EFFECT_IMAGE_PAGE);
    q.uv2 = texel_word(u0, v1, 0);
    q.uv3 = texel_word(u1, v1, 0);
}

void set_quad_corners(TexturedQuadPacket &q, const int (&x)[4], const int (&y)[4])
{
    q.xy0 = screen_xy(x[0], y[0]);
    q.xy1 = screen_xy(x[1], y[1]);
    q.xy2 = screen_xy(x[2], y[2]);
    q.xy3 = screen_xy(x[3], y[3]);
}
