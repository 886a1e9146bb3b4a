// Laying a stream's text out in 16-pixel cells, the glyph texture and the sprites that
// show it.
#include "port/kanji.h"

#include "port/kanji_pools.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/kanji_glyph.h"
#include "sdklib/uploads.h"

#include <cstdio>
#include <cstring>

// 4-bit pixels of the last flush; each row is as long as the uploaded width.
static uint8_t g_texture[0x8000];

// Full-width forms of ASCII 0x21 to 0x7D.
static const uint16_t k_punctuation_21[15] = {0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169,
                                              0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E};
static const uint16_t k_punctuation_3a[7] = {0x8146, 0x8147, 0x8171, 0x8181, 0x8172, 0x8148, 0x8197};
static const uint16_t k_punctuation_5b[6] = {0x816D, 0x818F, 0x816E, 0x814F, 0x8151, 0x8165};
static const uint16_t k_punctuation_7b[3] = {0x816F, 0x8162, 0x8170};

static uint16_t full_width(uint8_t c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return static_cast<uint16_t>(c + 0x821F);
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(c + 0x8220);
    if (c <= 0x2F) return k_punctuation_21[c - 0x21];
    if (c <= 0x40) return k_punctuation_3a[c - 0x3A];
    if (c <= 0x60) return k_punctuation_5b[c - 0x5B];
    return k_punctuation_7b[c - 0x7B];
}

static bool valid_code(uint32_t code)
{
    return (code >= 0x8140 && code <= 0x84BE) || (code >= 0x889F && code <= 0x9872);
}

struct Pen {
    int x, y; // pen and line
    int left, right, bottom;
    bool proportional;
    bool done;
};

static void new_line(Pen &pen)
{
    pen.y += 16;
    pen.x = pen.left;
    if (pen.y >= pen.bottom) pen.done = true;
}

static void advance(Pen &pen, int step)
{
    pen.x += step;
    if (pen.x >= pen.right) new_line(pen);
}

enum { PLACED, STOP };

// One glyph at the pen; STOP when the code is outside the font or the flush is full.
static int place_glyph(Pen &pen, uint32_t code, uint8_t last_byte)
{
    if (!valid_code(code)) {
        fprintf(stderr, "bad sjis code 0x%x\n", code);
        return STOP;
    }
    if (Kanji.glyphs >= KANJI_FLUSH_GLYPHS) return STOP;
    uintptr_t glyph = KanjiGlyphAddress(code);
    if (glyph == KANJI_NO_GLYPH) return STOP;
    int g = Kanji.glyphs++;
    memcpy(Kanji.cache[g], reinterpret_cast<const uint8_t *>(glyph), KANJI_GLYPH_BYTES);
    Kanji.places[g] = {pen.x, pen.y, (g % 16) * 16, (g / 16) * 16};
    advance(pen, pen.proportional && last_byte >= 'a' && last_byte <= 'z' ? 12 : 16);
    return PLACED;
}

// Fills the glyph cache and places; false when the text cannot be drawn.
static bool lay_out(const KanjiStream *s)
{
    Pen pen = {s->x, s->y, s->x, s->x + s->w, s->y + s->h, false, false};
    const uint8_t *p = reinterpret_cast<const uint8_t *>(s->text);
    for (int items = 0; items < s->capacity && *p && !pen.done; items++) {
        uint8_t c = *p++;
        if (c == '\t') {
            advance(pen, 64);
        } else if (c == '\n') {
            new_line(pen);
        } else if (c == ' ') {
            advance(pen, 16);
        } else if (c == '~') {
            if (*p == 'p') {
                pen.proportional = true;
                p++;
            }
        } else if (c >= 0x81 && c <= 0x98) {
            // A lead byte at the very end has no second byte: the text ends there.
            if (!*p) break;
            uint8_t second = *p++;
            if (place_glyph(pen, static_cast<uint32_t>(c) << 8 | second, second) == STOP) return false;
        } else if (c >= 0x21 && c <= 0x7D) {
            if (place_glyph(pen, full_width(c), c) == STOP) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Glyph rows are 16 bits, the leftmost pixel in bit 7 of the first byte; texture words
// hold four pixels, the leftmost in the low four bits.
static void draw_glyph(const uint8_t *glyph, int u, int v, int width)
{
    for (int r = 0; r < 15; r++) {
        uint16_t bits = static_cast<uint16_t>(glyph[2 * r] << 8 | glyph[2 * r + 1]);
        uint8_t *row = &g_texture[(v + r) * (width / 2) + u / 2];
        for (int px = 0; px < 16; px += 2) {
            uint8_t left = (bits >> (15 - px)) & 1, right = (bits >> (14 - px)) & 1;
            row[px / 2] = static_cast<uint8_t>(left | right << 4);
        }
    }
}

// The 256-glyph case would want a 17th row of cells: the texture holds 16, so it stops there.
static void build_texture(int *width, int *height)
{
    memset(g_texture, 0, sizeof g_texture);
    int g = Kanji.glyphs;
    *width = g < 16 ? 16 * (g + 1) : 256;
    *height = 16 * (g / 16 + 1);
    if (*height > 256) *height = 256;
    for (int k = 0; k < g; k++) draw_glyph(Kanji.cache[k], Kanji.places[k].u, Kanji.places[k].v, *width);
}

static void set_corners(KanjiSprite *sprite, const KanjiGlyphPlace &at)
{
    for (int c = 0; c < 4; c++) {
        int dx = (c & 1) * 15, dy = (c >> 1) * 15;
        sprite->corner[c].x = static_cast<int16_t>(at.x + dx);
        sprite->corner[c].y = static_cast<int16_t>(at.y + dy);
        sprite->corner[c].u = static_cast<uint8_t>(at.u + dx);
        sprite->corner[c].v = static_cast<uint8_t>(at.v + dy);
    }
    sprite->corner[1].word = Kanji.texturePage;
}

OrderingTableEntry *PortKanjiFlush(int stream)
{
    KanjiStream *s = kanji_stream(stream);
    if (!s->text) return nullptr;
    Kanji.glyphs = 0;
    TerminatePrimitive(&s->ot);
    if (!lay_out(s)) return nullptr;
    int width, height;
    build_texture(&width, &height);
    Kanji.texturePage = UploadTexturePage(g_texture, 0, 0, s->textureX, s->textureY, width, height);
    for (int g = 0; g < Kanji.glyphs && g < s->capacity; g++) {
        set_corners(&s->sprites[g], Kanji.places[g]);
        AddPrimitive(&s->ot, &s->sprites[g]);
    }
    // Linked last, so it is drawn first.
    if (s->withBackground) AddPrimitive(&s->ot, &s->background);
    DrawOTag(&s->ot);
    s->length = 0;
    s->text[0] = 0;
    return &s->ot;
}
