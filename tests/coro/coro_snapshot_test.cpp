/*
 * Exercises capturing, restoring, writing, reading and rebasing the suspended coroutines of the
 * pool. The fixture gives each test a new snapshot and empties the pool afterwards, so a test's
 * first PortCoroCreate takes record 0, which is described by entry 0 of snapshot->header. A
 * typical test parks some coroutines by letting them switch to the main context, captures them,
 * disturbs the pool or the bytes, then checks that a restore or read brings the state back or is
 * refused. The written form is the header entries, an 8-byte data length and then the live stack
 * bytes.
 */
#include "port/coro.h"

#include <SDL3/SDL_iostream.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

class CoroSnapshot : public testing::Test {
  protected:
    void SetUp() override
    {
        snapshot = PortCoroSnapshotNew();
        ASSERT_NE(snapshot, nullptr);
    }
    void TearDown() override
    {
        PortCoroSnapshotFree(snapshot);
        // The pool outlives the test, so a record left in use would change which one the next
        // test's first creation gets.
        for (int i = 0; i < CORO_COUNT; ++i) PortCoroFree(PortCoroPoolRecord(i));
    }
    CoroutineSnapshot *snapshot = nullptr;
};

static void park(void *)
{
    // An entry must not return. A later switch to this coroutine resumes after the call, and the
    // loop sends it straight back to the main context.
    for (;;) PortCoroSwitch(PortCoroMain());
}

// Counts its own runs in a local, so only its stack remembers how far it got.
static void count_runs(void *argument)
{
    int *seen = static_cast<int *>(argument);
    for (int runs = 1;; ++runs) {
        *seen = runs;
        PortCoroSwitch(PortCoroMain());
    }
}

// Resumes c until it switches back, then returns the run number it stored. The pointer must be the
// one c was created with, because the count is read from there.
static int run(CoroutineRecord *c, int *seen)
{
    PortCoroSwitch(c);
    return *seen;
}

TEST_F(CoroSnapshot, ANeverRunCoroutineHasItsFirstFrameLive)
{
    PortCoroCreate(park, nullptr);
    PortCoroCreate(park, nullptr);
    // Freeing record 0 leaves a hole before the used record 1, so the checks show that header
    // entries follow the pool index and are not packed together.
    PortCoroFree(PortCoroPoolRecord(0));
    uint64_t length = 0;
    int used = 0;
    ASSERT_EQ(PortCoroSnapshotCapture(snapshot, &length, &used), 0);
    EXPECT_EQ(used, 1);
    // The freed record adds nothing, so the total is the one prepared first frame of record 1.
    EXPECT_EQ(length, CORO_FIRST_FRAME_SIZE);
    EXPECT_EQ(snapshot->header[0].in_use, 0);
    EXPECT_EQ(snapshot->header[0].live_length, 0u);
    EXPECT_EQ(snapshot->header[1].in_use, 1);
    EXPECT_EQ(snapshot->header[1].live_length, CORO_FIRST_FRAME_SIZE);
}

TEST_F(CoroSnapshot, RestoreResumesEachCoroutineWhereItWasCaptured)
{
    int seen_a = 0, seen_b = 0;
    CoroutineRecord *a = PortCoroCreate(count_runs, &seen_a);
    CoroutineRecord *b = PortCoroCreate(count_runs, &seen_b);
    // The captured stacks hold runs = 3 for a and runs = 1 for b, so the first resume after the
    // restore must report 4 and 2.
    for (int i = 0; i < 3; ++i) run(a, &seen_a);
    run(b, &seen_b);
    uint64_t hash = PortCoroStackHash();
    int used = 0;
    ASSERT_EQ(PortCoroSnapshotCapture(snapshot, nullptr, &used), 0);
    EXPECT_EQ(used, 2);

    // Takes a to its fourth run; without the restore its next run would report 5.
    run(a, &seen_a);
    // Record b ends and its record and stack go to a new coroutine.
    PortCoroFree(b);
    ASSERT_EQ(PortCoroCreate(park, nullptr), b);
    PortCoroSwitch(b);
    EXPECT_NE(PortCoroStackHash(), hash);

    ASSERT_EQ(PortCoroSnapshotRestore(snapshot), 0);
    // Compared before either coroutine runs again, because a resume changes the live stack bytes
    // that the hash covers.
    EXPECT_EQ(PortCoroStackHash(), hash);
    EXPECT_EQ(run(a, &seen_a), 4);
    EXPECT_EQ(run(b, &seen_b), 2);
}

TEST_F(CoroSnapshot, ACorruptStackPointerTakesTheWholeStackAndIsNeverRestored)
{
    CoroutineRecord *c = PortCoroCreate(park, nullptr);
    uint8_t *bottom = PortCoroStackStart(0);
    uint64_t good_sp = c->saved_sp;

    // With a sound stack pointer the lowest stack byte is not live.
    uint64_t before = PortCoroStackHash();
    bottom[0] ^= 0xff;
    EXPECT_EQ(PortCoroStackHash(), before);

    // This address lies outside the coroutine's stack, so no live part can be worked out from it.
    // The hash then covers the whole stack, including the byte flipped below.
    c->saved_sp = 0x10;
    before = PortCoroStackHash();
    bottom[0] ^= 0xff;
    EXPECT_NE(PortCoroStackHash(), before);

    uint64_t length = 0;
    // Capture accepts the bad pointer and stores the full stack; the refusal comes only at
    // restore.
    ASSERT_EQ(PortCoroSnapshotCapture(snapshot, &length, nullptr), 0);
    EXPECT_EQ(length, CORO_STACK_SIZE);
    EXPECT_EQ(snapshot->header[0].live_length, CORO_STACK_SIZE);

    // Makes the pool record sound again, so that the bad pointer is left only in the snapshot. A
    // restore that wrote the record before refusing would put 0x10 back, and the last check would
    // see it.
    c->saved_sp = good_sp;
    testing::internal::CaptureStderr();
    EXPECT_EQ(PortCoroSnapshotRestore(snapshot), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("coroutine 0"), std::string::npos);
    EXPECT_EQ(c->saved_sp, good_sp);
}

static int g_inside_capture;
static int g_inside_restore;

static void snapshot_from_inside(void *argument)
{
    CoroutineSnapshot *snapshot = static_cast<CoroutineSnapshot *>(argument);
    // Runs on a coroutine's stack, where both calls must fail. The results go to globals for the
    // main context to check after this one parks.
    g_inside_capture = PortCoroSnapshotCapture(snapshot, nullptr, nullptr);
    g_inside_restore = PortCoroSnapshotRestore(snapshot);
    park(nullptr);
}

TEST_F(CoroSnapshot, CaptureAndRestoreWorkOnlyFromTheMainContextOnASnapshot)
{
    EXPECT_EQ(PortCoroSnapshotCapture(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(PortCoroSnapshotRestore(nullptr), -1);
    // Both globals start at zero, so finding -1 in each also proves that the coroutine reached the
    // calls.
    PortCoroSwitch(PortCoroCreate(snapshot_from_inside, snapshot));
    EXPECT_EQ(g_inside_capture, -1);
    EXPECT_EQ(g_inside_restore, -1);
}

static std::vector<uint8_t> written(const CoroutineSnapshot *snapshot)
{
    SDL_IOStream *stream = SDL_IOFromDynamicMem();
    EXPECT_EQ(PortCoroSnapshotWrite(snapshot, stream), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(SDL_GetIOSize(stream)));
    // Writing leaves the position at the end of the stream, so a read without this seek would get
    // no bytes.
    SDL_SeekIO(stream, 0, SDL_IO_SEEK_SET);
    SDL_ReadIO(stream, bytes.data(), bytes.size());
    SDL_CloseIO(stream);
    return bytes;
}

static int read_from(CoroutineSnapshot *snapshot, const std::vector<uint8_t> &bytes)
{
    // The stream reads straight from the vector's memory without copying it, so the vector must
    // stay alive and unchanged until the close.
    SDL_IOStream *stream = SDL_IOFromConstMem(bytes.data(), bytes.size());
    int result = PortCoroSnapshotRead(snapshot, stream);
    SDL_CloseIO(stream);
    return result;
}

TEST_F(CoroSnapshot, AWrittenSnapshotReadsBackAndRestores)
{
    int seen = 0;
    CoroutineRecord *c = PortCoroCreate(count_runs, &seen);
    PortCoroCreate(park, nullptr);
    run(c, &seen);
    ASSERT_EQ(PortCoroSnapshotCapture(snapshot, nullptr, nullptr), 0);
    std::vector<uint8_t> bytes = written(snapshot);
    ASSERT_EQ(bytes.size(), CORO_SNAPSHOT_HEADER_SIZE + 8 + snapshot->data_length);

    CoroutineSnapshot *copy = PortCoroSnapshotNew();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(read_from(copy, bytes), 0);
    EXPECT_EQ(memcmp(copy->header, snapshot->header, sizeof copy->header), 0);
    ASSERT_EQ(copy->data_length, snapshot->data_length);
    EXPECT_EQ(memcmp(copy->data, snapshot->data, copy->data_length), 0);

    // This run takes the count on the stack to 2. Getting 2 once more after the restore means that
    // the captured stack, with its count of 1, is back.
    run(c, &seen);
    ASSERT_EQ(PortCoroSnapshotRestore(copy), 0);
    EXPECT_EQ(run(c, &seen), 2);
    PortCoroSnapshotFree(copy);
}

// Overwrites eight bytes in the machine's own byte order and never grows the vector, so at + 8
// must lie within it.
static void put64(std::vector<uint8_t> &bytes, size_t at, uint64_t value)
{
    memcpy(bytes.data() + at, &value, 8);
}

static void put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    memcpy(bytes.data() + at, &value, 4);
}

static constexpr size_t k_length_at = CORO_SNAPSHOT_HEADER_SIZE;
// Gives the offset of live_length in entry i of the written header. Three 8-byte words, the in-use
// flag at 24 and the pad at 28 come before it, which puts it at 32.
static size_t live_at(int i)
{
    return static_cast<size_t>(i) * CORO_SNAPSHOT_ENTRY_SIZE + 32;
}

TEST_F(CoroSnapshot, ReadRefusesDamagedFilesAndKeepsWhatItHad)
{
    // Records 0 and 1 used (0x110 live bytes each), the rest unused.
    PortCoroCreate(park, nullptr);
    PortCoroCreate(park, nullptr);
    ASSERT_EQ(PortCoroSnapshotCapture(snapshot, nullptr, nullptr), 0);
    const std::vector<uint8_t> good = written(snapshot);
    const uint64_t two = 2 * CORO_FIRST_FRAME_SIZE;

    struct Damage {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> apply;
    };
    // Offsets 24 and 28 belong to record 0, while 2 * CORO_SNAPSHOT_ENTRY_SIZE is the saved_sp of
    // record 2, the first unused one.
    const Damage damages[] = {
        {"header cut short", [](auto &b) { b.resize(100); }},
        {"data length missing", [](auto &b) { b.resize(k_length_at + 4); }},
        {"data length above the pool", [](auto &b) { put64(b, k_length_at, CORO_SNAPSHOT_DATA_SIZE + 1); }},
        {"live length above a stack",
         [&](auto &b) {
             // The data length is set to the sum of the two live lengths, so a mismatch between
             // them cannot be the reason for the refusal.
             put64(b, live_at(0), CORO_STACK_SIZE + 1);
             put64(b, k_length_at, CORO_STACK_SIZE + 1 + CORO_FIRST_FRAME_SIZE);
         }},
        {"lengths one short of the data length",
         [&](auto &b) {
             // The live lengths still add up to two. The extra byte makes the file as long as it
             // claims, so the refusal must come from the sum and not from a short read.
             put64(b, k_length_at, two + 1);
             b.push_back(0);
         }},
        {"data cut short", [&](auto &b) { b.resize(k_length_at + 8 + two - 1); }},
        {"in-use flag neither 0 nor 1", [](auto &b) { put32(b, 24, 2); }},
        {"unused record with a stack pointer", [](auto &b) { put64(b, 2 * CORO_SNAPSHOT_ENTRY_SIZE, 0x1000); }},
        // A capture writes the pad as zero, so such a file would not write back as read.
        {"used record with a pad word", [](auto &b) { put32(b, 28, 1); }},
        {"used record too short for a frame",
         [&](auto &b) {
             // Lengths and file size are shrunk together, to 0x110 + 8 = 0x118 data bytes, so only
             // the 8-byte stack is wrong.
             put64(b, live_at(1), 8);
             put64(b, k_length_at, CORO_FIRST_FRAME_SIZE + 8);
             b.resize(k_length_at + 8 + CORO_FIRST_FRAME_SIZE + 8);
         }},
    };

    CoroutineSnapshot *target = PortCoroSnapshotNew();
    ASSERT_NE(target, nullptr);
    // Filled once and never refilled between cases, so a refused read that overwrote any of the
    // header would show up below.
    ASSERT_EQ(read_from(target, good), 0);
    for (const Damage &d : damages) {
        std::vector<uint8_t> bytes = good;
        d.apply(bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_from(target, bytes), -1) << d.what;
        EXPECT_NE(testing::internal::GetCapturedStderr(), "") << d.what;
        EXPECT_EQ(memcmp(target->header, snapshot->header, sizeof target->header), 0) << d.what;
        EXPECT_EQ(target->data_length, two) << d.what;
    }
    PortCoroSnapshotFree(target);
}

TEST_F(CoroSnapshot, RestoreRefusesAStackPointerAwayFromItsLiveBytes)
{
    CoroutineRecord *c = PortCoroCreate(park, nullptr);
    uint64_t sp = c->saved_sp;
    ASSERT_EQ(PortCoroSnapshotCapture(snapshot, nullptr, nullptr), 0);
    // The live length still fits only the captured pointer: sp - 8 would need eight bytes more, sp
    // + 8 eight fewer, and the last value lies beyond the top of the stack.
    for (uint64_t moved : {sp - 8, sp + 8, sp + CORO_STACK_SIZE}) {
        snapshot->header[0].saved_sp = moved;
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortCoroSnapshotRestore(snapshot), -1);
        // Ends the capture, since only one may be active when the next round starts its own.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(c->saved_sp, sp);
    }
}

TEST_F(CoroSnapshot, RebaseMovesWordsInsideTheRangeOnly)
{
    const uint64_t start = 0x400000, end = 0x500000, delta = 0x10000;
    for (CoroutineSnapshotEntry &e : snapshot->header) e = CoroutineSnapshotEntry{};
    // The range includes start and excludes end. Record 0 holds its first and last addresses,
    // which move (0x4fffff becomes 0x50ffff), and record 1 holds addresses just outside it, which
    // stay.
    snapshot->header[0] = {start, end - 1, 0x1234, 1, 0, 0};
    snapshot->header[1] = {end, start - 1, end + 8, 1, 0, 0};
    const uint64_t words[3] = {start + 8, end, 7};
    memcpy(snapshot->data, words, sizeof words);
    // A trailing part-word is no stack word.
    const uint8_t tail[4] = {0x00, 0x00, 0x40, 0x00};
    // Read as a little-endian 32-bit number the tail equals start, so a rebase that also worked on
    // half words would change it.
    memcpy(snapshot->data + sizeof words, tail, sizeof tail);
    snapshot->data_length = sizeof words + sizeof tail;

    PortCoroSnapshotRebase(snapshot, start, end, static_cast<int64_t>(delta));

    EXPECT_EQ(snapshot->header[0].saved_sp, start + delta);
    EXPECT_EQ(snapshot->header[0].entry, end - 1 + delta);
    EXPECT_EQ(snapshot->header[0].argument, 0x1234u);
    EXPECT_EQ(snapshot->header[1].saved_sp, end);
    EXPECT_EQ(snapshot->header[1].entry, start - 1);
    EXPECT_EQ(snapshot->header[1].argument, end + 8);
    uint64_t after[3];
    memcpy(after, snapshot->data, sizeof after);
    EXPECT_EQ(after[0], start + 8 + delta);
    EXPECT_EQ(after[1], end);
    EXPECT_EQ(after[2], 7u);
    EXPECT_EQ(memcmp(snapshot->data + sizeof words, tail, sizeof tail), 0);

    // Moving the shifted range by the negated delta undoes the first call: 0x410000 becomes
    // 0x400000 again.
    PortCoroSnapshotRebase(snapshot, start + delta, end + delta, -static_cast<int64_t>(delta));
    EXPECT_EQ(snapshot->header[0].saved_sp, start);
}
