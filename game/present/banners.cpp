/*
 * Turns a BannerQuad into a textured packet and links it into the picture. The packets are static
 * because the ordering table refers to them after draw_banner returns, and there is one per
 * display buffer so that filling one leaves the other intact.
 */
#include "game/present/banners.h"

#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "game/present/packets.h"
#include "port/model_render.h"

// READY's hold has a quad of its own beside the one that fades.
static TexturedQuadPacket g_banners[2][2][2]; // player, slot, buffer

static void set_banner(TexturedQuadPacket &p, const BannerQuad &q)
{
    InitTexturedQuad(&p);
    set_packet_colour(p.code, rgb_word(q.r, q.g, q.b));
    SetPacketSemiTransparent(&p, q.semi_transparent);
    // Corners run top left, top right, bottom left, bottom right; the texture words below must
    // keep that order.
    p.xy0 = screen_xy(q.x0, q.y0);
    p.xy1 = screen_xy(q.x1, q.y0);
    p.xy2 = screen_xy(q.x0, q.y1);
    p.xy3 = screen_xy(q.x1, q.y1);
    p.uv0_clut = texel_word(q.u0, q.v0, q.clut);
    p.uv1_page = texel_word(q.u1, q.v0, font_tpage(q.font));
    p.uv2 = texel_word(q.u0, q.v1, 0);
    p.uv3 = texel_word(q.u1, q.v1, 0);
}

void draw_banner(PlayerRecord *player, const BannerQuad *quad, int how)
{
    TexturedQuadPacket(&quads)[2] = g_banners[player->index & 1][quad->second_quad ? 1 : 0];
    int b = current_display_index & 1;
    if (how == BANNER_SET_BOTH) {
        for (TexturedQuadPacket &p : quads) set_banner(p, *quad);
    } else if (how == BANNER_COPY_OTHER) {
        set_banner(quads[b ^ 1], *quad);
    } else if (quad->ot_entry < DISPLAY_OT_ENTRIES) {
        set_banner(quads[b], *quad);
        PortLinkPrimitive(current_ot_entry(quad->ot_entry), &quads[b]);
    }
}
