#pragma once
// The text printer's streams and pools, laid out as its save-state block.
#include "quon/libgpu/packet.h"

#include <cstddef>
#include <cstdint>

// A textured four-point packet drawn with raw texture colours.
struct KanjiSprite {
    PacketHeader head;
    uint32_t tag; // colour and command
    struct {
        int16_t x, y;
        uint8_t u, v;
        uint16_t word; // CLUT word at corner 0, texture page word at corner 1
    } corner[4];
    uint32_t pad;
};
static_assert(sizeof(KanjiSprite) == 56);

struct KanjiStream {
    PacketHeader background; // flat rectangle packet; its position and size are the stream's
    uint32_t backgroundTag;
    int16_t x, y;
    int16_t w, h;
    uint32_t unused0;
    int32_t withBackground;
    uint32_t unused1;
    OrderingTableEntry ot;
    int32_t capacity;
    uint32_t unused2;
    KanjiSprite *sprites;
    char *text;
    int32_t length;
    int32_t textureX, textureY;
    uint32_t unused3;
};
static_assert(sizeof(KanjiStream) == 96 && offsetof(KanjiStream, ot) == 0x28 && offsetof(KanjiStream, text) == 0x48);

struct KanjiGlyphPlace {
    int32_t x, y, u, v;
};

struct KanjiPools {
    KanjiStream streams[4];
    KanjiSprite sprites[1024];
    char text[2048];
    int32_t open;
    int32_t current;
    int32_t used;
    uint8_t cache[256][32];
    KanjiGlyphPlace places[256];
    int32_t glyphs;
    uint16_t texturePage;
    uint16_t clut;
    uint32_t reserved;
};
static_assert(sizeof(KanjiPools) == 72088 && offsetof(KanjiPools, sprites) == 384 &&
              offsetof(KanjiPools, open) == 59776 && offsetof(KanjiPools, cache) == 59788 &&
              offsetof(KanjiPools, places) == 67980 && offsetof(KanjiPools, glyphs) == 72076 &&
              offsetof(KanjiPools, clut) == 72082);

extern KanjiPools Kanji;

// The stream a call names: an open one, or the current stream.
KanjiStream *kanji_stream(int stream);
