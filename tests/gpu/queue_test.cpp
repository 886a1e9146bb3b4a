/*
 * Tests the queue between packet chains and the renderer. DrawOTag and GPU_Enqueue follow a chain
 * and copy the bodies into 64-bit slots of GpuQueue; a flush later decodes those slots into
 * renderer calls, which the fake records. The count field tells how many slots wait, and used
 * stays set until a full flush even when nothing was copied. Capacity tests first bring the queue
 * close to its 16384 slots with one long no-op packet, then enqueue the packet under test.
 */
#include "gpu_fixture.h"

#include <cstring>
#include <memory>

class Queue : public GpuTest {};

namespace {

struct Quad {
    PacketHeader head;
    uint32_t words[5];
};

struct Slotted {
    PacketHeader head;
    uint64_t slots[8];
};

// A slotted packet of `n` no-op slots, allocated to its exact size.
std::unique_ptr<uint64_t[]> NopPacket(uint64_t n)
{
    // The trailing parentheses zero the array, which makes the body slots no-ops. The first two
    // elements serve as the header, next and length.
    std::unique_ptr<uint64_t[]> p(new uint64_t[2 + n]());
    p[0] = PACKET_END;
    p[1] = n;
    return p;
}

} // namespace

// The table entries have length 0 and add nothing; the four zero slots come from GpuEmptyPacket at
// the end of the chain. The walk starts at ot[7] because the table is linked downwards.
TEST_F(Queue, EmptyReverseTableQueuesTheFourNoOps)
{
    OrderingTableEntry ot[8];
    ClearOTagR(ot, 8);
    DrawOTag(&ot[7]);
    EXPECT_EQ(QueuedSlots(), std::vector<uint64_t>(4, 0));
    EXPECT_EQ(GpuQueue.used, 1);
    DrawSync(0);
    EXPECT_TRUE(DrawingCalls().empty());
    EXPECT_EQ(GpuQueue.count, 0);
    EXPECT_EQ(GpuQueue.used, 0);
}

TEST_F(Queue, PackedWordsAreWidenedAndSlotsCopied)
{
    Quad quad = {};
    InitFlatQuad(&quad);
    // The top bit is set so that sign extension would show as ones in the upper half of the slot.
    for (int k = 1; k < 5; k++) quad.words[k] = 0x80000000u + k;
    quad.words[0] |= 0x00FF8040u;
    Slotted mode = {};
    DrawModePacket(&mode, 0, 0, 0x1A);
    // Marks the upper half, which has to survive the copy even though the draw mode decoded later
    // uses the lower half alone.
    mode.slots[0] |= 0xDEAD00000000ull;
    OrderingTableEntry ot[1];
    ClearOTag(ot, 1);
    AddPrimitive(ot, &mode);
    // Added last, so drawn first: five quad slots, one mode slot and the four no-ops make ten.
    AddPrimitive(ot, &quad);
    DrawOTag(ot);
    std::vector<uint64_t> want = {0x28FF8040u,       0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u,
                                  0xDEADE100001Aull, 0,           0,           0,           0};
    EXPECT_EQ(QueuedSlots(), want) << "slotted words keep their high half, packed ones are zero-extended";
    DrawSync(0);
    std::vector<std::string> calls = {"prim 28 n=5", "drawMode E100001A"};
    EXPECT_EQ(DrawingCalls(), calls);
}

// 16380 + 9 passes 16384, so the waiting slots are drawn first and the quad starts at slot 0. No
// exequeSync is expected, as making room does not wait for the renderer to finish.
TEST_F(Queue, FullQueueIsDrawnBeforeTheNextPacket)
{
    auto filler = NopPacket(16380);
    GPU_Enqueue(filler.get());
    ASSERT_EQ(GpuQueue.count, 16380);
    struct Nine {
        PacketHeader head;
        uint32_t words[9];
    } big = {};
    InitTexturedQuad(&big);
    TerminatePrimitive(&big);
    for (int k = 1; k < 9; k++) big.words[k] = k;
    Fake.recordStaging = true;
    std::string log = CaptureLog([&] { GPU_Enqueue(&big); });
    EXPECT_NE(log.find("[I]"), std::string::npos);
    EXPECT_NE(log.find("[GPU_Enqueue] GPU queue full, flushing"), std::string::npos) << log;
    EXPECT_EQ(log.find("[E]"), std::string::npos) << log;
    std::vector<std::string> flushed = {"resetStaging", "flushBuffer"};
    EXPECT_EQ(Fake.calls, flushed) << "the 16380 no-ops are decoded and drawn, nothing finished";
    ASSERT_EQ(GpuQueue.count, 9);
    EXPECT_EQ(GpuQueue.slots[0], 0x2C000000u);
    for (int k = 1; k < 9; k++) EXPECT_EQ(GpuQueue.slots[k], uint64_t(k));
}

// Lengths above 256 are reported but still queued as long as they fit. Every row overflows the
// 16300 filler slots, 16300 + 256 being 16556 already, and 16384 fills the emptied queue exactly.
TEST_F(Queue, LongPacketsAreReportedAndQueuedAfterAFlush)
{
    struct Case {
        uint64_t length;
        bool reported;
    } cases[] = {{256, false}, {257, true}, {16384, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        Quon_GpuFlush();
        auto filler = NopPacket(16300);
        GPU_Enqueue(filler.get());
        auto packet = NopPacket(c.length);
        std::string log = CaptureLog([&] { GPU_Enqueue(packet.get()); });
        char line[64];
        snprintf(line, sizeof line, "packet 0x%X long, likely corrupted", static_cast<unsigned>(c.length));
        EXPECT_EQ(log.find(line) != std::string::npos, c.reported) << log;
        EXPECT_NE(log.find("GPU queue full, flushing"), std::string::npos);
        EXPECT_EQ(GpuQueue.count, static_cast<int>(c.length));
    }
}

TEST_F(Queue, PacketLargerThanTheQueueIsLeftOutAndTheChainGoesOn)
{
    // 16385 is one slot too many. 1 << 40 becomes 0 if cut to 32 bits, and ~0 wraps when a count
    // is added, so the size check has to use the full 64-bit length before any sum.
    for (uint64_t length : {uint64_t(16385), uint64_t(1) << 40, ~uint64_t(0)}) {
        SCOPED_TRACE(length);
        Quon_GpuFlush();
        // Only the header exists: reading any body would be caught by the sanitizer.
        std::unique_ptr<PacketHeader> huge(new PacketHeader{0, length});
        Slotted after = {};
        DrawModePacket(&after, 0, 0, 5);
        TerminatePrimitive(&after);
        // The oversized packet's link is still followed, so the draw mode behind it must arrive.
        LinkPrimitive(huge.get(), &after);
        std::string log = CaptureLog([&] { GPU_Enqueue(huge.get()); });
        EXPECT_NE(log.find("[E]"), std::string::npos) << log;
        EXPECT_NE(log.find("long, likely corrupted"), std::string::npos) << log;
        EXPECT_EQ(log.find("flushing"), std::string::npos) << "nothing to make room for";
        EXPECT_EQ(QueuedWords(), std::vector<uint32_t>{0xE1000005u});
    }
}

TEST_F(Queue, EmptyTableEntryAtTheEndOfMemoryIsNotReadPast)
{
    // A bare entry is 16 bytes; its command byte would lie past it.
    std::unique_ptr<PacketHeader> entry(new PacketHeader{PACKET_END, 0});
    // The length has to be tested before the command byte is read. The queue still counts as used
    // although no slot was added.
    GPU_Enqueue(entry.get());
    EXPECT_EQ(GpuQueue.count, 0);
    EXPECT_EQ(GpuQueue.used, 1);
}

TEST_F(Queue, StatusKeepsTheLastDrawModeBits)
{
    Quon_GpuStatusSet(0xABC00000u);
    Slotted mode = {{PACKET_END, 1}, {0xE100061Au}};
    GPU_Enqueue(&mode);
    EXPECT_EQ(Quon_GpuStatusGet(), 0xABC0061Au);
    EXPECT_EQ(GpuQueue.count, 0) << "the read flushes";
    mode.slots[0] = 0xE1FFF800u;
    GPU_Enqueue(&mode);
    // The queued mode has zero low bits. If the value were stored before the flush, that mode
    // would then overwrite the 0x678 at its end.
    Quon_GpuStatusSet(0x12345678u);
    EXPECT_EQ(Quon_GpuStatusGet(), 0x12345678u) << "the set flushes before it stores";
}

// A full flush ends by waiting on the renderer, even with an empty queue; the number after
// exequeSync is the count of pending downloads.
TEST_F(Queue, FlushesDrainInOrder)
{
    Fake.recordStaging = true;
    Slotted mode = {{PACKET_END, 1}, {0xE1000001u}};
    GPU_Enqueue(&mode);
    Quon_GpuFlush();
    std::vector<std::string> full = {"resetStaging", "drawMode E1000001", "flushBuffer", "exequeSync 0"};
    EXPECT_EQ(Fake.calls, full);
    Fake.calls.clear();
    Quon_GpuFlush();
    std::vector<std::string> empty = {"resetStaging", "exequeSync 0"};
    EXPECT_EQ(Fake.calls, empty) << "nothing to draw";
}

// The return value is the slot index that was written, or -1 when full. This path does not flush
// to make room, so the caller has to.
TEST_F(Queue, WriteGP0StoresOneWordUntilFull)
{
    EXPECT_EQ(Quon_GpuWriteGP0(0xE3000000u), 0);
    EXPECT_EQ(Quon_GpuWriteGP0(0xFFFFFFFFu), 1);
    EXPECT_EQ(GpuQueue.slots[1], 0xFFFFFFFFu);
    GpuQueue.count = GPU_QUEUE_SLOTS;
    std::string log = CaptureLog([] { EXPECT_EQ(Quon_GpuWriteGP0(1), -1); });
    EXPECT_NE(log.find("[W]"), std::string::npos);
    EXPECT_NE(log.find("[Quon_GpuWriteGP0] GPU queue full"), std::string::npos) << log;
    EXPECT_EQ(GpuQueue.count, GPU_QUEUE_SLOTS);
    // Undoes the forced count, so a later flush does not decode slots this test did not write.
    GpuQueue.count = 0;
}
