/*
 * Builds and draws the demonstration's screen: a background picture, a framed black box and, on
 * it, a lever and buttons that mirror the word player 1 holds. Each display buffer has its own set
 * of packets in the load buffer, filled once by build_demo_screen. After that, each frame rewrites
 * only the current set's lever and button sprites and links its packets again. Within one ordering
 * table entry, what is linked last is drawn first, so the code links from front to back.
 */
#include "game/attract/demo.h"
#include "game/main/ram_layout.h"
#include "game/main/vblank.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "port/board_memory.h"
#include "port/model_render.h"

namespace {

constexpr int OT_DEMO_SCREEN = 132;
constexpr int OT_DEMO_PANEL = 4;
constexpr uint16_t PANEL_CLUT = 0x7C54, PICTURE_CLUT = 0x7C34;
constexpr uint16_t PANEL_PAGE = 0xB8, PICTURE_LEFT_PAGE = 0xBD, PICTURE_RIGHT_PAGE = 0xBF;

enum { PANEL_LEVER, PANEL_SHOT1, PANEL_SHOT2, PANEL_SHOT3, PANEL_LABEL };

struct PanelPiece {
    int x, y, w, h;
};
// All five pieces lie inside the black box, x 156 to 276 and y 35 to 109, so they must move
// together with it.
constexpr PanelPiece k_panel[5] = {
    {160, 70, 38, 32}, {200, 83, 20, 16}, {220, 79, 20, 16}, {240, 82, 20, 16}, {168, 43, 96, 16},
};
constexpr uint16_t k_buttons[3] = {INPUT_SHOT1, INPUT_SHOT2, INPUT_SHOT3};
// The order is shared with Demo.lever_frames and with the rows of lever pictures, 32 texels apart.
constexpr uint16_t k_directions[3] = {INPUT_DOWN, INPUT_RIGHT, INPUT_LEFT};

void set_rect_quad(TexturedQuadPacket &q, int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1, uint16_t clut,
                   uint16_t page)
{
    InitTexturedQuad(&q);
    // Grey 128 shows a texture at its own brightness.
    set_packet_colour(q.code, grey_word(128));
    q.xy0 = screen_xy(x0, y0);
    q.xy1 = screen_xy(x1, y0);
    q.xy2 = screen_xy(x0, y1);
    q.xy3 = screen_xy(x1, y1);
    // The palette travels with the first corner and the texture page with the second; the other
    // two carry neither.
    q.uv0_clut = texel_word(u0, v0, clut);
    q.uv1_page = texel_word(u1, v0, page);
    q.uv2 = texel_word(u0, v1, 0);
    q.uv3 = texel_word(u1, v1, 0);
}

void set_tile(TileRecord &t, int x, int y, int w, int h, int grey)
{
    InitTile(&t);
    set_packet_colour(t.code, grey_word(grey));
    t.xy = screen_xy(x, y);
    t.wh = uint32_t(w) | uint32_t(h) << 16;
}

void set_panel_sprite(SpriteRecord &s, int u, int v, int grey)
{
    set_packet_colour(s.code, grey_word(grey));
    s.uv_clut = texel_word(u, v, PANEL_CLUT);
}

void build_buffer(DemoScreenPackets &d)
{
    // Texture coordinates are bytes, so the 320-pixel picture is split into quads 256 and 64 wide
    // on two pages.
    set_rect_quad(d.picture[0], 0, 0, 256, 239, 0, 0, 255, 239, PICTURE_CLUT, PICTURE_LEFT_PAGE);
    set_rect_quad(d.picture[1], 256, 0, 320, 239, 0, 0, 63, 239, PICTURE_CLUT, PICTURE_RIGHT_PAGE);
    // The light box shows around the black one by 1 pixel at the sides and 2 at the top and
    // bottom.
    set_tile(d.box[0], 155, 33, 122, 78, 240);
    set_tile(d.box[1], 156, 35, 120, 74, 0);
    set_rect_quad(d.strip, 126, 121, 306, 128, 32, 207, 212, 214, font_clut_row(0, 0), font_tpage(0));
    for (int i = 0; i < 5; i++) {
        SpriteRecord &s = d.panel[i];
        InitSprite(&s);
        s.xy = screen_xy(k_panel[i].x, k_panel[i].y);
        s.wh = uint32_t(k_panel[i].w) | uint32_t(k_panel[i].h) << 16;
        set_panel_sprite(s, 0, 0, 128);
    }
    set_panel_sprite(d.panel[PANEL_LABEL], 0, 144, 128);
    DrawModePacket(&d.panel_mode, 1, 0, PANEL_PAGE);
}

// The lever's picture: the first held of down, right and left, or the rest picture.
void animate_lever(DemoScreenPackets &d, uint16_t held)
{
    int shown = -1;
    for (int k = 0; k < 3 && shown < 0; k++)
        if (held & k_directions[k]) shown = k;
    // A direction no longer shown starts again from its first picture next time.
    for (int k = 0; k < 3; k++)
        if (k != shown) Demo.lever_frames[k] = 0;
    if (shown < 0) {
        set_panel_sprite(d.panel[PANEL_LEVER], 190, 128, 128);
        return;
    }
    uint8_t &frame = Demo.lever_frames[shown];
    // The pictures run right to left: frame 0 is at u 190, frame 5 at u 0, where it stays while
    // the direction is held.
    set_panel_sprite(d.panel[PANEL_LEVER], 190 - 38 * frame, 32 * shown, 128);
    if (frame < 5) frame++;
}

void animate_buttons(DemoScreenPackets &d, uint16_t held)
{
    for (int k = 0; k < 3; k++) {
        uint8_t &frame = Demo.button_frames[k];
        SpriteRecord &s = d.panel[PANEL_SHOT1 + k];
        if (!(held & k_buttons[k])) {
            frame = 0;
            set_panel_sprite(s, 140, 128, 128);
            continue;
        }
        // A held button is drawn at 255 instead of 128 and steps from u 120 down to u 0 at frame
        // 6.
        set_panel_sprite(s, 120 - 20 * frame, 128, 255);
        if (frame < 6) frame++;
    }
}

} // namespace

// Anything else loaded into this buffer while the screen is up would overwrite the packets.
DemoScreenPackets *demo_screen(int buffer)
{
    return reinterpret_cast<DemoScreenPackets *>(ConsoleRamImage + RAM_LOAD_BUFFER) + (buffer & 1);
}

void build_demo_screen(void)
{
    for (int b = 0; b < 2; b++) build_buffer(*demo_screen(b));
}

// The boxes lie on the picture and the strip on the boxes; a picture that could
// not be read is left out.
void link_demo_screen(void)
{
    DemoScreenPackets &d = *demo_screen(current_display_index);
    OrderingTableEntry *entry = current_ot_entry(OT_DEMO_SCREEN);
    if (Demo.strip_shown) PortLinkPrimitive(entry, &d.strip);
    PortLinkPrimitive(entry, &d.box[1]);
    PortLinkPrimitive(entry, &d.box[0]);
    if (Demo.pictures_shown & 1) {
        PortLinkPrimitive(entry, &d.picture[1]);
        PortLinkPrimitive(entry, &d.picture[0]);
    }
}

// Call it once a frame, after the word is stored, since each call moves the frame counters on,
// even if the panel's picture is missing.
void draw_lever_display(void)
{
    DemoScreenPackets &d = *demo_screen(current_display_index);
    uint16_t held = uint16_t(InputHistory[0]);
    animate_lever(d, held);
    animate_buttons(d, held);
    if (!(Demo.pictures_shown & 2)) return;
    OrderingTableEntry *entry = current_ot_entry(OT_DEMO_PANEL);
    for (int i = 0; i < 5; i++) PortLinkPrimitive(entry, &d.panel[i]);
    // Linked last so that it is drawn first: sprites carry no texture page and use the one this
    // packet sets.
    PortLinkPrimitive(entry, &d.panel_mode);
}
