/*
 * Checks the model renderer by building small primitive lists by hand, drawing them with
 * PortModelDraw, and reading back the packets, the ordering table and the arena fills. A list in
 * ordinary memory has its packets projected and linked in place, while one inside ConsoleRamImage
 * also has each drawn packet copied to the arena of the chosen buffer. The fixture sets a fixed
 * camera and empties both arenas before each test, because arenas and console memory are globals
 * that outlive a test. The last tests need no camera and check the byte layout of a separate model
 * record.
 */
#include "port/board_memory.h"
#include "port/model_render.h"
#include "quon/libgte/gte.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Kind 0 (0x24, textured flat triangle) and kind 1 (0x2C, textured flat quad) and
// kind 4 (0x20, flat triangle): their sizes in both layouts.
enum {
    // A record holds two packets, one per buffer, and then its vertices, so the host triangle's
    // vertices begin at 2 * 48 = 96 and the console one's at 2 * 32 = 64. A slot is what one
    // console record takes in an arena: for the textured triangle a 16-byte tag and 28 bytes of
    // words make 44, rounded up to 48.
    TRI_HOST_PACKET = 48,
    TRI_HOST_RECORD = 128,
    TRI_HOST_VERTEX = 96,
    QUAD_HOST_PACKET = 56,
    QUAD_HOST_RECORD = 152,
    QUAD_HOST_VERTEX = 112,
    TRI_CONSOLE_PACKET = 32,
    TRI_CONSOLE_RECORD = 96,
    TRI_CONSOLE_VERTEX = 64,
    TRI_SLOT = 48,
    FLAT_CONSOLE_RECORD = 76,
    FLAT_CONSOLE_VERTEX = 44,
    FLAT_SLOT = 32,
};

// Packs the vertices back to back from `at`, which must have room for them all. Copying bytes
// spares the caller any alignment duty.
static void put_vertices(uint8_t *at, std::initializer_list<ShortVector> v)
{
    for (const ShortVector &p : v) {
        memcpy(at, &p, sizeof p);
        at += sizeof p;
    }
}

// Facing the camera: the second vertex to the right, the third below.
static void front_triangle(uint8_t *at, int16_t z)
{
    put_vertices(at, {{0, 0, z, 0}, {1000, 0, z, 0}, {0, 1000, z, 0}});
}

// The same three points with the last two swapped, which reverses the winding and so turns the
// face away.
static void back_triangle(uint8_t *at, int16_t z)
{
    put_vertices(at, {{0, 0, z, 0}, {0, 1000, z, 0}, {1000, 0, z, 0}});
}

// Host lists end with a header naming no kind, as the game's own models do: the walk
// reads the header after the last group.
enum { END_MARK = 8 };

// Writes the count and then the code, four bytes in all. That is the whole console header but only
// half of the 8-byte host header, whose other half keeps the zeros of the list's initialiser.
static void group(uint8_t *at, uint16_t count, uint16_t code)
{
    memcpy(at, &count, 2);
    memcpy(at + 2, &code, 2);
}

static uint32_t word_at(const uint8_t *p)
{
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

// What the engine makes of one vertex.
static uint32_t projected(int16_t x, int16_t y, int16_t z)
{
    ShortVector v = {x, y, z, 0};
    uint32_t sxy, flag;
    int32_t p;
    PerspectiveTransform(&v, &sxy, &p, &flag);
    return sxy;
}

// The smallest vertex depth whose ordering depth is `otz`.
static int16_t depth_for(int32_t otz)
{
    // Searches upward, so the first hit is the smallest depth. Zero means that no depth gives
    // `otz`; callers must assert on it before using the result.
    for (int z = 1; z < 32767; z++)
        if (AverageDepth3Of(z, z, z) == otz) return static_cast<int16_t>(z);
    return 0;
}

class Model : public testing::Test {
  protected:
    std::vector<OrderingTableEntry> ot = std::vector<OrderingTableEntry>(1050);
    void SetUp() override
    {
        // The matrix is the identity, 4096 standing for 1.0, so vertices are already in camera
        // space. With the centre at (160, 120) and a screen distance of 256, the point (1000, 0,
        // 2000) lands at x = 160 + 1000 * 256 / 2000 = 288, y = 120.
        InitGeometry();
        SetGeometryOffset(160, 120);
        SetScreenDistance(256);
        TransformMatrix m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, 0, {0, 0, 0}};
        SetRotationMatrix(&m);
        SetTranslationVector(&m);
        ClearOTagR(ot.data(), 1050);
        // Clearing the console's own two tables is what empties the arenas, one each. Without it
        // the absolute fill counts in the tests would depend on which tests ran before.
        PortClearOTagHook(reinterpret_cast<OrderingTableEntry *>(ConsoleRamImage + MODEL_OT_BUFFER0), 1050);
        PortClearOTagHook(reinterpret_cast<OrderingTableEntry *>(ConsoleRamImage + MODEL_OT_BUFFER1), 1050);
    }
    // The entry whose chain starts with `packet`, or -1.
    int entry_of(const void *packet)
    {
        // Sees only the packet at the head of a chain. It suits host packets, which are linked at
        // their own address; a console packet is linked through its arena copy and would not be
        // found.
        for (int i = 0; i < 1050; i++)
            if (ot[i].next == reinterpret_cast<uint64_t>(packet)) return i;
        return -1;
    }
};

TEST_F(Model, HostTriangleIsProjectedInPlaceAndLinkedByDepth)
{
    // The 8-byte alignment carries over to the record behind the 8-byte header, whose packet tags
    // hold 64-bit links.
    alignas(8) uint8_t list[8 + TRI_HOST_RECORD + END_MARK] = {};
    group(list, 1, 0x24);
    uint8_t *record = list + 8;
    front_triangle(record + TRI_HOST_VERTEX, 2000);
    PortModelDraw(list, ot.data(), 1);
    uint8_t *packet = record + TRI_HOST_PACKET;
    EXPECT_EQ(word_at(packet + 20), projected(0, 0, 2000));
    EXPECT_EQ(word_at(packet + 28), projected(1000, 0, 2000));
    EXPECT_EQ(word_at(packet + 36), projected(0, 1000, 2000));
    EXPECT_EQ(word_at(record + 20), 0u) << "buffer 0's packet is left alone";
    int entry = entry_of(packet);
    EXPECT_EQ(entry, AverageDepth3Of(2000, 2000, 2000) >> 1);
    // The cleared table chains each entry to the one below it, so a packet that is alone in its
    // entry must lead on to `entry - 1`.
    EXPECT_EQ(reinterpret_cast<PacketHeader *>(packet)->next, reinterpret_cast<uint64_t>(&ot[entry - 1]));
}

TEST_F(Model, BackFacingOrFailedProjectionsAreNeitherWrittenNorLinked)
{
    alignas(8) uint8_t list[8 + 2 * TRI_HOST_RECORD + END_MARK] = {};
    group(list, 2, 0x24);
    back_triangle(list + 8 + TRI_HOST_VERTEX, 2000);
    // Correct winding but behind the eye, so only the failed projection can reject this one.
    front_triangle(list + 8 + TRI_HOST_RECORD + TRI_HOST_VERTEX, -50);
    PortModelDraw(list, ot.data(), 0);
    // The three screen positions of a host packet. The list began as zeros, so zero here means
    // never written.
    for (int k : {20, 28, 36}) {
        EXPECT_EQ(word_at(list + 8 + k), 0u);
        EXPECT_EQ(word_at(list + 8 + TRI_HOST_RECORD + k), 0u);
    }
    EXPECT_EQ(entry_of(list + 8), -1);
    EXPECT_EQ(entry_of(list + 8 + TRI_HOST_RECORD), -1);
}

TEST_F(Model, DepthLimitOfTheOrderingTable)
{
    // The table index is half the ordering depth: 2015 gives 1007, the last one linked, and 2016
    // would give 1008. The limit is thus below the 1050 entries of the table.
    int16_t last = depth_for(2015), past = depth_for(2016);
    ASSERT_GT(last, 0);
    ASSERT_GT(past, 0);
    alignas(8) uint8_t list[8 + 2 * TRI_HOST_RECORD + END_MARK] = {};
    group(list, 2, 0x24);
    front_triangle(list + 8 + TRI_HOST_VERTEX, last);
    front_triangle(list + 8 + TRI_HOST_RECORD + TRI_HOST_VERTEX, past);
    PortModelDraw(list, ot.data(), 0);
    EXPECT_EQ(entry_of(list + 8), 1007);
    EXPECT_EQ(entry_of(list + 8 + TRI_HOST_RECORD), -1);
    EXPECT_NE(word_at(list + 8 + TRI_HOST_RECORD + 20), 0u) << "written, though not linked";
}

TEST_F(Model, GroupsAreTakenInKindOrderOnly)
{
    alignas(8) uint8_t list[8 + QUAD_HOST_RECORD + 8 + TRI_HOST_RECORD + END_MARK] = {};
    group(list, 1, 0x2C);
    uint8_t *quad = list + 8;
    put_vertices(quad + QUAD_HOST_VERTEX,
                 {{0, 0, 3000, 0}, {1000, 0, 3000, 0}, {0, 1000, 3000, 0}, {1000, 1000, 3000, 0}});
    uint8_t *tri_group = quad + QUAD_HOST_RECORD;
    // Kind 0 placed after kind 1. The walk has passed triangles by then, so this group is not
    // drawn although it is valid in itself.
    group(tri_group, 1, 0x24);
    front_triangle(tri_group + 8 + TRI_HOST_VERTEX, 2000);
    PortModelDraw(list, ot.data(), 0);
    EXPECT_EQ(word_at(quad + 44), projected(1000, 1000, 3000)) << "the fourth corner";
    EXPECT_EQ(entry_of(quad), AverageDepth4Of(3000, 3000, 3000, 3000) >> 1);
    EXPECT_EQ(entry_of(tri_group + 8), -1) << "triangles come before quads";
}

TEST_F(Model, ConsoleRecordsAreCopiedIntoTheirBuffersArena)
{
    uint8_t *list = ConsoleRamImage + 0x300000;
    memset(list, 0, 4 + TRI_CONSOLE_RECORD);
    group(list, 1, 0x24);
    uint8_t *record = list + 4;
    // Gives every byte of the second packet its own value, so the checks below can tell where each
    // copied byte came from.
    for (int i = 0; i < TRI_CONSOLE_PACKET; i++) record[TRI_CONSOLE_PACKET + i] = static_cast<uint8_t>(0xA0 + i);
    front_triangle(record + TRI_CONSOLE_VERTEX, 2000);
    PortModelDraw(list, ot.data(), 0);
    EXPECT_EQ(PortModelArenaFill(0), uint64_t(TRI_SLOT));
    PortModelDraw(list, ot.data(), 1);
    EXPECT_EQ(PortModelArenaFill(0), uint64_t(TRI_SLOT));
    EXPECT_EQ(PortModelArenaFill(1), uint64_t(TRI_SLOT));

    uint8_t *console = record + TRI_CONSOLE_PACKET;
    EXPECT_EQ(word_at(console + 16), projected(1000, 0, 2000)) << "the console packet is changed in place";
    int entry = AverageDepth3Of(2000, 2000, 2000) >> 1;
    // Both draws linked into the same entry, and the later one is at the head, so this is buffer
    // 1's slot.
    const PacketHeader *slot = reinterpret_cast<const PacketHeader *>(ot[entry].next);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(slot);
    // Seven is not among the pattern bytes, so the length is not taken from the console packet's
    // own tag.
    EXPECT_EQ(slot->length, 7u);
    // The console tag is 4 bytes and the host tag 16, so console byte n lands at n + 12: byte 4
    // (0xA4) at 16, the second corner from 16 at 28, and the last byte, 31, at 43.
    EXPECT_EQ(bytes[16], 0xA4) << "the words after the tag";
    EXPECT_EQ(word_at(bytes + 28), projected(1000, 0, 2000));
    EXPECT_EQ(bytes[16 + 27], 0xA0 + 31);

    PortClearOTagHook(reinterpret_cast<OrderingTableEntry *>(ConsoleRamImage + MODEL_OT_BUFFER1), 1050);
    EXPECT_EQ(PortModelArenaFill(1), 0u);
    EXPECT_EQ(PortModelArenaFill(0), uint64_t(TRI_SLOT));
    PortClearOTagHook(ot.data(), 1050);
    EXPECT_EQ(PortModelArenaFill(0), uint64_t(TRI_SLOT)) << "another table leaves the arenas alone";
}

TEST_F(Model, ListAtTheEndOfTheRamStopsAtItsEdge)
{
    const uint32_t records = 2;
    uint8_t *list = ConsoleRamImage + CONSOLE_RAM_SIZE - 4 - records * TRI_CONSOLE_RECORD;
    memset(list, 0, 4 + records * TRI_CONSOLE_RECORD);
    // The count claims 65535 records where only two fit before the end of the memory; the fill
    // shows that just those two were drawn.
    group(list, 0xFFFF, 0x24);
    for (uint32_t i = 0; i < records; i++) front_triangle(list + 4 + i * TRI_CONSOLE_RECORD + TRI_CONSOLE_VERTEX, 2000);
    PortModelDraw(list, ot.data(), 0);
    EXPECT_EQ(PortModelArenaFill(0), uint64_t(records * TRI_SLOT));
    // Two bytes from the end even the 4-byte header does not fit, so nothing is drawn and the fill
    // stays.
    PortModelDraw(ConsoleRamImage + CONSOLE_RAM_SIZE - 2, ot.data(), 0);
    EXPECT_EQ(PortModelArenaFill(0), uint64_t(records * TRI_SLOT));
}

TEST_F(Model, FullArenaDropsFurtherRecordsWithOneMessage)
{
    const uint32_t fit = MODEL_ARENA_SIZE / FLAT_SLOT;
    ASSERT_EQ(fit, 32768u);
    uint8_t *list = ConsoleRamImage + 0x100000;
    memset(list, 0, 4 + (fit + 1) * FLAT_CONSOLE_RECORD);
    // Leaves exactly one free slot. The next draw of two records fills it and drops the second;
    // the draw after that drops both, yet the message appears once.
    group(list, static_cast<uint16_t>(fit - 1), 0x20);
    for (uint32_t i = 0; i < fit + 1; i++)
        front_triangle(list + 4 + i * FLAT_CONSOLE_RECORD + FLAT_CONSOLE_VERTEX, 2000);
    PortModelDraw(list, ot.data(), 1);
    group(list, 2, 0x20);
    testing::internal::CaptureStderr();
    PortModelDraw(list, ot.data(), 1);
    PortModelDraw(list, ot.data(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[model] primitive arena full\n");
    EXPECT_EQ(PortModelArenaFill(1), MODEL_ARENA_SIZE);
}

TEST_F(Model, LinkPrimitiveOnAnEmptyEntry)
{
    OrderingTableEntry entry = {0xFFFFFF, 0};
    PacketHeader packet = {0x1234, 3};
    // The old head is returned and also becomes the packet's link, here the end mark 0xFFFFFF,
    // while the packet's length is kept.
    EXPECT_EQ(PortLinkPrimitive(&entry, &packet), 0xFFFFFFu);
    EXPECT_EQ(entry.next, reinterpret_cast<uint64_t>(&packet));
    EXPECT_EQ(packet.next, 0xFFFFFFu);
    EXPECT_EQ(packet.length, 3u);
}

TEST_F(Model, StateBlockKeepsTheUsedBytesAndRefusesImpossibleCounts)
{
    uint8_t *list = ConsoleRamImage + 0x300000;
    memset(list, 0, 4 + TRI_CONSOLE_RECORD);
    group(list, 1, 0x24);
    front_triangle(list + 4 + TRI_CONSOLE_VERTEX, 2000);
    PortModelDraw(list, ot.data(), 1);
    int entry = AverageDepth3Of(2000, 2000, 2000) >> 1;
    std::vector<uint8_t> slot(TRI_SLOT);
    memcpy(slot.data(), reinterpret_cast<void *>(ot[entry].next), TRI_SLOT);

    // Room for the worst case: 16 bytes ahead of two full arenas of 0x100000 each. Saving reports
    // only what is in use, here 16 + 48 = 64.
    EXPECT_EQ(PortModelStateSize(), 0x200010);
    std::vector<uint8_t> block(PortModelStateSize());
    EXPECT_EQ(PortModelStateSave(block.data()), 16 + TRI_SLOT);
    // Empties the fill and wipes the slot, so that both can only come back from the block. The
    // table still points at the slot, which works because loading restores the bytes at the same
    // address.
    PortClearOTagHook(reinterpret_cast<OrderingTableEntry *>(ConsoleRamImage + MODEL_OT_BUFFER1), 1050);
    memset(reinterpret_cast<void *>(ot[entry].next), 0, TRI_SLOT);
    ASSERT_EQ(PortModelStateLoad(block.data()), 0);
    EXPECT_EQ(PortModelArenaFill(1), uint64_t(TRI_SLOT));
    EXPECT_EQ(memcmp(reinterpret_cast<void *>(ot[entry].next), slot.data(), TRI_SLOT), 0);

    // Past the arena, and a fill that would put the next packet off its 16-byte alignment.
    for (uint64_t bad : {uint64_t(MODEL_ARENA_SIZE + 16), uint64_t(0x2e)}) {
        // The first eight bytes of the block are arena 0's fill. 0x100010 is aligned but too
        // large, and 0x2e is small but no multiple of 16, so each value trips a different check.
        // Both fills must stay as they were.
        memcpy(block.data(), &bad, 8);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortModelStateLoad(block.data()), -1) << bad;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[model]"), std::string::npos);
        EXPECT_EQ(PortModelArenaFill(0), 0u);
        EXPECT_EQ(PortModelArenaFill(1), uint64_t(TRI_SLOT));
    }
}

TEST(ModelRecord, InitClearsTheRecordAndMarksItsTwoRuns)
{
    // One byte longer than the record, as a guard against writing past its end.
    uint8_t record[MODEL_RECORD_SIZE + 1];
    memset(record, 0xAA, sizeof record);
    EXPECT_EQ(PortModelRecordInit(record), 0);
    for (int i = 0; i < MODEL_RECORD_SIZE; i++) {
        bool marked = (i >= 26 && i < 42) || (i >= 44 && i < 52);
        EXPECT_EQ(record[i], marked ? 0xFF : 0) << i;
    }
    EXPECT_EQ(record[MODEL_RECORD_SIZE], 0xAA) << "nothing past the record";
}

TEST(ModelRecord, SetStoresItsValueAndClearsTheFirstWord)
{
    uint8_t record[MODEL_RECORD_SIZE];
    // Values that differ from byte to byte show both a wrong clear and a stray write. The 16-bit
    // value goes to bytes 24 and 25, low byte first.
    for (int i = 0; i < MODEL_RECORD_SIZE; i++) record[i] = uint8_t(i + 1);
    EXPECT_EQ(PortModelRecordSet(record, 0x1234), 0);
    for (int i = 0; i < MODEL_RECORD_SIZE; i++) {
        int want = i < 2 ? 0 : i == 24 ? 0x34 : i == 25 ? 0x12 : i + 1;
        EXPECT_EQ(record[i], want) << i;
    }
}

// The result is byte 7 with its lowest bit flipped, but only if the word at 8 has both 0x8000000
// and 0x1000000 set; otherwise it is 0. So 0x10 gives 0x11 and 0x01 gives 0, the latter looking
// just like a failed test. The last case sets every bit except those two.
TEST(ModelRecord, TestNeedsBothBitsOfTheWordAtEight)
{
    struct Case {
        uint32_t word;
        uint8_t byte7;
        int result;
    } cases[] = {
        {0x9000000, 0x00, 1},
        {0x9000000, 0x01, 0},
        {0x9000000, 0xFE, 0xFF},
        {0xFFFFFFFF, 0x10, 0x11},
        {0x8000000, 0x10, 0},
        {0x1000000, 0x10, 0},
        {0, 0x10, 0},
        {0xF6FFFFFF, 0x10, 0},
    };
    for (const Case &c : cases) {
        uint8_t record[MODEL_RECORD_SIZE] = {};
        memcpy(record + 8, &c.word, 4);
        record[7] = c.byte7;
        EXPECT_EQ(PortModelRecordTest(record), c.result) << std::hex << c.word << " " << int(c.byte7);
    }
}
