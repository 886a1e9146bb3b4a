/*
 * Prepares and links the versus screen's banners, its intro strip and the dimming quad, with one
 * packet copy for each of the two display buffers. build_versus_banners has to run first, as it
 * clears the shared record and fills in the packets. The setters change only a banner's stored
 * look, which reaches the screen when link_banner rewrites the current buffer's packet from it.
 * The strip and the dimming quad keep their built packets and get just a new palette or colour
 * before linking.
 */
#include "game/versus/versus_banners.h"

#include "game/main/ram_layout.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "port/board_memory.h"
#include "port/model_render.h"

#include <cstring>

// The record lies at a fixed place in the console RAM image; if it grew past this limit, clearing
// it would overwrite display buffer 0.
static_assert(sizeof(VersusBannerRecord) <= DISPLAY_BUFFER_0 - RAM_VERSUS_BANNERS, "banners fit their room");

namespace {

constexpr int OT_BANNERS_BACK = 4;
constexpr int STRIP_ENTRY = 1;
constexpr uint16_t STRIP_CLUT = 0x7A04;
constexpr int STRIP_ROWS = 15;
const BannerArea StripArea = {0, 94, 242, 109, 39, 113, 281, 128};

int buffer()
{
    return current_display_index & 1;
}

void write_quad(TexturedQuadPacket &p, const BannerLook &look, uint16_t page)
{
    InitTexturedQuad(&p);
    set_packet_colour(p.code, grey_word(look.grey));
    SetPacketSemiTransparent(&p, look.semi_transparent);
    const BannerArea &a = look.area;
    p.xy0 = screen_xy(a.x0, a.y0);
    p.xy1 = screen_xy(a.x1, a.y0);
    p.xy2 = screen_xy(a.x0, a.y1);
    p.xy3 = screen_xy(a.x1, a.y1);
    // The palette travels with the first corner and the texture page with the second; the last two
    // corners have no such field, hence the zeros.
    p.uv0_clut = texel_word(a.u0, a.v0, look.clut);
    p.uv1_page = texel_word(a.u1, a.v0, page);
    p.uv2 = texel_word(a.u0, a.v1, 0);
    p.uv3 = texel_word(a.u1, a.v1, 0);
}

void link(int entry, void *packet)
{
    PortLinkPrimitive(current_ot_entry(entry), packet);
}

} // namespace

VersusBannerRecord &versus_banners(void)
{
    return *reinterpret_cast<VersusBannerRecord *>(ConsoleRamImage + RAM_VERSUS_BANNERS);
}

void build_versus_banners(void)
{
    VersusBannerRecord &r = versus_banners();
    memset(&r, 0, sizeof r);
    // Grey 128 leaves texture brightness unchanged, and the empty area gives a banner no size
    // until one is set.
    for (BannerLook &look : r.look) look = {{}, font_clut(0), 128, 0};
    for (int b = 0; b < 2; b++) {
        for (int i = 0; i < 2; i++) write_quad(r.banner[b][i], r.look[i], font_tpage(2));
        write_quad(r.strip[b], {StripArea, STRIP_CLUT, 128, 0}, font_tpage(0));
        FlatQuadPacket &d = r.dim[b];
        InitFlatQuad(&d);
        SetPacketSemiTransparent(&d, 1);
        d.xy0 = screen_xy(0, 0);
        d.xy1 = screen_xy(320, 0);
        d.xy2 = screen_xy(0, 240);
        d.xy3 = screen_xy(320, 240);
        // A flat quad carries no texture page, so its blending mode has to come from this packet.
        DrawModePacket(&r.dim_mode[b], 0, 1, MakeTexturePageWord(0, 2, 0, 0));
    }
    r.dim_grey = 80;
    r.zoom = 0x10000;
    r.clut_direction = 1;
}

void set_banner(int banner, const BannerArea &area)
{
    versus_banners().look[banner & 1].area = area;
}

void set_banner_look(int banner, int grey, bool semi_transparent)
{
    BannerLook &look = versus_banners().look[banner & 1];
    look.grey = uint8_t(grey);
    look.semi_transparent = semi_transparent;
}

void set_banner_clut(int banner, uint16_t clut)
{
    versus_banners().look[banner & 1].clut = clut;
}

// Changes only the screen corners, so call it after set_banner, which replaces the whole area.
// Zoom is 16.16 fixed point: 0x8000 with width 101 gives w = 50, x0 = 135 and x1 = 185.
void centre_banner(int banner, int width, int height)
{
    VersusBannerRecord &r = versus_banners();
    BannerArea &a = r.look[banner & 1].area;
    int w = int((int64_t(r.zoom) * width) >> 16), h = int((int64_t(r.zoom) * height) >> 16);
    a.x0 = int16_t(160 - w / 2);
    a.x1 = int16_t(a.x0 + w);
    a.y0 = int16_t(120 - h / 2);
    a.y1 = int16_t(a.y0 + h);
}

void link_banner(int banner, int entry)
{
    VersusBannerRecord &r = versus_banners();
    TexturedQuadPacket &p = r.banner[buffer()][banner & 1];
    write_quad(p, r.look[banner & 1], font_tpage(2));
    link(entry, &p);
}

void link_intro_strip(bool cycle)
{
    VersusBannerRecord &r = versus_banners();
    if (cycle) {
        r.clut_step = int16_t(r.clut_step + r.clut_direction);
        // The step runs from 0 up to 14 and back, turning at both ends, so a full cycle takes 28
        // calls.
        if (r.clut_step <= 0 || r.clut_step >= STRIP_ROWS - 1) r.clut_direction = int16_t(-r.clut_direction);
    }
    TexturedQuadPacket &p = r.strip[buffer()];
    // A palette word holds its row from bit 6 up, so 64 moves one row down: step 3 gives 0x7AC4.
    p.uv0_clut = texel_word(StripArea.u0, StripArea.v0, uint16_t(STRIP_CLUT + 64 * r.clut_step));
    link(STRIP_ENTRY, &p);
}

// Over the fields and panels, under the text and the banners; the draw mode
// is linked last so it is drawn first.
void link_dimming(void)
{
    VersusBannerRecord &r = versus_banners();
    int b = buffer();
    set_packet_colour(r.dim[b].code, grey_word(r.dim_grey));
    link(OT_BANNERS_BACK, &r.dim[b]);
    link(OT_BANNERS_BACK, &r.dim_mode[b]);
}
