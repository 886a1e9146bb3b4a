/*
 * Projects flat quads and outlines from a playfield's space to the screen and links them at their
 * depth. The init functions prepare packets for both display buffers once; each draw then loads
 * the player's field matrix, projects the corners and fills the current buffer's packet. Quad
 * corners pass through one shared scratch area, so they must be set before every draw_field_quad.
 */
#include "game/versus/item_draw.h"

#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/field_faces.h"
#include "game/present/view.h"
#include "port/model_render.h"

namespace {

ShortVector *scratch_corners()
{
    // A single set of four corners at a fixed offset in the work area; the next quad's corners
    // overwrite it.
    return reinterpret_cast<ShortVector *>(view_work_area()->scratch + 0x40);
}

// The entry for a quarter depth; anything nearer or farther stays on the table.
OrderingTableEntry *depth_entry(int32_t quarter_depth)
{
    int32_t entry = quarter_depth / 4;
    // The lowest entry used is 1: a quarter depth of 3 divides to 0 and is raised to 1.
    if (entry < 1) entry = 1;
    if (entry > DISPLAY_OT_ENTRIES - 1) entry = DISPLAY_OT_ENTRIES - 1;
    return current_ot_entry(entry);
}

uint32_t project(const ShortVector &v, int32_t *quarter_depth)
{
    // Uses whatever matrix is loaded, so load_field_matrix must come before it.
    LoadVertex0(&v);
    PerspectiveTransformCore();
    uint32_t xy;
    ReadScreenXY(&xy);
    ReadDepthQuarter(quarter_depth);
    return xy;
}

void draw_line(Polyline3Record &line, const ShortVector &a, const ShortVector &b, const ShortVector &c)
{
    int32_t da, db, dc;
    line.xy0 = project(a, &da);
    line.xy1 = project(b, &db);
    line.xy2 = project(c, &dc);
    // The depth is the mean of the two end points; the middle one does not count.
    PortLinkPrimitive(depth_entry((da + dc) / 2), &line);
}

} // namespace

void init_outline(OutlinePackets *outline, uint32_t rgb0, uint32_t rgb1)
{
    for (int b = 0; b < 2; b++)
        for (Polyline3Record &line : outline->line[b]) {
            InitPolyline3(&line);
            // Each buffer has its own colour, so two different values make the outline alternate
            // as the buffers swap.
            set_packet_colour(line.code, b ? rgb1 : rgb0);
        }
}

void init_shaded_quad(ShadedQuadPackets *quad, uint32_t top, uint32_t bottom, bool semi)
{
    for (GouraudQuadRecord &q : quad->quad) {
        InitGouraudQuad(&q);
        SetPacketSemiTransparent(&q, semi);
        set_packet_colour(q.c0, top);
        set_packet_colour(q.c1, top);
        set_packet_colour(q.c2, bottom);
        set_packet_colour(q.c3, bottom);
    }
}

void init_shaded_strip(ShadedQuadPackets *quad, uint32_t left, uint32_t right, bool semi)
{
    // Fills all four corners with the left colour first, then the right-hand corners 1 and 3 are
    // replaced.
    init_shaded_quad(quad, left, left, semi);
    for (GouraudQuadRecord &q : quad->quad) {
        set_packet_colour(q.c1, right);
        set_packet_colour(q.c3, right);
    }
}

void set_field_quad_corners(const FieldRect &r)
{
    ShortVector *c = scratch_corners();
    // The y1 edge comes first and so takes the colours init_shaded_quad calls top. The order is
    // row by row, as the packet needs.
    c[0] = {r.x0, r.y1, r.z, 0};
    c[1] = {r.x1, r.y1, r.z, 0};
    c[2] = {r.x0, r.y0, r.z, 0};
    c[3] = {r.x1, r.y0, r.z, 0};
}

void set_field_quad_points(const ShortVector (&corners)[4])
{
    ShortVector *c = scratch_corners();
    for (int i = 0; i < 4; i++) c[i] = corners[i];
}

void draw_field_quad(PlayerRecord *player, GouraudQuadRecord *packet)
{
    load_field_matrix(player);
    const ShortVector *c = scratch_corners();
    uint32_t *xy[4] = {&packet->xy0, &packet->xy1, &packet->xy2, &packet->xy3};
    int32_t depth = 0;
    // Each pass overwrites depth, so the last corner alone decides the table entry.
    for (int i = 0; i < 4; i++) *xy[i] = project(c[i], &depth);
    PortLinkPrimitive(depth_entry(depth), packet);
}

void draw_field_rect(PlayerRecord *player, ShadedQuadPackets *quad, const FieldRect &rect)
{
    set_field_quad_corners(rect);
    draw_field_quad(player, &quad->quad[current_display_index & 1]);
}

void draw_field_outline(PlayerRecord *player, OutlinePackets *outline, const FieldRect &r)
{
    load_field_matrix(player);
    const ShortVector c0 = {r.x0, r.y0, r.z, 0}, c1 = {r.x1, r.y0, r.z, 0}, c2 = {r.x1, r.y1, r.z, 0},
                      c3 = {r.x0, r.y1, r.z, 0};
    Polyline3Record *lines = outline->line[current_display_index & 1];
    // Each packet draws two sides through three points; the second starts at c2 and returns to c0,
    // closing the rectangle.
    draw_line(lines[0], c0, c1, c2);
    draw_line(lines[1], c2, c3, c0);
}
