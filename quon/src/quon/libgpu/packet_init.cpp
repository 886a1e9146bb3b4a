/*
 * Fills packet headers and bodies so that the queue can later copy and decode them. Drawing
 * primitives get just a length and a command byte, leaving colours, vertices and texture data to
 * the caller, while environment and transfer packets are written as whole 64-bit slots using the
 * command-word builders. The length counts 32-bit words in the first group and slots in the
 * second. None of these functions touches the next link, so linking is a separate step.
 */
#include "quon/libgpu/packet.h"

uint32_t *PacketWords(void *packet)
{
    return reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(packet) + sizeof(PacketHeader));
}

uint64_t *PacketSlots(void *packet)
{
    return reinterpret_cast<uint64_t *>(static_cast<uint8_t *>(packet) + sizeof(PacketHeader));
}

uint8_t PacketCommand(const void *packet)
{
    // Byte 19 is the top byte of the first little-endian body word, right after the 16-byte
    // header. It is the same byte in both layouts, so it can be read before the layout is known.
    return static_cast<const uint8_t *>(packet)[19];
}

bool PacketIsSlotted(uint8_t command)
{
    // The signed view turns 0x80 to 0xFF negative, so one comparison covers both ends: 0xE1 and
    // 0x00 are slotted, 0x2C is packed. 0x02 is the exception among the low commands and stays
    // packed.
    int8_t c = static_cast<int8_t>(command);
    return c < 0x20 && c != 0x02;
}

static PacketHeader *Head(void *packet)
{
    return static_cast<PacketHeader *>(packet);
}

// Only the command byte: the colour bytes beside it belong to the caller.
static void InitPrimitive(void *packet, uint8_t command, uint64_t length)
{
    Head(packet)->length = length;
    static_cast<uint8_t *>(packet)[19] = command;
}

static void InitPolyline(void *packet, uint8_t command, uint64_t length)
{
    InitPrimitive(packet, command, length);
    // The marker takes the last word counted by the length, so a three-point line of length 5 has
    // it in word 4, after the colour and three vertices.
    PacketWords(packet)[length - 1] = POLYLINE_END;
}

static void ClearSpareByte(void *packet, int word)
{
    PacketWords(packet)[word] &= 0x00FFFFFFu;
}

void InitFlatTriangle(void *packet)
{
    InitPrimitive(packet, 0x20, 4);
}
void InitTexturedTriangle(void *packet)
{
    InitPrimitive(packet, 0x24, 7);
}
void InitGouraudTriangle(void *packet)
{
    InitPrimitive(packet, 0x30, 6);
}
void InitGouraudTexturedTriangle(void *packet)
{
    InitPrimitive(packet, 0x34, 9);
}
void InitFlatQuad(void *packet)
{
    InitPrimitive(packet, 0x28, 5);
}
void InitTexturedQuad(void *packet)
{
    InitPrimitive(packet, 0x2C, 9);
}
void InitGouraudQuad(void *packet)
{
    InitPrimitive(packet, 0x38, 8);
}
void InitGouraudTexturedQuad(void *packet)
{
    InitPrimitive(packet, 0x3C, 12);
}
void InitSprite(void *packet)
{
    InitPrimitive(packet, 0x64, 4);
}
void InitSprite8(void *packet)
{
    InitPrimitive(packet, 0x74, 3);
}
void InitSprite16(void *packet)
{
    InitPrimitive(packet, 0x7C, 3);
}
void InitTile(void *packet)
{
    InitPrimitive(packet, 0x60, 3);
}
void InitTile1(void *packet)
{
    InitPrimitive(packet, 0x68, 2);
}
void InitTile8(void *packet)
{
    InitPrimitive(packet, 0x70, 2);
}
void InitTile16(void *packet)
{
    InitPrimitive(packet, 0x78, 2);
}
void InitLine(void *packet)
{
    InitPrimitive(packet, 0x40, 3);
}
void InitGouraudLine(void *packet)
{
    InitPrimitive(packet, 0x50, 4);
}
void InitPolyline3(void *packet)
{
    InitPolyline(packet, 0x48, 5);
}
void InitPolyline4(void *packet)
{
    InitPolyline(packet, 0x4C, 6);
}

void InitGouraudPolyline3(void *packet)
{
    InitPolyline(packet, 0x58, 7);
    // Colours and vertices alternate, so word 4 is the third colour. Its 24 colour bits are kept
    // and just the unused top byte is cleared.
    ClearSpareByte(packet, 4);
}

void InitGouraudPolyline4(void *packet)
{
    InitPolyline(packet, 0x5C, 9);
    ClearSpareByte(packet, 4);
    ClearSpareByte(packet, 6);
}

// Must follow the initialiser, which overwrites the whole command byte. Setting both bits on a
// textured quad turns 0x2C into 0x2F, and the length is unaffected.
static void SetCommandBit(void *packet, uint8_t bit, int flag)
{
    uint8_t *command = static_cast<uint8_t *>(packet) + 19;
    *command = flag ? (*command | bit) : (*command & ~bit);
}

void SetPacketSemiTransparent(void *packet, int flag)
{
    SetCommandBit(packet, 0x02, flag);
}
void SetPacketRawTexture(void *packet, int flag)
{
    SetCommandBit(packet, 0x01, flag);
}

static uint32_t PackXY(int x, int y)
{
    return static_cast<uint32_t>(x) + (static_cast<uint32_t>(y) << 16);
}

// Widens each word to a slot with a zero upper half. The length is passed apart from the count
// because a packet may be written yet disabled by length 0, or may reserve slots that are filled
// later.
static void SetSlots(void *packet, uint64_t length, const uint32_t *words, int count)
{
    Head(packet)->length = length;
    uint64_t *slots = PacketSlots(packet);
    for (int k = 0; k < count; k++) slots[k] = words[k];
}

void DrawModePacket(void *packet, int dfe, int dtd, int tpage)
{
    uint32_t words[1] = {MakeDrawModeWord(dfe, dtd, tpage)};
    SetSlots(packet, 1, words, 1);
}

void InitDrawModeWindowPacket(void *packet, int dfe, int dtd, int tpage, const RECT *window)
{
    uint32_t words[2] = {MakeDrawModeWord(dfe, dtd, tpage), MakeTextureWindowWord(window)};
    SetSlots(packet, 2, words, 2);
}

void InitTextureWindowPacket(void *packet, const RECT *window)
{
    // The zero word is a no-op that pads the body to its two slots.
    uint32_t words[2] = {MakeTextureWindowWord(window), 0};
    SetSlots(packet, 2, words, 2);
}

void InitDrawAreaPacket(void *packet, const RECT *area)
{
    // The end corner is inclusive: x 0 with width 320 ends at 319.
    int16_t x2 = static_cast<int16_t>(area->x + area->w - 1);
    int16_t y2 = static_cast<int16_t>(area->y + area->h - 1);
    uint32_t words[2] = {MakeAreaStartWord(area->x, area->y), MakeAreaEndWord(x2, y2)};
    SetSlots(packet, 2, words, 2);
}

void InitDrawOffsetPacket(void *packet, const int16_t *offset)
{
    uint32_t words[2] = {MakeDrawOffsetWord(offset[0], offset[1]), 0};
    SetSlots(packet, 2, words, 2);
}

void InitMaskPacket(void *packet, int check, int set)
{
    // Bit 1 is the check and bit 0 the set flag, with any nonzero argument counting as 1, so both
    // on gives 0xE6000003.
    uint32_t words[2] = {0xE6000000u + ((check != 0) << 1) + (set != 0), 0};
    SetSlots(packet, 2, words, 2);
}

void InitMovePacket(void *packet, const RECT *source, int x, int y)
{
    uint32_t words[5] = {0x01000000u, 0x80000000u, PackXY(source->x, source->y), PackXY(x, y),
                         PackXY(source->w, source->h)};
    // An empty move gets length 0, which makes the queue skip the body but still follow the link.
    uint64_t length = (source->w == 0 || source->h == 0) ? 0 : 5;
    SetSlots(packet, length, words, 5);
}

// Small enough to travel inside a packet: at most 24 pixels (12 words).
void InitLoadPacket(void *packet, const RECT *rect)
{
    uint32_t words[3] = {0xA0000000u, PackXY(rect->x, rect->y), PackXY(rect->w, rect->h)};
    int pixels = rect->w * rect->h;
    // A refused size also gets length 0, so the packet can stay in a chain without uploading
    // anything.
    if (pixels < -2 || pixels > 24) {
        SetSlots(packet, 0, words, 3);
        return;
    }
    // Three command slots, one slot per pair of pixels rounded up, and a closing slot. 24 pixels
    // give 12 + 4 = 16, and 1 pixel gives 5. Pixel data belongs in the slots from index 3 up to
    // the closing one, and the caller supplies it.
    uint64_t length = static_cast<uint64_t>((pixels + 1) / 2 + 4);
    SetSlots(packet, length, words, 3);
    PacketSlots(packet)[length - 1] = 0x01000000u;
}

static int ClampSize(int16_t size, int limit)
{
    // A negative size becomes empty and a full one loses a pixel, so width 1024 becomes 1023.
    if (size < 0) return 0;
    return size >= limit ? limit - 1 : size;
}

// The caller must provide room for nine slots when isbg is set. The area, offset and modes come
// before the background so that the clear is drawn under the new settings.
int BuildEnvironmentSlots(uint64_t *slots, const DrawEnvironment *env, bool tile_background)
{
    const RECT &clip = env->clip;
    slots[0] = MakeAreaStartWord(clip.x, clip.y);
    slots[1] = MakeAreaEndWord(static_cast<int16_t>(clip.x + clip.w - 1), static_cast<int16_t>(clip.y + clip.h - 1));
    slots[2] = MakeDrawOffsetWord(env->ofs[0], env->ofs[1]);
    slots[3] = MakeDrawModeWord(env->dfe, env->dtd, env->tpage);
    slots[4] = MakeTextureWindowWord(&env->tw);
    slots[5] = 0xE6000000u;
    if (!env->isbg) return 6;
    uint32_t colour = (env->b0 << 16) + (env->g0 << 8) + env->r0;
    uint32_t size = PackXY(ClampSize(clip.w, GPU_VRAM_WIDTH), ClampSize(clip.h, GPU_VRAM_HEIGHT));
    if (tile_background) {
        slots[6] = 0x60000000u + colour;
        // A tile is placed relative to the drawing offset just set, so the offset is taken out
        // again: clip x 100 with offset 80 gives 20. The fill command below uses absolute
        // coordinates.
        slots[7] = PackXY(clip.x - env->ofs[0], clip.y - env->ofs[1]);
    } else {
        slots[6] = 0x02000000u + colour;
        slots[7] = PackXY(clip.x, clip.y);
    }
    slots[8] = size;
    return 9;
}

void InitEnvironmentPacket(void *packet, const DrawEnvironment *env)
{
    Head(packet)->length = static_cast<uint64_t>(BuildEnvironmentSlots(PacketSlots(packet), env, true));
}
