/*
 * Hands out slices of shared pools to text streams and appends formatted text to them; the drawing
 * happens in PortKanjiFlush. PortKanjiOpen gives a stream a run of sprites and two text bytes per
 * sprite, starting where the stream before it ended, an order the state loader checks. Printing
 * grows a stream's text until a flush empties it. PortKanjiReset closes all streams together.
 */
#include "port/kanji.h"

#include "port/kanji_pools.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/kanji_glyph.h"
#include "sdklib/uploads.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

KanjiPools Kanji;

// Index 0 transparent, 1 white (with the semi-transparency bit), the rest unused.
static const uint16_t k_clut[16] = {0x0000, 0xFFFF};

void PortKanjiSetFont(const uint8_t *bios)
{
    SetKanjiFontBase(bios + KANJI_BIOS_FONT_OFFSET);
}

KanjiStream *kanji_stream(int stream)
{
    return &Kanji.streams[stream >= 0 && stream < Kanji.open ? stream : Kanji.current];
}

static void init_sprites(KanjiSprite *sprites, int n)
{
    for (int k = 0; k < n; k++) {
        InitTexturedQuad(&sprites[k]);
        SetPacketRawTexture(&sprites[k], 1);
        // This CLUT word lasts until the sprites are opened again: a flush rewrites the positions,
        // the texture coordinates and corner 1's word, but not this one.
        sprites[k].corner[0].word = Kanji.clut;
    }
}

uint32_t PortKanjiOpen(int x, int y, int w, int h, int texture_x, int texture_y, int clut_x, int clut_y,
                       int with_background, int capacity)
{
    memset(Kanji.cache, 0, sizeof Kanji.cache);
    DrawSync(0);
    Kanji.clut = UploadClut16(k_clut, clut_x, clut_y);
    if (Kanji.open >= KANJI_STREAMS) return KANJI_NO_STREAM;
    KanjiStream *s = &Kanji.streams[Kanji.open];
    memset(s, 0, sizeof *s);
    // PortKanjiReset leaves the fill alone, so the first open after it rewinds the pools here.
    if (Kanji.open == 0) Kanji.used = 0;
    // A capacity below 1 would move the pools' fill backwards.
    if (capacity < 1 || Kanji.used + capacity >= KANJI_SPRITES) return KANJI_NO_STREAM;
    if (with_background) {
        InitTile(&s->background);
        s->withBackground = 1;
    }
    s->x = static_cast<int16_t>(x);
    s->y = static_cast<int16_t>(y);
    s->w = static_cast<int16_t>(w);
    s->h = static_cast<int16_t>(h);
    s->text = &Kanji.text[2 * Kanji.used];
    s->text[0] = 0;
    s->capacity = capacity;
    s->sprites = &Kanji.sprites[Kanji.used];
    s->textureX = texture_x;
    s->textureY = texture_y;
    init_sprites(s->sprites, capacity);
    Kanji.used += capacity;
    return static_cast<uint32_t>(Kanji.open++);
}

void PortKanjiReset(int)
{
    Kanji.glyphs = 0;
    Kanji.current = 0;
    Kanji.open = 0;
}

int PortKanjiPrint(int stream, const char *format, ...)
{
    KanjiStream *s = kanji_stream(stream);
    if (!s->text) return -1;
    int room = 2 * s->capacity - s->length;
    if (room <= 1) return s->length;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(s->text + s->length, static_cast<size_t>(room), format, args);
    va_end(args);
    // A format the C library cannot render adds nothing (and keeps the old text ended).
    if (n < 0) {
        s->text[s->length] = 0;
        return s->length;
    }
    // vsnprintf returns the uncut length, so it is capped: with room for 10, a 15-character text
    // adds 9 and the ending zero takes the last byte.
    s->length += n < room - 1 ? n : room - 1;
    return s->length;
}
