/*
 * Pins down the exact words that the packet builders and initialisers write, and how packets are
 * linked, cleared, merged and dumped. Most tests fill a buffer with a known byte, call one
 * initialiser, then compare the header length, the written body and the first element past it, so
 * a stray write shows up as a changed fill byte. Bodies come in two forms: packed 32-bit words for
 * primitives and 64-bit slots for environment and transfer packets, and the header length counts
 * in the unit of its form. The link tests build ordering tables, insert packets and follow the
 * chain from a start entry to the end marker. The dump test reads words back into the coordinates
 * the builder tests encode.
 */
#include "gpu_fixture.h"

#include <cstddef>
#include <cstring>
#include <functional>

namespace {

// Room for the longest packet; prefilled so untouched bytes show.
struct Buffer {
    PacketHeader head;
    // Sixteen slots hold the largest load packet tested, 6x4 pixels: three command slots, twelve
    // pixel slots and one closing slot. Seen as 32-bit words they also leave a checkable word
    // after the twelve of a GouraudTexturedQuad.
    uint64_t slots[16];
};

Buffer Filled(uint8_t byte)
{
    Buffer b;
    memset(&b, byte, sizeof b);
    return b;
}

// Reads the body as 32-bit words even though the buffer declares 64-bit slots, so k = 1 is the
// upper half of slots[0] on a little-endian host.
uint32_t Word(Buffer &b, int k)
{
    return PacketWords(&b)[k];
}

// One expected result per initialiser. length counts 32-bit body words, the command word included
// and the header excluded; polyline marks packets whose last counted word is a terminator written
// by the initialiser.
struct PrimitiveCase {
    const char *name;
    void (*init)(void *);
    uint8_t command;
    uint64_t length;
    bool polyline;
};

const PrimitiveCase k_primitives[] = {
    {"FlatTriangle", InitFlatTriangle, 0x20, 4, false},
    {"TexturedTriangle", InitTexturedTriangle, 0x24, 7, false},
    {"GouraudTriangle", InitGouraudTriangle, 0x30, 6, false},
    {"GouraudTexturedTriangle", InitGouraudTexturedTriangle, 0x34, 9, false},
    {"FlatQuad", InitFlatQuad, 0x28, 5, false},
    {"TexturedQuad", InitTexturedQuad, 0x2C, 9, false},
    {"GouraudQuad", InitGouraudQuad, 0x38, 8, false},
    {"GouraudTexturedQuad", InitGouraudTexturedQuad, 0x3C, 12, false},
    {"Sprite", InitSprite, 0x64, 4, false},
    {"Sprite8", InitSprite8, 0x74, 3, false},
    {"Sprite16", InitSprite16, 0x7C, 3, false},
    {"Tile", InitTile, 0x60, 3, false},
    {"Tile1", InitTile1, 0x68, 2, false},
    {"Tile8", InitTile8, 0x70, 2, false},
    {"Tile16", InitTile16, 0x78, 2, false},
    {"Line", InitLine, 0x40, 3, false},
    {"GouraudLine", InitGouraudLine, 0x50, 4, false},
    {"Polyline3", InitPolyline3, 0x48, 5, true},
    {"GouraudPolyline3", InitGouraudPolyline3, 0x58, 7, true},
    {"Polyline4", InitPolyline4, 0x4C, 6, true},
    {"GouraudPolyline4", InitGouraudPolyline4, 0x5C, 9, true},
};

} // namespace

TEST(Packet, PrimitiveInitialisersSetLengthAndCommandOnly)
{
    for (const PrimitiveCase &c : k_primitives) {
        SCOPED_TRACE(c.name);
        Buffer b = Filled(0xAB);
        c.init(&b);
        EXPECT_EQ(b.head.length, c.length);
        EXPECT_EQ(PacketCommand(&b), c.command);
        EXPECT_EQ(Word(b, 0) & 0xFFFFFF, 0xABABABu) << "colour bytes belong to the caller";
        EXPECT_EQ(b.head.next, 0xABABABABABABABABu);
        // Primitive commands must classify as packed, or the queue would copy their 32-bit words
        // as 64-bit slots.
        EXPECT_FALSE(PacketIsSlotted(c.command));
        // Word 0 is checked above. A polyline's last counted word is left out because the
        // initialiser writes it: Polyline3 has length 5, so words 1 to 3 must be untouched and
        // word 4 is the terminator.
        for (uint64_t k = 1; k < c.length - (c.polyline ? 1 : 0); k++) {
            // Gouraud polylines have the top byte of the later colour words cleared while the low
            // three bytes stay with the caller. That is word 4 of command 0x58 and words 4 and 6
            // of 0x5C; word 2 is left alone in both.
            bool spare = (c.command == 0x58 && k == 4) || (c.command == 0x5C && (k == 4 || k == 6));
            EXPECT_EQ(Word(b, k), spare ? 0x00ABABABu : 0xABABABABu) << "word " << k;
        }
        if (c.polyline) {
            EXPECT_EQ(Word(b, c.length - 1), POLYLINE_END);
        }
        EXPECT_EQ(Word(b, c.length), 0xABABABABu) << "nothing past the counted words";
    }
}

// Semi-transparency is bit 1 of the command byte and raw texture is bit 0. The flag is a truth
// value, not a number to merge in: 5 turns 0x2C into 0x2E and -1 turns 0x64 into 0x65. Clearing
// one bit must keep the other, as in 0x2F to 0x2E.
TEST(Packet, CommandBitHelpers)
{
    struct Case {
        void (*set)(void *, int);
        uint8_t before;
        int flag;
        uint8_t after;
    } cases[] = {
        {SetPacketSemiTransparent, 0x2E, 0, 0x2C}, {SetPacketSemiTransparent, 0x2C, 5, 0x2E},
        {SetPacketSemiTransparent, 0x2E, 1, 0x2E}, {SetPacketRawTexture, 0x2C, 1, 0x2D},
        {SetPacketRawTexture, 0x2F, 0, 0x2E},      {SetPacketRawTexture, 0x64, -1, 0x65},
    };
    for (const Case &c : cases) {
        Buffer b = Filled(0);
        // The command sits in the top byte and the colour in the lower three, so a helper that
        // disturbs the colour fails the second check.
        PacketWords(&b)[0] = 0x00112233u | c.before << 24;
        c.set(&b, c.flag);
        EXPECT_EQ(PacketCommand(&b), c.after) << std::hex << int(c.before) << " flag " << c.flag;
        EXPECT_EQ(Word(b, 0) & 0xFFFFFF, 0x112233u);
    }
}

// As a signed byte, 0x80 to 0xFF are negative, so these rows fit the rule "below 0x20 is slotted"
// with 0x02 as the exception. An unsigned comparison would turn 0xA0 and 0xE1 into packed words
// and break load and environment packets.
TEST(Packet, BodyFormFollowsSignedCommandByte)
{
    struct Case {
        uint8_t command;
        bool slotted;
    } cases[] = {{0x00, true},  {0x01, true}, {0x02, false}, {0x1F, true}, {0x20, false},
                 {0x7F, false}, {0x80, true}, {0xA0, true},  {0xE1, true}, {0xFF, true}};
    for (const Case &c : cases) EXPECT_EQ(PacketIsSlotted(c.command), c.slotted) << std::hex << int(c.command);
}

TEST(PacketWords, Builders)
{
    // Window sizes are stored as masks in units of eight pixels: width 8 gives (-8 & 0xFF) >> 3 =
    // 0x1F and height 16 gives 30. The origin 64,128 becomes 8 and 16. Sizes 0 and 256 both give
    // mask 0, which is why w0 and w256 expect the same word.
    RECT w8 = {64, 128, 8, 16};
    RECT w0 = {0, 0, 0, 0};
    RECT w256 = {0, 0, 256, 256};
    // Page words pack x in steps of 64, y bit 256 at bit 4, the two mode fields at bits 5 and 7,
    // and y bit 512 at bit 11. For (2, 0, 640, 256) that is 10 + 0x10 + 0x100 = 0x11A. Modes are
    // cut to two bits, so 6 and 5 act as 2 and 1. Clut words are x / 16 plus y << 6, so 0,480
    // gives 0x7800.
    struct Case {
        const char *what;
        // Area corners clamp to 0..1023 and 0..511 instead of wrapping, and coordinates are taken
        // as signed 16-bit values, so 40000 counts as negative and clamps to 0. Drawing offsets do
        // wrap: -1 keeps its low 11 bits, 0x7FF, in both fields.
        uint32_t got, want;
    } cases[] = {
        {"tpage 15-bit at 640,256", MakeTexturePageWord(2, 0, 640, 256), 0x11A},
        {"tpage high y bit", MakeTexturePageWord(1, 3, 960, 768), 0x8FF},
        {"tpage mode masked", MakeTexturePageWord(6, 5, 0, 0), 0x120},
        {"clut 0,480", MakeClutWord(0, 480), 0x7800},
        {"clut corner", MakeClutWord(1008, 511), 0x7FFF},
        {"draw mode all", MakeDrawModeWord(1, 1, 0xFFFF), 0xE1000FFF},
        {"draw mode flags as booleans", MakeDrawModeWord(5, 0, 0x0A), 0xE100040A},
        {"window none", MakeTextureWindowWord(nullptr), 0},
        {"window 8 wide", MakeTextureWindowWord(&w8), 0xE2000000u | 0x1F | 30 << 5 | 8 << 10 | 16 << 15},
        {"window 0", MakeTextureWindowWord(&w0), 0xE2000000},
        {"window 256", MakeTextureWindowWord(&w256), 0xE2000000},
        {"area start", MakeAreaStartWord(0, 0), 0xE3000000},
        {"area end x 1500", MakeAreaEndWord(1500, 100), 0xE4000000u | 1023 | 100 << 10},
        {"area end y -1", MakeAreaEndWord(10, -1), 0xE400000Au},
        {"area end at the limits", MakeAreaEndWord(1024, 512), 0xE4000000u | 1023 | 511 << 10},
        {"area end last pixel", MakeAreaEndWord(1023, 511), 0xE4000000u | 1023 | 511 << 10},
        {"area bit 15 is negative", MakeAreaStartWord(40000, 0), 0xE3000000},
        {"offset -1,-1", MakeDrawOffsetWord(-1, -1), 0xE53FFFFF},
        {"offset 320,240", MakeDrawOffsetWord(320, 240), 0xE5000000u | 320 | 240 << 11},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(PacketSlots, EnvironmentAndTransferInitialisers)
{
    RECT window = {64, 128, 8, 16};
    // Area ends are inclusive: 0 + 320 - 1 = 319 and 0 + 240 - 1 = 239, which pack to 0xE403BD3F.
    RECT area = {0, 0, 320, 240};
    // Both corners are clamped after the size is added. x runs from -5 to 4 and becomes 0 to 4,
    // while y runs from 600 to 609 and both ends become 511.
    RECT clipped = {-5, 600, 10, 10};
    RECT move = {10, 20, 30, 40};
    int16_t offset[2] = {-1, 240};
    uint32_t tw = MakeTextureWindowWord(&window);
    struct Case {
        const char *what;
        // std::function is needed because several initialisers capture the rectangles above by
        // reference; a plain function pointer could not hold them.
        std::function<void(void *)> init;
        uint64_t length;
        // Two-slot packets with a single command still write the second slot as 0, a no-op, so
        // stale memory is not queued as a command. Mask arguments are truth values: 2 and 3 set
        // bits 1 and 0 and give 0xE6000003.
        std::vector<uint64_t> slots;
    } cases[] = {
        {"draw mode", [](void *p) { DrawModePacket(p, 1, 1, 10); }, 1, {0xE100060A}},
        {"draw mode and window",
         [&](void *p) { InitDrawModeWindowPacket(p, 0, 1, 0x1A, &window); },
         2,
         {0xE100021A, tw}},
        {"mode without window", [](void *p) { InitDrawModeWindowPacket(p, 0, 0, 0, nullptr); }, 2, {0xE1000000, 0}},
        {"texture window", [&](void *p) { InitTextureWindowPacket(p, &window); }, 2, {tw, 0}},
        {"no texture window", [](void *p) { InitTextureWindowPacket(p, nullptr); }, 2, {0, 0}},
        {"draw area", [&](void *p) { InitDrawAreaPacket(p, &area); }, 2, {0xE3000000, 0xE403BD3F}},
        {"draw area clamped",
         [&](void *p) { InitDrawAreaPacket(p, &clipped); },
         2,
         {0xE3000000u | 511 << 10, 0xE4000004u | 511 << 10}},
        {"draw offset", [&](void *p) { InitDrawOffsetPacket(p, offset); }, 2, {0xE5000000u | 0x7FF | 240 << 11, 0}},
        {"mask both", [](void *p) { InitMaskPacket(p, 2, 3); }, 2, {0xE6000003, 0}},
        {"mask check", [](void *p) { InitMaskPacket(p, 1, 0); }, 2, {0xE6000002, 0}},
        {"move",
         [&](void *p) { InitMovePacket(p, &move, 100, 200); },
         5,
         {0x01000000, 0x80000000, 10 | 20 << 16, 100 | 200 << 16, 30 | 40 << 16}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Buffer b = Filled(0xCD);
        c.init(&b);
        EXPECT_EQ(b.head.length, c.length);
        for (size_t k = 0; k < c.slots.size(); k++) EXPECT_EQ(b.slots[k], c.slots[k]) << "slot " << k;
        // slots.size() equals the packet length, so this is the first slot the initialiser must
        // leave alone.
        EXPECT_EQ(b.slots[c.slots.size()], 0xCDCDCDCDCDCDCDCDu);
    }
}

// A zero width or height alone is enough to give length 0, and a packet of that length adds no
// slots when its chain is queued.
TEST(PacketSlots, EmptyMoveCountsNothing)
{
    for (RECT r : {RECT{1, 2, 0, 4}, RECT{1, 2, 3, 0}}) {
        Buffer b = Filled(0);
        InitMovePacket(&b, &r, 5, 6);
        EXPECT_EQ(b.head.length, 0u);
    }
}

// For sizes of zero or more the length is three command slots, one slot per two pixels rounded up,
// and one closing slot. 5x5 would need 3 + 13 + 1 = 17, over the limit of 16, so its length is 0.
// An area of -2 still gives 4, while -3 is refused.
TEST(PacketSlots, LoadPacketOnlyForSmallRectangles)
{
    struct Case {
        RECT rect;
        uint64_t length;
    } cases[] = {{{0, 0, 4, 4}, 12}, {{0, 0, 1, 1}, 5},  {{0, 0, 6, 4}, 16}, {{0, 0, 5, 5}, 0},
                 {{0, 0, 0, 7}, 4},  {{0, 0, -1, 2}, 4}, {{0, 0, -3, 1}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.w << "x" << c.rect.h);
        Buffer b = Filled(0xCD);
        InitLoadPacket(&b, &c.rect);
        EXPECT_EQ(b.head.length, c.length);
        EXPECT_EQ(b.slots[0], 0xA0000000u);
        EXPECT_EQ(b.slots[1], 0u);
        // The sum lets a negative width borrow from the height: -1 by 2 gives 0xFFFFFFFF + 0x20000
        // = 0x0001FFFF after wrapping. Masking the width to 16 bits would give a different word.
        EXPECT_EQ(b.slots[2], static_cast<uint32_t>(c.rect.w) + (static_cast<uint32_t>(c.rect.h) << 16))
            << "w + h<<16 as given";
        if (c.length == 0) {
            EXPECT_EQ(b.slots[3], 0xCDCDCDCDCDCDCDCDu) << "only the first three slots";
        } else {
            EXPECT_EQ(b.slots[c.length - 1], 0x01000000u);
            // Pixel slots belong to the caller, so they must keep the fill byte even though the
            // length counts them.
            for (uint64_t k = 3; k + 1 < c.length; k++) EXPECT_EQ(b.slots[k], 0xCDCDCDCDCDCDCDCDu) << "pixel slot";
        }
    }
}

// With isbg set, three slots for a flat tile follow the six environment commands. The new drawing
// offset already applies to the tile, so its position is the clip origin minus that offset: 16 - 6
// = 10 and 8 - 10 = -2, packed as 0xFFFE000A. The width 1100 is cut to 1023, and the clip end x is
// clamped to 1023 too.
TEST(PacketSlots, EnvironmentPacketDrawsItsBackgroundAsATile)
{
    DrawEnvironment env = {};
    env.clip = {16, 8, 1100, 100};
    env.ofs[0] = 6;
    env.ofs[1] = 10;
    env.tpage = 0x1A;
    env.dtd = 1;
    env.isbg = 1;
    env.r0 = 0x11, env.g0 = 0x22, env.b0 = 0x33;
    Buffer b = Filled(0);
    InitEnvironmentPacket(&b, &env);
    ASSERT_EQ(b.head.length, 9u);
    std::vector<uint64_t> want = {0xE3000000u | 16 | 8 << 10,
                                  0xE4000000u | 1023 | 107 << 10,
                                  0xE5000000u | 6 | 10 << 11,
                                  0xE100021A,
                                  0xE2000000,
                                  0xE6000000,
                                  0x60332211,
                                  0xFFFE000Au,
                                  1023 | 100 << 16};
    EXPECT_EQ(std::vector<uint64_t>(b.slots, b.slots + 9), want);
    // Without a background the tile slots drop out of the count, leaving six commands.
    env.isbg = 0;
    InitEnvironmentPacket(&b, &env);
    EXPECT_EQ(b.head.length, 6u);
}

class Link : public GpuTest {};

namespace {

// Three words match the length InitTile sets, the command word included.
struct Tile {
    PacketHeader head;
    uint32_t words[3];
};

// Collects the visited packets in order, including the last one, whose link is PACKET_END.
// Expected lists therefore finish with GpuEmptyPacket when a cleared table is walked. The size
// check ends the walk after 65 packets, so a cyclic chain fails the comparison instead of hanging.
std::vector<const void *> Walk(const void *start)
{
    std::vector<const void *> seen;
    for (const void *p = start;;) {
        seen.push_back(p);
        uint64_t next = NextPrimitive(p);
        if (next == PACKET_END || seen.size() > 64) return seen;
        p = reinterpret_cast<const void *>(next);
    }
}

} // namespace

// A packet goes in directly after the table entry and takes over the entry's old link, which is
// also the return value. The second insert therefore returns &a, and b is visited before a.
TEST_F(Link, AddPrimitiveVisitsTheLatestFirst)
{
    OrderingTableEntry ot[2];
    ClearOTag(ot, 2);
    Tile a, b;
    InitTile(&a);
    InitTile(&b);
    EXPECT_EQ(AddPrimitive(&ot[0], &a), reinterpret_cast<uintptr_t>(&ot[1]));
    EXPECT_EQ(AddPrimitive(&ot[0], &b), reinterpret_cast<uintptr_t>(&a));
    std::vector<const void *> want = {&ot[0], &b, &a, &ot[1], &GpuEmptyPacket};
    EXPECT_EQ(Walk(ot), want);
    EXPECT_EQ(IsEndPrimitive(&GpuEmptyPacket), 1);
    EXPECT_EQ(IsEndPrimitive(&a), 0);
}

// Inserting a chain needs its first and last packet: the entry links to a, and b receives the
// entry's old link, which replaces the terminator set just before. c is then inserted ahead of the
// whole chain.
TEST_F(Link, AddPrimitivesInsertsAChainAndLinkTerminate)
{
    OrderingTableEntry ot[1];
    ClearOTag(ot, 1);
    Tile a, b, c;
    LinkPrimitive(&a, &b);
    TerminatePrimitive(&b);
    EXPECT_EQ(IsEndPrimitive(&b), 1);
    AddPrimitives(ot, &a, &b);
    AddPrimitive(ot, &c);
    std::vector<const void *> want = {&ot[0], &c, &a, &b, &GpuEmptyPacket};
    EXPECT_EQ(Walk(ot), want);
}

// ClearOTag links entries upwards and returns the last one; ClearOTagR links them downwards and
// returns the table. A reversed table must be walked from its highest entry, since ot[0] links
// straight to GpuEmptyPacket.
TEST_F(Link, ClearOTagChainsForwardAndClearOTagRBackward)
{
    OrderingTableEntry ot[4];
    EXPECT_EQ(ClearOTag(ot, 4), &ot[3]);
    std::vector<const void *> forward = {&ot[0], &ot[1], &ot[2], &ot[3], &GpuEmptyPacket};
    EXPECT_EQ(Walk(ot), forward);
    EXPECT_EQ(ClearOTagR(ot, 4), ot);
    std::vector<const void *> backward = {&ot[3], &ot[2], &ot[1], &ot[0], &GpuEmptyPacket};
    EXPECT_EQ(Walk(&ot[3]), backward);
    for (const OrderingTableEntry &e : ot) EXPECT_EQ(e.length, 0u);
}

// With no entries to clear, both functions return the pointer unchanged. The entries on either
// side of guard[1] catch a write to element n - 1, which is guard[0] when n is 0.
TEST_F(Link, ClearOfNoEntriesWritesNothing)
{
    for (int n : {0, -1, -100}) {
        OrderingTableEntry guard[3];
        memset(guard, 0x5A, sizeof guard);
        EXPECT_EQ(ClearOTag(&guard[1], n), &guard[1]);
        EXPECT_EQ(ClearOTagR(&guard[1], n), &guard[1]);
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(guard);
        for (size_t k = 0; k < sizeof guard; k++) ASSERT_EQ(bytes[k], 0x5A) << "n " << n << " byte " << k;
    }
}

TEST_F(Link, ClearTracesWithTheLowAddressBits)
{
    OrderingTableEntry ot[3];
    SetGraphDebug(2);
    Printed.clear();
    ClearOTag(ot, 3);
    ClearOTagR(ot, 3);
    char want[96];
    // The trace prints 32 bits, so the pointer is cut to its low half before formatting, as 64-bit
    // addresses would not fit in %08x.
    unsigned low = static_cast<unsigned>(reinterpret_cast<uintptr_t>(ot));
    snprintf(want, sizeof want, "ClearOTag(%08x,3)...\nClearOTagR(%08x,3)...\n", low, low);
    EXPECT_EQ(Printed, want);
    // Tracing appears at level 2 and is absent at level 1.
    SetGraphDebug(1);
    Printed.clear();
    ClearOTag(ot, 3);
    EXPECT_EQ(Printed, "");
}

TEST(Merge, JoinsNeighboursAndZeroesTheGap)
{
    // The gap puts the second header at byte 32, on an 8-byte boundary, so its offset is fixed by
    // a named member and not by hidden padding.
    struct Pair {
        PacketHeader first;
        uint32_t firstWords[3];
        uint32_t gap;
        PacketHeader second;
        uint32_t secondWords[2];
    };
    static_assert(offsetof(Pair, second) == 32);
    Pair p;
    memset(&p, 0x77, sizeof p);
    p.first.length = 3;
    p.second.length = 2;
    ASSERT_EQ(MergePrimitives(&p.first, &p.second), 0);
    // The merged length runs from the first body to the end of the second: 32 / 4 = 8 words from
    // header to header, plus 2, makes 10. The gap and the second header now lie inside that body,
    // so they must be zero to be read as no-ops.
    EXPECT_EQ(p.first.length, 32u / 4 + 2);
    EXPECT_EQ(p.gap, 0u);
    EXPECT_EQ(p.second.next, 0u);
    EXPECT_EQ(p.second.length, 0u);
    EXPECT_EQ(p.firstWords[2], 0x77777777u);
    EXPECT_EQ(p.secondWords[0], 0x77777777u);
}

TEST(Merge, RefusesWhatWouldNotFitTheLengthOrOverlaps)
{
    static uint32_t memory[400];
    auto *first = reinterpret_cast<PacketHeader *>(memory);
    first->length = 3;
    // Word 380 plus the two words of the second packet is far beyond 255, so the merge is refused
    // and the first length stays 3.
    auto *far = reinterpret_cast<PacketHeader *>(memory + 380);
    far->length = 2;
    std::string log = CaptureLog([&] { EXPECT_EQ(MergePrimitives(first, far), -1); });
    EXPECT_NE(log.find("exceeds 255"), std::string::npos) << log;
    EXPECT_EQ(first->length, 3u);
    // The first packet takes four header words and three body words, 0 to 6, so a header at word 6
    // overlaps its last word.
    auto *inside = reinterpret_cast<PacketHeader *>(memory + 6);
    log = CaptureLog([&] { EXPECT_EQ(MergePrimitives(first, inside), -1); });
    EXPECT_NE(log.find("does not follow"), std::string::npos) << log;
    EXPECT_EQ(first->length, 3u);
}

TEST_F(Link, DumpsPrintThroughTheHook)
{
    DumpTexturePageWord(0x8FF);
    DumpClutWord(0x7FFF);
    DrawEnvironment env = {};
    env.clip = {-1, 2, 320, 240};
    env.ofs[0] = 5;
    env.ofs[1] = -7;
    env.tw = {8, 16, 32, 64};
    env.tpage = 0x11A;
    env.dtd = 1;
    DumpDrawEnvironment(&env);
    // After the two rectangles come isinter and isrgb24, so the lone 1 must be printed as isinter.
    DisplayEnvironment disp = {{0, 240, 320, 240}, {0, -4, 0, 0}, 1, 0, 0, 0};
    DumpDisplayEnvironment(&disp);
    // The text is matched exactly, padding included: clip, ofs, disp and the screen position use
    // three columns, while tw and the screen size are not padded.
    EXPECT_EQ(Printed, "tpage: (1,3,960,768)\n"
                       "clut: (1008,511)\n"
                       "clip ( -1,  2)-(320,240)\n"
                       "ofs  (  5, -7)\n"
                       "tw   (8,16)-(32,64)\n"
                       "dtd   1\n"
                       "dfe   0\n"
                       "tpage: (2,0,640,256)\n"
                       "disp   (  0,240)-(320,240)\n"
                       "screen (  0, -4)-(0,0)\n"
                       "isinter 1\n"
                       "isrgb24 0\n");
}
