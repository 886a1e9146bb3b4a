/*
 * Turns packed drawing commands into the vertices and indices of one staged batch. Draw_PushPrim
 * sizes a packet from its command byte, flushes first if the primitive would sample pending
 * drawing or if room is short, then hands it to the polygon, rectangle or line code. Flags and
 * texture window are copied into each vertex as it is staged, while offset and drawing area are
 * read from Draw only at the flush, so a batch has to be flushed before those change.
 */
#include "platform/sdl3_gpu_renderer.h"
#include "quon/log/log.h"

#include <algorithm>
#include <cstdlib>

constinit StagingArea Staging{};

// Only the counts and the flag are cleared; old vertices stay but are out of reach. A vertexCount
// of 0 is what makes Draw_FlushBuffer return early.
void ResetStaging(void)
{
    Staging.vertexCount = 0;
    Staging.indexCount = 0;
    Staging.textured = 0;
}

// Each 64-bit slot carries one 32-bit word in its low half; the high half is dropped.
static uint32_t Word(const uint64_t *slot, int k)
{
    return static_cast<uint32_t>(slot[k]);
}

static int16_t SignExtend11(uint32_t bits)
{
    // Moves bit 10 up to the sign bit and back down: 0x3FF gives 1023, 0x400 gives -1024 and 0x7FF
    // gives -1.
    return static_cast<int16_t>(static_cast<int32_t>(bits << 21) >> 21);
}

enum { KIND_POLYGON = 1, KIND_LINE = 2, KIND_RECTANGLE = 3 };

static int Kind(uint8_t c)
{
    return (c >> 5) & 3;
}

static int LinePoints(uint8_t c)
{
    // Bits 2-3 hold 0 or 1 for two points, 2 for three and 3 for four.
    int n = (c >> 2) & 3;
    return n < 2 ? 2 : n + 1;
}

int PrimitiveSlots(uint8_t c)
{
    int t = (c >> 2) & 1, g = (c >> 4) & 1;
    switch (Kind(c)) {
    case KIND_POLYGON: {
        int n = c & 0x08 ? 4 : 3;
        // Header, positions, texture words and colours; the first colour sits in the header, hence
        // n - 1. 0x3C takes 1 + 4 + 4 + 3 = 12 slots.
        return 1 + n + t * n + g * (n - 1);
    }
    case KIND_RECTANGLE: return 2 + t + ((c & 0xFC) == 0x60 || (c & 0xFC) == 0x64 ? 1 : 0);
    case KIND_LINE: {
        int n = LinePoints(c);
        // Lines with bit 2 or 3 set occupy one more slot, which PushLine does not read. 0x58 has
        // three shaded points: 1 + 3 + 2 + 1 = 7.
        return 1 + n + g * (n - 1) + ((c & 0x0C) ? 1 : 0);
    }
    default: return 1;
    }
}

static bool DitherAsked(void)
{
    return Draw.dither && Draw.ditherDisabled != 1;
}

struct Rect {
    int x, y, w, h;
};

// Empty rectangles meet nothing, and rectangles that only touch at an edge do not count.
static bool Intersects(const Rect &a, const Rect &b)
{
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}

// Fetches wrap at column 1024, so a page or table that runs past it also reads from column 0.
static bool ReadsArea(Rect r, const Rect &area)
{
    if (Intersects(r, area)) return true;
    // A 256-wide page at x = 960 ends at 1216; shifted it spans -64 to 192, so its wrapped part is
    // tested as columns 0 to 191.
    r.x -= GPU_VRAM_WIDTH;
    return Intersects(r, area);
}

static bool CanvasDirtyIn(Rect r)
{
    if (RendererCanvasDirtyIn(r.x, r.y, r.w, r.h)) return true;
    return RendererCanvasDirtyIn(r.x - GPU_VRAM_WIDTH, r.y, r.w, r.h);
}

// Whether a textured primitive with this page and table reads from `reads`.
static bool PrimitiveReads(uint16_t page, uint16_t clut, bool (*reads)(Rect))
{
    int mode = (page >> 7) & 3;
    // The page is 64, 128 or 256 units wide for modes 0, 1 and 2; mode 3 is treated as 2. Only
    // modes 0 and 1 read a table, one row of 16 or 256 entries.
    Rect page_rect = {(page & 15) * 64, (page & 16) * 16, 64 << std::min(mode, 2), 256};
    if (reads(page_rect)) return true;
    return mode < 2 && reads({(clut & 63) * 16, (clut >> 6) & 511, mode == 0 ? 16 : 256, 1});
}

static bool StagedAreaIn(Rect r)
{
    const Rect area = {Draw.drawingArea[0], Draw.drawingArea[1], Draw.drawingArea[2], Draw.drawingArea[3]};
    return ReadsArea(r, area);
}

// A textured primitive must not sample what the staged batch is about to draw, nor what a
// canvas holds that video memory has not got yet.
static void FlushOnFeedback(uint16_t page, uint16_t clut)
{
    if (Staging.vertexCount != 0 && PrimitiveReads(page, clut, StagedAreaIn)) Draw_FlushBuffer();
    // Tested after the flush above, because that flush may itself have left new drawing in a
    // canvas. What is staged goes out before the resolve, keeping submission order.
    if (PrimitiveReads(page, clut, CanvasDirtyIn)) {
        Draw_FlushBuffer();
        RendererResolveCanvasesIn(0, 0, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT);
    }
}

static bool Fits(int vertices, int indices)
{
    return Staging.vertexCount + vertices <= STAGING_VERTICES && Staging.indexCount + indices <= STAGING_INDICES;
}

struct Corner {
    int16_t x, y;
    uint16_t u, v;
    uint8_t r, g, b;
};

struct PrimCommon {
    uint16_t clut, flags;
    uint8_t alpha;
};

// Does no bounds check: callers make sure of room with Fits first.
static void PutVertex(const Corner &c, const PrimCommon &p)
{
    RendererVertex &v = Staging.vertices[Staging.vertexCount++];
    // Split from the low byte up into AND x, AND y, OR x, OR y. The default 0x0000FFFF gives 255,
    // 255, 0, 0, which leaves coordinates unchanged.
    uint32_t w = Draw.textureWindow;
    v = {c.x,
         c.y,
         c.u,
         c.v,
         p.clut,
         p.flags,
         c.r,
         c.g,
         c.b,
         p.alpha,
         static_cast<uint8_t>(w),
         static_cast<uint8_t>(w >> 8),
         static_cast<uint8_t>(w >> 16),
         static_cast<uint8_t>(w >> 24)};
}

// Must run before the primitive's PutVertex calls, since offsets count from the current
// vertexCount.
static void PutIndices(const int *offsets, int n)
{
    int base = Staging.vertexCount;
    for (int k = 0; k < n; k++) Staging.indices[Staging.indexCount++] = static_cast<uint16_t>(base + offsets[k]);
}

static void SetPosition(Corner &c, uint32_t word)
{
    c.x = SignExtend11(word & 0x7FF);
    c.y = SignExtend11((word >> 16) & 0x7FF);
}

static void SetColour(Corner &c, uint32_t word)
{
    c.r = static_cast<uint8_t>(word);
    c.g = static_cast<uint8_t>(word >> 8);
    c.b = static_cast<uint8_t>(word >> 16);
}

// The halves lead with different vertices, 0 and 1, because WriteTrianglePlanes stores one plane
// per leading vertex; with a shared one the second would overwrite the first.
static const int k_quad_indices[6] = {0, 1, 2, 1, 3, 2};

static void PushPolygon(const uint64_t *slot, uint8_t c, const Corner &first, uint8_t alpha)
{
    int n = c & 0x08 ? 4 : 3;
    bool textured = c & 0x04, gouraud = c & 0x10, raw = textured && (c & 0x01);
    Corner corners[4];
    uint16_t clut = 0xFFFF, page = 0;
    int k = 1;
    for (int i = 0; i < n; i++) {
        corners[i] = first;
        if (gouraud && i > 0) {
            uint32_t colour = Word(slot, k++);
            // A raw texture ignores the colour word, but k has to step past it or every later word
            // would be misread.
            if (!raw) SetColour(corners[i], colour);
        }
        SetPosition(corners[i], Word(slot, k++));
        if (textured) {
            uint32_t t = Word(slot, k++);
            corners[i].u = t & 0xFF;
            corners[i].v = (t >> 8) & 0xFF;
            // The upper half of the first texture word names the table, that of the second the
            // page; later upper halves are ignored.
            if (i == 0) clut = static_cast<uint16_t>(t >> 16);
            if (i == 1) page = static_cast<uint16_t>(t >> 16);
        }
    }
    PrimCommon common = {clut, 0, alpha};
    // Only bits 0-12 of the page word belong to it; the rest are this vertex's own flags.
    common.flags = textured ? (page & 0x1FFF) : (Draw.drawMode | VERTEX_UNTEXTURED);
    common.flags |= VERTEX_POLYGON;
    if (DitherAsked() && (gouraud || (textured && !raw))) common.flags |= VERTEX_DITHER;
    PutIndices(k_quad_indices, n == 4 ? 6 : 3);
    for (int i = 0; i < n; i++) PutVertex(corners[i], common);
}

// Returns 0 when the size is given in the packet itself.
static int RectangleSize(uint8_t c)
{
    switch (c & 0xFC) {
    case 0x68:
    case 0x6C: return 1;
    case 0x70:
    case 0x74: return 8;
    case 0x78:
    case 0x7C: return 16;
    default: return 0;
    }
}

static void PushRectangle(const uint64_t *slot, uint8_t c, Corner corner, uint8_t alpha)
{
    bool textured = c & 0x04;
    SetPosition(corner, Word(slot, 1));
    PrimCommon common = {0xFFFF, static_cast<uint16_t>(textured ? Draw.drawMode : Draw.drawMode | VERTEX_UNTEXTURED),
                         alpha};
    if (textured) {
        uint32_t t = Word(slot, 2);
        corner.u = t & 0xFF;
        corner.v = (t >> 8) & 0xFF;
        common.clut = static_cast<uint16_t>(t >> 16);
    }
    int w = RectangleSize(c), h = w;
    if (w == 0) {
        uint32_t size = Word(slot, textured ? 3 : 2);
        w = static_cast<int16_t>(size & 0xFFFF);
        h = static_cast<int16_t>(size >> 16);
    }
    PutIndices(k_quad_indices, 6);
    for (int i = 0; i < 4; i++) {
        Corner k = corner;
        int dx = i & 1 ? w : 0, dy = i & 2 ? h : 0;
        k.x = static_cast<int16_t>(corner.x + dx);
        k.y = static_cast<int16_t>(corner.y + dy);
        // Not wrapped to 8 bits: u = 250 with w = 16 gives 266, so TrianglePlaneOf sees a step of
        // 16 rather than -240.
        k.u = static_cast<uint16_t>(corner.u + dx);
        k.v = static_cast<uint16_t>(corner.v + dy);
        PutVertex(k, common);
    }
}

// One pixel thick across the major axis, spanning both end points whichever way it runs.
static void PushSegment(const Corner &p0, const Corner &p1, const PrimCommon &common)
{
    int dx = std::abs(p1.x - p0.x), dy = std::abs(p1.y - p0.y);
    bool steep = dx < dy;
    int sign = steep ? (p1.y >= p0.y ? 1 : -1) : (p1.x >= p0.x ? 1 : -1);
    int step_x = steep ? 0 : sign, step_y = steep ? sign : 0;
    int side_x = steep ? 1 : 0, side_y = steep ? 0 : 1;
    Corner q[4] = {p0, p1, p1, p0};
    // The end with the larger major coordinate moves out by one, so x from 2 to 5 and from 5 to 2
    // both cover 2 to 6. A line of zero length becomes a single pixel.
    Corner &moved = sign > 0 ? q[1] : q[0];
    moved.x = static_cast<int16_t>(moved.x + (sign > 0 ? step_x : -step_x));
    moved.y = static_cast<int16_t>(moved.y + (sign > 0 ? step_y : -step_y));
    q[2].x = static_cast<int16_t>(q[1].x + side_x);
    q[2].y = static_cast<int16_t>(q[1].y + side_y);
    q[3].x = static_cast<int16_t>(q[0].x + side_x);
    q[3].y = static_cast<int16_t>(q[0].y + side_y);
    // Both halves lead with vertex 0 and so share a plane slot. The shape is a parallelogram with
    // equal colours across its thickness, so both compute the same plane.
    static const int k_indices[6] = {0, 1, 2, 0, 2, 3};
    PutIndices(k_indices, 6);
    for (const Corner &k : q) PutVertex(k, common);
}

static void PushLine(const uint64_t *slot, uint8_t c, const Corner &first, uint8_t alpha)
{
    int n = LinePoints(c);
    // Four points need 12 vertices and 18 indices, more than Draw_PushPrim keeps free. A flush can
    // return with the batch still staged, so room is checked again and the line dropped if there
    // is none.
    if (!Fits(4 * (n - 1), 6 * (n - 1))) Draw_FlushBuffer();
    if (!Fits(4 * (n - 1), 6 * (n - 1))) return;
    bool gouraud = c & 0x10;
    PrimCommon common = {0xFFFF, static_cast<uint16_t>(Draw.drawMode | VERTEX_UNTEXTURED), alpha};
    if (DitherAsked()) common.flags |= VERTEX_DITHER;
    Corner points[4];
    int k = 1;
    for (int i = 0; i < n; i++) {
        points[i] = first;
        if (gouraud && i > 0) SetColour(points[i], Word(slot, k++));
        SetPosition(points[i], Word(slot, k++));
    }
    for (int i = 0; i + 1 < n; i++) PushSegment(points[i], points[i + 1], common);
}

static void CheckFeedback(const uint64_t *slot, uint8_t c)
{
    // In a line command bit 2 belongs to the point count and does not mean texture.
    if (!(c & 0x04) || Kind(c) == KIND_LINE) return;
    uint16_t clut = static_cast<uint16_t>(Word(slot, 2) >> 16);
    if (Kind(c) == KIND_RECTANGLE) {
        FlushOnFeedback(Draw.drawMode, clut);
        return;
    }
    // The second vertex's texture word is slot 4, or slot 5 when a colour word precedes that
    // vertex.
    FlushOnFeedback(static_cast<uint16_t>(Word(slot, 4 + ((c >> 4) & 1)) >> 16), clut);
}

// Returns how many slots were consumed, also when the primitive is dropped; an unsupported byte
// consumes one.
int Draw_PushPrim(const uint64_t *slot, int left)
{
    uint8_t c = static_cast<uint8_t>(Word(slot, 0) >> 24);
    if (c < 0x20 || c > 0x7F) {
        QUON_LOGW("code %02X not supported", c);
        return 1;
    }
    int slots = PrimitiveSlots(c);
    // A packet cut short by the end of the queue is left out rather than read past it.
    if (slots > left) return left;
    CheckFeedback(slot, c);
    // Leaves room for one quadrilateral: 4091 vertices can take 4 more, and 6138 indices plus 6
    // fill the 6144 exactly.
    if (Staging.vertexCount > STAGING_VERTICES - 5 || Staging.indexCount >= STAGING_INDICES - 5) Draw_FlushBuffer();
    Corner first = {};
    bool raw = (c & 0x05) == 0x05 && Kind(c) != KIND_LINE;
    if (raw)
        first.r = first.g = first.b = 0x80;
    else
        SetColour(first, Word(slot, 0));
    // IsModeTwo looks for the 0x80 when the flush picks pipelines.
    uint8_t alpha = c & 0x02 ? 0x80 : 0xFF;
    if (Kind(c) == KIND_LINE) {
        PushLine(slot, c, first, alpha);
        return slots;
    }
    // After a flush that failed there may be no room: the primitive is dropped.
    if (!Fits(4, 6)) return slots;
    if (Kind(c) == KIND_POLYGON)
        PushPolygon(slot, c, first, alpha);
    else
        PushRectangle(slot, c, first, alpha);
    // Set after any flush above, since ResetStaging clears it; UploadStaging refreshes the
    // sampling copy only when it is set.
    if (c & 0x04) Staging.textured = 1;
    return slots;
}
