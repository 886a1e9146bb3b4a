/*
 * Tests the driver both through public calls such as ClearImage and directly through the slots of
 * jtb. Clears wait in the queue, so their words are read first and the renderer's calls only after
 * DrawSync. Display commands and runWords act at once, so those tests read Fake.calls straight
 * away.
 */
#include "gpu_fixture.h"

#include <cstring>

class Driver : public GpuTest {};

// The clamped size is written back into the caller's RECT, so 2000 becomes 1023 and -5 becomes 0
// there as well as in the queued size word.
TEST_F(Driver, ClearImageClampsTheCallersRectAndQueuesMaskThenFill)
{
    RECT rect = {8, 16, 2000, -5};
    EXPECT_EQ(ClearImage(&rect, 0x11, 0x22, 0x33), 0);
    EXPECT_EQ(rect.w, 1023);
    EXPECT_EQ(rect.h, 0);
    std::vector<uint32_t> want = {0xE6000000, 0x02332211, 8 | 16 << 16, 1023};
    EXPECT_EQ(QueuedWords(), want);
    DrawSync(0);
    std::vector<std::string> calls = {"mask 0 0", "fill 8,16 1023x0 rgb 17,34,51"};
    EXPECT_EQ(DrawingCalls(), calls);
}

TEST_F(Driver, MaskedClearDropsTheMaskBit)
{
    RECT rect = {0, 0, 16, 16};
    ClearImageMasked(&rect, 1, 2, 3);
    EXPECT_EQ(QueuedWords()[1], 0x02030201u);
}

// Only the low six bits of the top byte choose the command: 0x43 acts as 3, and 0xFF is reported
// as 3F. The start word holds y from bit 10 up and loses the lowest bit of x, so 0x401 gives 0,1.
// In command 3 a set bit 0 means off. A row with neither call nor warning must do nothing and log
// nothing.
TEST_F(Driver, DisplayCommandsReachTheRenderer)
{
    struct Case {
        uint32_t word;
        const char *call;
        const char *warning;
    } cases[] = {
        {0x00000000, "resetDisplay", nullptr},
        {0x01000000, nullptr, nullptr},
        {0x02000000, nullptr, nullptr},
        {0x04000002, nullptr, nullptr},
        {0x03000000, "displayEnable 1", nullptr},
        {0x43000001, "displayEnable 0", nullptr},
        {0x05000401, "displayStart 0,1", nullptr},
        {0x050FFFFF, "displayStart 1022,1023", nullptr},
        {0x06C60260, "hrange 608 3168", nullptr},
        {0x07040010, "vrange 16 256", nullptr},
        {0x08000025, "displayMode 000025", nullptr},
        {0x09000000, nullptr, "[Quon_GpuDisplayCommand] unhandled ctl 09 (09000000)"},
        {0xFF123456, nullptr, "unhandled ctl 3F (FF123456)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        Fake.calls.clear();
        std::string log = CaptureLog([&] { Quon_GpuDisplayCommand(c.word); });
        EXPECT_EQ(Fake.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        if (c.warning)
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

TEST_F(Driver, InstalledTableIsTheLayersDriver)
{
    EXPECT_STREQ(jtb.identification, "quon");
    EXPECT_EQ(jtb.displayQuery(8), 0);
    EXPECT_EQ(jtb.query(), 0);
    EXPECT_EQ(jtb.status(), 0u);
    EXPECT_EQ(ReadOddEvenFlag(), 0);
    EXPECT_EQ(Quon_GpuSetHorizontalScale(2, 3), 0);
    EXPECT_EQ(Quon_GpuSetHorizontalScale(0, 3), -1);
    std::vector<std::string> calls = {"hscale 2 3", "hscale 0 3"};
    EXPECT_EQ(Fake.calls, calls);
}

namespace {

int Twice(uintptr_t a, uintptr_t b)
{
    return static_cast<int>(a * 2 + b);
}

} // namespace

// Twice returns a * 2 + b, which shows which argument arrived: 10 + 1 = 11 with the data, 10 + 100
// = 110 with the size.
TEST_F(Driver, CallNowPassesDataAndCallNowSizedPassesSize)
{
    EXPECT_EQ(jtb.callNow(Twice, 5, 100, 1), 11);
    EXPECT_EQ(jtb.callNowSized(Twice, 5, 100, 1), 110);
}

TEST_F(Driver, RunWordsDecodesAtOnceAndMarksTheQueueUsed)
{
    uint64_t words[2] = {0xE3000000u, 0xE4000401u};
    EXPECT_EQ(jtb.runWords(words, 2), 0);
    std::vector<std::string> calls = {"areaStart 0,0", "areaEnd 1,1"};
    EXPECT_EQ(Fake.calls, calls);
    EXPECT_EQ(GpuQueue.used, 1);
    EXPECT_EQ(GpuQueue.count, 0);
    Fake.calls.clear();
    EXPECT_EQ(jtb.runWords(words, 0), 0);
    EXPECT_TRUE(Fake.calls.empty());
}

TEST_F(Driver, ResetSlotFlushesOnlyWhilstDownloadsArePending)
{
    RECT rect = {0, 0, 4, 4};
    MoveImage(&rect, 8, 8);
    std::string out = CaptureStdout([] { EXPECT_EQ(ResetGraph(1), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(GpuQueue.count, 4) << "ResetGraph(1) leaves the queue alone";
    // The fake keeps a pointer to this buffer and writes the 4 * 4 = 16 pixels only when synced,
    // so it must outlive the call to jtb.reset.
    uint16_t buffer[16];
    StoreImage(&rect, buffer);
    ASSERT_EQ(GpuQueue.pending, 1);
    Fake.calls.clear();
    EXPECT_EQ(jtb.reset(1, 0), 0);
    EXPECT_EQ(GpuQueue.pending, 0);
    EXPECT_EQ(Fake.calls, std::vector<std::string>{"exequeSync 1"});
}

TEST_F(Driver, ReverseClearSlotLinksBackwardAndIgnoresEmptyTables)
{
    OrderingTableEntry ot[3];
    // The known fill makes it visible that a count of 0 writes nothing at all.
    memset(ot, 0x3C, sizeof ot);
    EXPECT_EQ(jtb.clearOTagReverse(ot, 0), 0);
    EXPECT_EQ(ot[0].next, 0x3C3C3C3C3C3C3C3Cu);
    jtb.clearOTagReverse(ot, 3);
    EXPECT_EQ(ot[2].next, reinterpret_cast<uintptr_t>(&ot[1]));
    EXPECT_EQ(ot[1].next, reinterpret_cast<uintptr_t>(&ot[0]));
    EXPECT_EQ(ot[0].next, PACKET_END);
    for (const OrderingTableEntry &e : ot) EXPECT_EQ(e.length, 0u);
}
