#pragma once
// Drawing packets as the game builds them in its own memory, the ordering
// tables that chain them, the command words inside them and their dumps.
#include <cstdint>

constexpr uint64_t PACKET_END = 0xFFFFFFu;
constexpr uint32_t POLYLINE_END = 0x55555555u;
constexpr int GPU_VRAM_WIDTH = 1024;
constexpr int GPU_VRAM_HEIGHT = 512;

// Followed by `length` packed words or 64-bit slots (the command byte decides).
struct PacketHeader {
    uint64_t next;
    uint64_t length;
};
static_assert(sizeof(PacketHeader) == 16);

typedef PacketHeader OrderingTableEntry;

struct RECT {
    int16_t x, y, w, h;
};
static_assert(sizeof(RECT) == 8);

// The environment packet PutDrawEnv builds: a header and room for 15 slots.
struct EnvironmentPacket {
    PacketHeader head;
    uint64_t slots[15];
};

struct DrawEnvironment {
    RECT clip;
    int16_t ofs[2];
    RECT tw;
    uint16_t tpage;
    uint8_t dtd;
    uint8_t dfe;
    uint8_t isbg;
    uint8_t r0, g0, b0;
    uint8_t spare[4];
    EnvironmentPacket packet;
};
static_assert(sizeof(DrawEnvironment) == 168);

struct DisplayEnvironment {
    RECT disp;
    RECT screen;
    uint8_t isinter;
    uint8_t isrgb24;
    uint8_t pad0;
    uint8_t pad1;
};
static_assert(sizeof(DisplayEnvironment) == 20);

struct FourSlotPacket {
    PacketHeader head;
    uint64_t slots[4];
};
// The terminal packet every ordering table ends in: four no-op slots.
extern FourSlotPacket GpuEmptyPacket;

// printf-shaped sink of every debug line of the graphics library.
typedef int (*GpuPrintFn)(const char *format, ...);
extern GpuPrintFn GpuPrintHook;

// Body access: packed words or slotted words, and the command byte (byte 19).
uint32_t *PacketWords(void *packet);
uint64_t *PacketSlots(void *packet);
uint8_t PacketCommand(const void *packet);
bool PacketIsSlotted(uint8_t command);

// Primitive initialisers: length and command byte only (polylines: end marker).
void InitFlatTriangle(void *packet);
void InitTexturedTriangle(void *packet);
void InitGouraudTriangle(void *packet);
void InitGouraudTexturedTriangle(void *packet);
void InitFlatQuad(void *packet);
void InitTexturedQuad(void *packet);
void InitGouraudQuad(void *packet);
void InitGouraudTexturedQuad(void *packet);
void InitSprite(void *packet);
void InitSprite8(void *packet);
void InitSprite16(void *packet);
void InitTile(void *packet);
void InitTile1(void *packet);
void InitTile8(void *packet);
void InitTile16(void *packet);
void InitLine(void *packet);
void InitGouraudLine(void *packet);
void InitPolyline3(void *packet);
void InitGouraudPolyline3(void *packet);
void InitPolyline4(void *packet);
void InitGouraudPolyline4(void *packet);
void SetPacketSemiTransparent(void *packet, int flag);
void SetPacketRawTexture(void *packet, int flag);

// Environment and transfer packets (slotted bodies).
void DrawModePacket(void *packet, int dfe, int dtd, int tpage);
void InitDrawModeWindowPacket(void *packet, int dfe, int dtd, int tpage, const RECT *window);
void InitTextureWindowPacket(void *packet, const RECT *window);
void InitDrawAreaPacket(void *packet, const RECT *area);
void InitDrawOffsetPacket(void *packet, const int16_t *offset);
void InitMaskPacket(void *packet, int check, int set);
void InitMovePacket(void *packet, const RECT *source, int x, int y);
void InitLoadPacket(void *packet, const RECT *rect);
void InitEnvironmentPacket(void *packet, const DrawEnvironment *env);
// Writes the environment slots into `slots`; returns their count (6 or 9).
int BuildEnvironmentSlots(uint64_t *slots, const DrawEnvironment *env, bool tile_background);

// Command words.
uint16_t MakeTexturePageWord(int mode, int rate, int x, int y);
uint16_t MakeClutWord(int x, int y);
uint32_t MakeDrawModeWord(int dfe, int dtd, int tpage);
uint32_t MakeTextureWindowWord(const RECT *window);
uint32_t MakeAreaStartWord(int x, int y);
uint32_t MakeAreaEndWord(int x, int y);
uint32_t MakeDrawOffsetWord(int x, int y);

// Linking; nothing allocates.
uint64_t AddPrimitive(void *entry, void *packet);
void AddPrimitives(void *entry, void *first, void *last);
void LinkPrimitive(void *packet, void *other);
void TerminatePrimitive(void *packet);
uint64_t NextPrimitive(const void *packet);
int IsEndPrimitive(const void *packet);
int MergePrimitives(void *first, void *second);

// Ordering tables.
OrderingTableEntry *ClearOTag(OrderingTableEntry *table, int n);
OrderingTableEntry *ClearOTagR(OrderingTableEntry *table, int n);

// Dumps through GpuPrintHook.
void DumpTexturePageWord(uint16_t word);
void DumpClutWord(uint16_t word);
void DumpDrawEnvironment(const DrawEnvironment *env);
void DumpDisplayEnvironment(const DisplayEnvironment *env);
