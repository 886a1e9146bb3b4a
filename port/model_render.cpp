/*
 * Projects the faces of a model list, writes their screen positions into ready-made packets and
 * links these into an ordering table by depth. Lists in console RAM or board memory have compact
 * packets, which are copied into the buffer's arena behind a wider header; packets of other lists
 * are linked where they lie. The table then points into the arena, so PortClearOTagHook empties an
 * arena only when its own table is cleared, which has to come before the next frame's drawing. The
 * state functions save and restore the used part of both arenas.
 */
#include "port/model_render.h"

#include "port/board_memory.h"
#include "quon/libgte/gte.h"

#include <cstdio>
#include <cstring>

// Sizes and offsets are in bytes. The screenWords are the corners' places in a console packet, and
// the fourth is unused for three-cornered kinds because loops stop at `corners`.
struct ModelKind {
    uint16_t code;
    uint8_t consolePacket;
    uint8_t consoleRecord;
    uint8_t consoleVertex;
    uint8_t corners;
    uint8_t screenWords[4];
    uint8_t hostPacket;
};

static const ModelKind k_kinds[8] = {
    {0x24, 32, 96, 64, 3, {8, 16, 24, 0}, 48},  {0x2C, 40, 120, 80, 4, {8, 16, 24, 32}, 56},
    {0x34, 40, 128, 80, 3, {8, 20, 32, 0}, 56}, {0x3C, 52, 168, 104, 4, {8, 20, 32, 44}, 64},
    {0x20, 20, 76, 44, 3, {8, 12, 16, 0}, 32},  {0x28, 24, 92, 52, 4, {8, 12, 16, 20}, 40},
    {0x30, 28, 108, 60, 3, {8, 16, 24, 0}, 40}, {0x38, 36, 140, 76, 4, {8, 16, 24, 32}, 48},
};

// The alignment and the 16-byte slot units together keep every packet header in the arena aligned.
alignas(16) static uint8_t g_arena[2][MODEL_ARENA_SIZE];
static uint64_t g_fill[2];
static uint8_t g_full_message_written;

// The span of the emulated region that holds p, or null for the game's own data.
static const uint8_t *console_region_end(const uint8_t *p)
{
    if (p >= ConsoleRamImage && p < ConsoleRamImage + CONSOLE_RAM_SIZE) return ConsoleRamImage + CONSOLE_RAM_SIZE;
    if (p >= BoardMemoryMap && p < BoardMemoryMap + BOARD_SIZE) return BoardMemoryMap + BOARD_SIZE;
    return nullptr;
}

// A console record with its two packets swapped for host ones, rounded up to 8 bytes: code 0x20
// gives 2 x 32 + 76 - 2 x 20 = 100, so 104.
static uint64_t host_record_size(const ModelKind &k)
{
    return (2u * k.hostPacket + k.consoleRecord - 2u * k.consolePacket + 7u) & ~7ull;
}

static const int k_slot_unit = 16;

// The 16-byte header replaces a 4-byte tag, hence 12 more bytes, rounded up to a whole unit: a
// 40-byte packet needs 52 and takes 64.
static uint64_t slot_size(const ModelKind &k)
{
    return (k.consolePacket + 12u + k_slot_unit - 1u) & ~static_cast<uint64_t>(k_slot_unit - 1);
}

struct Projected {
    uint32_t xy[4];
    int32_t z;
};

// False for a face that points away, is degenerate or failed to project.
static bool project(const ModelKind &k, const uint8_t *vertices, Projected *out)
{
    ShortVector v[4];
    memcpy(v, vertices, sizeof(ShortVector) * k.corners);
    LoadVertices(&v[0], &v[1], &v[2]);
    PerspectiveTransformTripleCore();
    // Read before ScreenWinding, since each geometry command rewrites the flags.
    uint32_t flags = ReadGeometryFlags();
    ScreenWinding();
    int32_t winding;
    ReadMac0(&winding);
    if (winding <= 0 || (flags & 0x60000u)) return false;
    // The first three positions must be read before the fourth vertex is transformed, which pushes
    // the oldest one out of the engine's queue. A quad's facing is therefore judged by its first
    // three corners.
    ReadScreenXYTriple(&out->xy[0], &out->xy[1], &out->xy[2]);
    if (k.corners == 3) {
        AverageDepth3();
    } else {
        LoadVertex0(&v[3]);
        PerspectiveTransformCore();
        ReadScreenXY2(&out->xy[3]);
        AverageDepth4();
    }
    ReadOrderingDepth(&out->z);
    return true;
}

// `shift` is 0 for a packet with the console's 4-byte tag and 12 for one with the host header.
static void write_screen_words(const ModelKind &k, uint8_t *packet, int shift, const Projected &p)
{
    for (int i = 0; i < k.corners; i++) memcpy(packet + k.screenWords[i] + shift, &p.xy[i], 4);
}

// Two depth steps share an entry: z 2015 lands in entry 1007, the last one linked, while 2016
// gives null and the face is not drawn.
static OrderingTableEntry *depth_entry(OrderingTableEntry *ot, int32_t z)
{
    if (z < 0 || (z >> 1) >= MODEL_OT_LINKED) return nullptr;
    return ot + (z >> 1);
}

static void copy_to_arena(const ModelKind &k, const uint8_t *packet, OrderingTableEntry *entry, int buffer,
                          const Projected &p)
{
    uint64_t size = slot_size(k);
    // A packet that does not fit is dropped and the fill stays, so a smaller one may still fit
    // later. The message is written once per run.
    if (g_fill[buffer] + size > MODEL_ARENA_SIZE) {
        if (!g_full_message_written) fputs("[model] primitive arena full\n", stderr);
        g_full_message_written = 1;
        return;
    }
    uint8_t *slot = g_arena[buffer] + g_fill[buffer];
    g_fill[buffer] += size;
    memcpy(slot + sizeof(PacketHeader), packet + 4, k.consolePacket - 4u);
    write_screen_words(k, slot, 12, p);
    PacketHeader *head = reinterpret_cast<PacketHeader *>(slot);
    // The length counts 32-bit words after the tag: a 32-byte console packet gives 7.
    head->length = (k.consolePacket - 4u) / 4u;
    PortLinkPrimitive(entry, slot);
}

static void draw_console_record(const ModelKind &k, uint8_t *record, OrderingTableEntry *ot, int buffer)
{
    Projected p;
    if (!project(k, record + k.consoleVertex, &p)) return;
    // A record holds one packet for each display buffer, so writing this frame's positions leaves
    // the other buffer's packet untouched.
    uint8_t *packet = record + (buffer ? k.consolePacket : 0);
    write_screen_words(k, packet, 0, p);
    OrderingTableEntry *entry = depth_entry(ot, p.z);
    if (entry) copy_to_arena(k, packet, entry, buffer, p);
}

static void draw_host_record(const ModelKind &k, uint8_t *record, OrderingTableEntry *ot, int buffer)
{
    Projected p;
    uint64_t vertex = 2u * k.hostPacket + k.consoleVertex - 2u * k.consolePacket;
    if (!project(k, record + vertex, &p)) return;
    uint8_t *packet = record + (buffer ? k.hostPacket : 0);
    write_screen_words(k, packet, 12, p);
    OrderingTableEntry *entry = depth_entry(ot, p.z);
    // The packet is linked inside the list itself, so the list must stay in memory until the table
    // has been drawn.
    if (entry) PortLinkPrimitive(entry, packet);
}

// A console-format list is walked only while its records stay inside the region
// that holds it, so a count from outside data cannot run past the buffer.
void PortModelDraw(const void *list, OrderingTableEntry *ot, int buffer)
{
    buffer &= 1;
    uint8_t *p = static_cast<uint8_t *>(const_cast<void *>(list));
    const uint8_t *end = console_region_end(p);
    uint64_t header = end ? 4 : 8;
    for (const ModelKind &k : k_kinds) {
        if (end && static_cast<uint64_t>(end - p) < header) return;
        uint16_t count, code;
        memcpy(&count, p, 2);
        memcpy(&code, p + 2, 2);
        // The header is not consumed on a mismatch, so the next kind tests the same bytes. A list
        // may leave kinds out but must keep the order of k_kinds: one that starts with 0x2C fails
        // the first test and matches the second.
        if (code != k.code) continue;
        p += header;
        uint64_t record = end ? k.consoleRecord : host_record_size(k);
        for (uint32_t i = 0; i < count; i++, p += record) {
            if (end && static_cast<uint64_t>(end - p) < record) return;
            if (end)
                draw_console_record(k, p, ot, buffer);
            else
                draw_host_record(k, p, ot, buffer);
        }
    }
}

OrderingTableEntry *PortClearOTagHook(OrderingTableEntry *ot, int n)
{
    uint8_t *t = reinterpret_cast<uint8_t *>(ot);
    // Tables are told apart by address alone; clearing one elsewhere leaves both fills as they
    // are.
    if (t == ConsoleRamImage + MODEL_OT_BUFFER0) g_fill[0] = 0;
    if (t == ConsoleRamImage + MODEL_OT_BUFFER1) g_fill[1] = 0;
    return ClearOTagR(ot, n);
}

// Pushes the packet at the front of the entry's chain, so of two packets on one entry the later
// one is drawn first.
uint64_t PortLinkPrimitive(OrderingTableEntry *entry, void *packet)
{
    PacketHeader *head = static_cast<PacketHeader *>(packet);
    uint64_t previous = entry->next;
    head->next = previous;
    entry->next = reinterpret_cast<uint64_t>(packet);
    return previous;
}

uint64_t PortModelArenaFill(int buffer)
{
    return g_fill[buffer & 1];
}

int PortModelStateSize(void)
{
    return MODEL_STATE_SIZE;
}

// Writes the two fills, then only the used bytes of each arena. The result is the length written,
// which varies, so the block must have room for MODEL_STATE_SIZE bytes.
int PortModelStateSave(void *block)
{
    uint8_t *b = static_cast<uint8_t *>(block);
    memcpy(b, &g_fill[0], 8);
    memcpy(b + 8, &g_fill[1], 8);
    memcpy(b + 16, g_arena[0], g_fill[0]);
    memcpy(b + 16 + g_fill[0], g_arena[1], g_fill[1]);
    return static_cast<int>(16 + g_fill[0] + g_fill[1]);
}

// The arenas' fills the block names, or -1 with a message when a load must refuse it.
static int read_fills(const void *block, uint64_t fill[2])
{
    const uint8_t *b = static_cast<const uint8_t *>(block);
    memcpy(&fill[0], b, 8);
    memcpy(&fill[1], b + 8, 8);
    if (fill[0] > MODEL_ARENA_SIZE || fill[1] > MODEL_ARENA_SIZE) {
        fprintf(stderr, "[model] state block names %llu and %llu arena bytes; the arenas hold %llu\n",
                (unsigned long long)fill[0], (unsigned long long)fill[1], (unsigned long long)MODEL_ARENA_SIZE);
        return -1;
    }
    // Every slot is a whole number of 16-byte units: another fill would misalign the next packet.
    if ((fill[0] | fill[1]) % k_slot_unit) {
        fprintf(stderr, "[model] state block names %llu and %llu arena bytes; slots come in %d-byte units\n",
                (unsigned long long)fill[0], (unsigned long long)fill[1], k_slot_unit);
        return -1;
    }
    return 0;
}

int PortModelStateCheck(const void *block)
{
    uint64_t fill[2];
    return read_fills(block, fill);
}

int PortModelStateLoad(const void *block)
{
    const uint8_t *b = static_cast<const uint8_t *>(block);
    uint64_t fill[2];
    if (read_fills(block, fill) != 0) return -1;
    g_fill[0] = fill[0];
    g_fill[1] = fill[1];
    memcpy(g_arena[0], b + 16, fill[0]);
    // The second arena's bytes follow the first's used ones directly: with a first fill of 48 they
    // start at byte 64.
    memcpy(g_arena[1], b + 16 + fill[0], fill[1]);
    return 0;
}
