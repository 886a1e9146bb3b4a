#pragma once
// Drawing packets as the presentation keeps them (one copy per display
// buffer), and the model layout the port's model renderer walks.
#include "quon/libgpu/packet.h"
#include "quon/libgte/gte.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Screen points and texture coordinates are packed as the command words carry them.
constexpr uint32_t screen_xy(int x, int y)
{
    return static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16;
}

constexpr uint32_t grey_word(int level)
{
    return static_cast<uint32_t>(level & 0xFF) * 0x010101u;
}

constexpr uint32_t rgb_word(int r, int g, int b)
{
    return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
           static_cast<uint32_t>(b & 0xFF) << 16;
}

constexpr uint32_t texel_word(int u, int v, uint16_t high)
{
    return static_cast<uint32_t>(u & 0xFF) | static_cast<uint32_t>(v & 0xFF) << 8 | static_cast<uint32_t>(high) << 16;
}

// The command byte lives in the top byte of the first word; colour writes keep it.
inline void set_packet_colour(uint32_t &word, uint32_t rgb)
{
    word = (word & 0xFF000000u) | (rgb & 0x00FFFFFFu);
}

struct DrawModeRecord {
    PacketHeader head;
    uint64_t slot;
};

struct Sprite8Record {
    PacketHeader head;
    uint32_t code;
    uint32_t xy;
    uint32_t uv_clut;
};

struct SpriteRecord {
    PacketHeader head;
    uint32_t code;
    uint32_t xy;
    uint32_t uv_clut;
    uint32_t wh;
};

struct TileRecord {
    PacketHeader head;
    uint32_t code;
    uint32_t xy;
    uint32_t wh;
};

struct LineRecord {
    PacketHeader head;
    uint32_t code;
    uint32_t xy0;
    uint32_t xy1;
};

struct GouraudQuadRecord {
    PacketHeader head;
    uint32_t c0, xy0, c1, xy1, c2, xy2, c3, xy3;
};

// Model items: a packet for each display buffer, then the four vertices at the
// place the renderer reads them for a list in the game's own data.
struct TexturedQuadPacket {
    PacketHeader head;
    uint32_t code, xy0, uv0_clut, xy1, uv1_page, xy2, uv2, xy3, uv3;
};

struct FlatQuadPacket {
    PacketHeader head;
    uint32_t code, xy0, xy1, xy2, xy3;
};

struct TexturedQuadItem {
    TexturedQuadPacket packet[2];
    ShortVector vertex[4];
    uint8_t spare[8];
};

struct FlatQuadItem {
    FlatQuadPacket packet[2];
    uint32_t gap;
    ShortVector vertex[4];
    uint8_t spare[12];
};

struct GouraudQuadItem {
    GouraudQuadRecord packet[2];
    uint32_t gap;
    ShortVector vertex[4];
    uint8_t spare[36];
};

static_assert(sizeof(TexturedQuadItem) == 152 && offsetof(TexturedQuadItem, vertex) == 112);
static_assert(sizeof(FlatQuadItem) == 128 && offsetof(FlatQuadItem, vertex) == 84);
static_assert(sizeof(GouraudQuadItem) == 168 && offsetof(GouraudQuadItem, vertex) == 100);

enum : uint16_t { MODEL_TEXTURED_QUAD = 0x2C, MODEL_FLAT_QUAD = 0x28, MODEL_GOURAUD_QUAD = 0x38, MODEL_END = 0xFFFF };

// Groups of a model must come in the renderer's kind order: textured, flat, Gouraud.
struct ModelGroupHeader {
    uint16_t count;
    uint16_t code;
    uint8_t spare[4];
};
static_assert(sizeof(ModelGroupHeader) == 8);

template <class Item, int N>
struct ModelGroup {
    ModelGroupHeader head;
    Item items[N];
    ModelGroupHeader end;
};

// Sets a group's count and ends the model right after its last item, where the
// renderer looks for the next group's header.
template <class Item, int N>
void end_model_group(ModelGroup<Item, N> &group, int count)
{
    const ModelGroupHeader end = {0, MODEL_END, {}};
    group.head.count = static_cast<uint16_t>(count);
    memcpy(count < N ? static_cast<void *>(&group.items[count]) : &group.end, &end, sizeof end);
}

inline void set_quad_vertices(ShortVector *v, const int16_t (*corners)[3])
{
    for (int i = 0; i < 4; i++) v[i] = {corners[i][0], corners[i][1], corners[i][2], 0};
}
