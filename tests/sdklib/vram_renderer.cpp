/*
 * Supplies the graphics library with a renderer that keeps video memory in the global Vram, so
 * tests can compare exact pixels without a display. InstallVramRenderer clears that state and
 * registers the k_vram table; from then on image loads, stores and fills work on the array, and
 * primitives leave only their command byte behind. The remaining entries do nothing or return 0.
 */
#include "tests/sdklib/vram_renderer.h"

#include <cstring>

VramRenderer Vram;

// Slots a primitive occupies, from its command byte.
static int primitive_length(const uint64_t *slot, int left)
{
    uint32_t c = static_cast<uint32_t>(*slot) >> 24;
    int textured = (c >> 2) & 1, gouraud = (c >> 4) & 1, n = 1;
    switch ((c >> 5) & 3) {
    case 1: {
        int corners = (c & 0x08) ? 4 : 3;
        // One command slot, one per corner, one more per corner for texture coordinates, and a
        // colour for every corner after the first. Command 0x3C, a shaded and textured quad, takes
        // 1 + 4 + 4 + 3 = 12.
        n = 1 + corners + textured * corners + gouraud * (corners - 1);
        break;
    }
    case 2: n = 3 + gouraud; break;
    // Only a rectangle of free size carries a size slot: 0x64 takes 4, while 0x74 with its fixed
    // size takes 3.
    case 3: n = 2 + textured + (((c >> 3) & 3) == 0 ? 1 : 0); break;
    default: break;
    }
    // Limits the result to what is left, so a cut-off primitive does not carry the caller past the
    // end.
    return n < left ? n : left;
}

static int push_prim(const uint64_t *slot, int left)
{
    Vram.primitives.push_back(static_cast<uint8_t>(static_cast<uint32_t>(*slot) >> 24));
    return primitive_length(slot, left);
}

static void load_image(const RECT *r, const void *pixels)
{
    const uint16_t *p = static_cast<const uint16_t *>(pixels);
    // Coordinates wrap at 1024 and 512, so column 1024 lands in column 0 and nothing is written
    // outside the array.
    for (int y = 0; y < r->h; y++)
        for (int x = 0; x < r->w; x++) Vram.pixels[(r->y + y) & 511][(r->x + x) & 1023] = p[y * r->w + x];
}

static void store_image(const RECT *r, void *buffer)
{
    uint16_t *p = static_cast<uint16_t *>(buffer);
    for (int y = 0; y < r->h; y++)
        for (int x = 0; x < r->w; x++) p[y * r->w + x] = Vram.pixels[(r->y + y) & 511][(r->x + x) & 1023];
}

static void fill_image(const RECT *r, uint8_t red, uint8_t green, uint8_t blue)
{
    // Keeps the top five bits of each colour, red lowest: 255, 0, 255 becomes 0x7C1F.
    uint16_t v = static_cast<uint16_t>(red >> 3 | (green >> 3) << 5 | (blue >> 3) << 10);
    for (int y = 0; y < r->h; y++)
        for (int x = 0; x < r->w; x++) Vram.pixels[(r->y + y) & 511][(r->x + x) & 1023] = v;
}

static void nothing(void) {}
static int no_result(void)
{
    return 0;
}
static void word(uint32_t) {}
static void two(int, int) {}
static void four(int, int, int, int) {}
static void one(int) {}
static void move(const RECT *, int, int) {}
static int scale(int, int)
{
    return 0;
}

// Entries are matched by position, so their order has to follow the members of GpuRenderer.
static const GpuRenderer k_vram = {
    push_prim, nothing, nothing, fill_image, move, load_image, store_image, no_result, word, four,  two,
    two,       two,     two,     nothing,    one,  two,        two,         two,       word, scale,
};

void InstallVramRenderer(void)
{
    memset(Vram.pixels, 0, sizeof Vram.pixels);
    Vram.primitives.clear();
    Quon_GpuSetRenderer(&k_vram);
}
