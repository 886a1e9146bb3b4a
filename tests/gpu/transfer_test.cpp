/*
 * Tests image transfers between caller memory and video memory. Loads and stores first draw what
 * is queued; a load then uploads at once, split where the rectangle crosses the 1024x512 edges,
 * whereas a store may stay in GpuQueue.downloads until a sync. Whether it waits depends on
 * GpuQueue.used, which is why many tests call QueueSomething before StoreImage. Moves take another
 * path and are queued like drawing commands.
 */
#include "gpu_fixture.h"

#include <cstring>
#include <numeric>

class Transfer : public GpuTest {
  protected:
    // Something queued since the last full flush, so read-backs wait.
    void QueueSomething()
    {
        // The table can be local because DrawOTag has finished walking it on return; what stays
        // queued is a copy of the four no-ops of GpuEmptyPacket.
        OrderingTableEntry ot[1];
        ClearOTag(ot, 1);
        DrawOTag(ot);
    }
};

// The full flush clears used, so there is nothing to wait for and even the last of the 4 x 2
// pixels is filled on return.
TEST_F(Transfer, StoreAfterAFullFlushLandsAtOnce)
{
    DrawSync(0);
    RECT rect = {0, 0, 4, 2};
    uint16_t buffer[8] = {};
    StoreImage(&rect, buffer);
    EXPECT_EQ(buffer[7], Fake.storeValue);
    EXPECT_EQ(GpuQueue.pending, 0);
}

TEST_F(Transfer, StoreAfterDrawOTagLandsAtTheNextDrawSync)
{
    QueueSomething();
    RECT rect = {0, 0, 4, 2};
    uint16_t buffer[8] = {};
    StoreImage(&rect, buffer);
    EXPECT_EQ(buffer[0], 0) << "still pending";
    EXPECT_EQ(GpuQueue.count, 0) << "the queue was drawn first";
    EXPECT_EQ(GpuQueue.pending, 1);
    // 4 x 2 pixels of two bytes each.
    EXPECT_EQ(GpuQueue.downloads[0].bytes, 16u);
    DrawSync(0);
    EXPECT_EQ(buffer[0], Fake.storeValue);
    EXPECT_EQ(GpuQueue.pending, 0);
}

// The pixel count is rounded up to an even number: 3 pixels take 6 bytes and are stored as 8. Zero
// or negative widths give 0 bytes, also for -4 x 4, but still take a download entry.
TEST_F(Transfer, DownloadSizesRoundUpToWords)
{
    QueueSomething();
    struct Case {
        RECT rect;
        uint64_t bytes;
    } cases[] = {
        {{0, 0, 1, 1}, 4}, {{0, 0, 3, 1}, 8}, {{0, 0, 0, 5}, 0}, {{0, 0, -4, 4}, 0}, {{0, 0, 1024, 512}, 1048576}};
    static uint16_t buffer[1024 * 512];
    for (const Case &c : cases) {
        // Stores stay pending here, so the count before the call is the index of the entry it
        // fills.
        int at = GpuQueue.pending;
        StoreImage(const_cast<RECT *>(&c.rect), buffer);
        EXPECT_EQ(GpuQueue.downloads[at].bytes, c.bytes) << c.rect.w << "x" << c.rect.h;
    }
}

// The download list holds 64 entries. One more store waits for all of them, which fills their
// buffers, and then takes entry 0 itself while its own buffer stays empty.
TEST_F(Transfer, SixtyFifthDownloadFinishesTheFirstSixtyFour)
{
    QueueSomething();
    static uint16_t buffers[65][4];
    memset(buffers, 0, sizeof buffers);
    RECT rect = {0, 0, 2, 2};
    for (int k = 0; k < 64; k++) StoreImage(&rect, buffers[k]);
    EXPECT_EQ(GpuQueue.pending, 64);
    EXPECT_EQ(buffers[0][0], 0);
    Fake.calls.clear();
    StoreImage(&rect, buffers[64]);
    std::vector<std::string> calls = {"exequeSync 64", "store 0,0 2x2"};
    EXPECT_EQ(Fake.calls, calls);
    EXPECT_EQ(buffers[63][3], Fake.storeValue);
    EXPECT_EQ(buffers[64][0], 0);
    EXPECT_EQ(GpuQueue.pending, 1);
    EXPECT_EQ(GpuQueue.downloads[0].destination, reinterpret_cast<uintptr_t>(buffers[64]));
}

// The store covers elements 16 to 23. A load reads eight elements from its source, so 8 ends at 15
// and 24 starts just past, and neither has to wait. Sources 10 and 22 share two elements with the
// store, so the download must finish before the upload reads them.
TEST_F(Transfer, LoadFromMemoryAPendingStoreFillsSendsTheStoredData)
{
    static uint16_t memory[64];
    struct Case {
        const char *what;
        int source;
        bool finishes;
    } cases[] = {
        {"same buffer", 16, true},        {"ends just before", 8, false}, {"last word overlaps", 10, true},
        {"starts at the end", 24, false}, {"starts inside", 22, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the memory is cleared: a download left pending by the previous row
        // would otherwise land on top of the zeros.
        Quon_GpuFlush();
        std::fill(std::begin(memory), std::end(memory), 0);
        QueueSomething();
        RECT rect = {0, 0, 4, 2};
        StoreImage(&rect, memory + 16);
        Fake.calls.clear();
        Fake.loads.clear();
        LoadImage(&rect, memory + c.source);
        EXPECT_EQ(GpuQueue.pending, c.finishes ? 0 : 1);
        EXPECT_EQ(Fake.calls.front(), c.finishes ? "exequeSync 1" : "load 0,0 4x2");
        ASSERT_EQ(Fake.loads.size(), 1u);
        if (c.source == 16) {
            EXPECT_EQ(Fake.loads[0][0], Fake.storeValue);
        }
    }
}

namespace {

// One expected upload: at is the rectangle in video memory, and column and row tell where its
// first pixel lies in the source image.
struct Piece {
    RECT at;
    int column, row;
};

// Compares uploads in order, position first and then pixels. Source rows are rect.w apart even
// where a piece is narrower, so a wrong stride shows as a shifted number.
void ExpectPieces(const RECT &rect, const std::vector<uint16_t> &pixels, const std::vector<Piece> &pieces)
{
    ASSERT_EQ(Fake.loads.size(), pieces.size());
    for (size_t k = 0; k < pieces.size(); k++) {
        const Piece &p = pieces[k];
        char want[64];
        snprintf(want, sizeof want, "load %d,%d %dx%d", p.at.x, p.at.y, p.at.w, p.at.h);
        EXPECT_EQ(DrawingCalls()[k], want);
        const std::vector<uint16_t> &got = Fake.loads[k];
        ASSERT_EQ(got.size(), size_t(p.at.w * p.at.h));
        for (int r = 0; r < p.at.h; r++)
            for (int c = 0; c < p.at.w; c++)
                ASSERT_EQ(got[r * p.at.w + c], pixels[(p.row + r) * rect.w + p.column + c])
                    << "piece " << k << " row " << r << " column " << c;
    }
}

// Numbers the pixels from 1, so a misplaced or unwritten pixel is recognisable.
std::vector<uint16_t> Numbered(const RECT &rect)
{
    std::vector<uint16_t> pixels(size_t(rect.w) * rect.h);
    std::iota(pixels.begin(), pixels.end(), uint16_t(1));
    return pixels;
}

} // namespace

// Positions wrap and sizes are cut to 1024x512. For 1000,500 64x16, 24 columns and 12 rows fit
// before the edges; the other 40 columns and 4 rows start again at 0, making four pieces. A
// negative x of -10 starts at 1014. With 600 rows from y 10, 512 remain: 502 down to the edge and
// 10 at the top.
TEST_F(Transfer, LoadsAreSplitAtTheVideoMemoryWrap)
{
    struct Case {
        const char *what;
        RECT rect;
        std::vector<Piece> pieces;
    } cases[] = {
        {"inside", {100, 50, 16, 8}, {{{100, 50, 16, 8}, 0, 0}}},
        {"corner wrap",
         {1000, 500, 64, 16},
         {{{1000, 500, 24, 12}, 0, 0}, {{0, 500, 40, 12}, 24, 0}, {{1000, 0, 24, 4}, 0, 12}, {{0, 0, 40, 4}, 24, 12}}},
        {"right edge only", {1000, 0, 64, 16}, {{{1000, 0, 24, 16}, 0, 0}, {{0, 0, 40, 16}, 24, 0}}},
        {"negative x", {-10, 3, 20, 2}, {{{1014, 3, 10, 2}, 0, 0}, {{0, 3, 10, 2}, 10, 0}}},
        {"negative y", {5, -1, 2, 3}, {{{5, 511, 2, 1}, 0, 0}, {{5, 0, 2, 2}, 0, 1}}},
        {"wider than video memory", {0, 0, 1100, 2}, {{{0, 0, 1024, 2}, 0, 0}}},
        {"taller than video memory", {0, 10, 1, 600}, {{{0, 10, 1, 502}, 0, 0}, {{0, 0, 1, 10}, 0, 502}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fake.calls.clear();
        Fake.loads.clear();
        std::vector<uint16_t> pixels = Numbered(c.rect);
        RECT rect = c.rect;
        EXPECT_EQ(LoadImage(&rect, pixels.data()), 0);
        ExpectPieces(c.rect, pixels, c.pieces);
    }
}

// Empty sizes have to be caught before splitting, since the positions alone would cross an edge.
// One pixel of source memory is enough because nothing may be read.
TEST_F(Transfer, EmptyLoadOutsideMemoryUploadsNothing)
{
    for (RECT rect : {RECT{-4, 0, 0, 5}, RECT{1020, 0, 8, -3}, RECT{-1, -1, -1, -1}}) {
        Fake.loads.clear();
        uint16_t pixel = 0;
        LoadImage(&rect, &pixel);
        EXPECT_TRUE(Fake.loads.empty()) << rect.x << "," << rect.y << " " << rect.w << "x" << rect.h;
    }
}

TEST_F(Transfer, LoadFromAnUnalignedBufferKeepsItsPixels)
{
    alignas(4) uint8_t bytes[2 * 8 + 1];
    for (int k = 0; k < 17; k++) bytes[k] = uint8_t(k);
    // Four pixels fit before x = 1024, so the load is split and both halves read from an odd
    // address. The second half starts at byte 1 + 4 * 2 = 9, which gives 0x0A09 in little-endian
    // order.
    RECT rect = {1020, 0, 8, 1};
    LoadImage(&rect, bytes + 1);
    ASSERT_EQ(Fake.loads.size(), 2u);
    EXPECT_EQ(Fake.loads[0][0], 0x0201);
    EXPECT_EQ(Fake.loads[1][0], 0x0A09);
}

TEST_F(Transfer, LoadAndStoreDrawTheQueueFirstButFinishNothing)
{
    Fake.recordStaging = true;
    RECT fill = {0, 0, 8, 8};
    ClearImage(&fill, 1, 1, 1);
    Fake.calls.clear();
    uint16_t pixels[64] = {};
    LoadImage(&fill, pixels);
    // The queued fill is drawn before the upload, so the new pixels end up on top of it. There is
    // no exequeSync, which is why used stays 1.
    std::vector<std::string> calls = {"resetStaging",           "mask 0 0",    "flushBuffer",
                                      "fill 0,0 8x8 rgb 1,1,1", "flushBuffer", "load 0,0 8x8"};
    EXPECT_EQ(Fake.calls, calls);
    EXPECT_EQ(GpuQueue.used, 1) << "only a full flush clears it";
}

// An empty rectangle returns -1 and queues nothing. Otherwise four slots are queued: the copy
// command, source, destination and size, without the leading 0x01000000 that InitMovePacket
// writes. The copy itself happens at DrawSync.
TEST_F(Transfer, MoveImageQueuesACopy)
{
    RECT empty = {0, 0, 0, 8};
    EXPECT_EQ(MoveImage(&empty, 1, 1), -1);
    EXPECT_EQ(GpuQueue.count, 0);
    RECT rect = {4, 5, 6, 7};
    EXPECT_EQ(MoveImage(&rect, 100, 200), 0);
    std::vector<uint32_t> want = {0x80000000, 4 | 5 << 16, 100 | 200 << 16, 6 | 7 << 16};
    EXPECT_EQ(QueuedWords(), want);
    DrawSync(0);
    EXPECT_EQ(DrawingCalls(), std::vector<std::string>{"move 4,5 6x7 to 100,200"});
}
