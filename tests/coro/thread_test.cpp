/*
 * Exercises the four-slot thread layer over the coroutine pool, from opening, switching and
 * closing to saving and reloading its state. Bodies opened in slots 1 to 3 report through file
 * globals and hand control back by changing to the main handle, so a test regains control right
 * after each switch it makes. Slot state is read from the saved byte block at fixed offsets, not
 * through accessors. The fixture clears pool and slots around every test but leaves the globals
 * alone, so a test that compares absolute counts sets them itself.
 */
#include "port/thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

static std::vector<uint8_t> saved_block()
{
    std::vector<uint8_t> block(THREAD_STATE_SIZE);
    PortThreadStateSave(block.data());
    return block;
}

// Slots are 24 bytes apart with the coroutine pointer first, so slot 1's is at byte 24. The value
// is copied out because the byte buffer is not a uint64_t array.
static uint64_t slot_coroutine(const std::vector<uint8_t> &block, int k)
{
    uint64_t value;
    memcpy(&value, block.data() + 24 * k, 8);
    return value;
}

// The flag follows the 8-byte pointer: slot 3's is at 24 x 3 + 8 = 80.
static int32_t slot_in_use(const std::vector<uint8_t> &block, int k)
{
    int32_t value;
    memcpy(&value, block.data() + 24 * k + 8, 4);
    return value;
}

// The current slot index sits just past the four slots, at 4 x 24 = 96.
static int32_t current_slot(const std::vector<uint8_t> &block)
{
    int32_t value;
    memcpy(&value, block.data() + 96, 4);
    return value;
}

// Every test starts with no slot claimed and an empty pool.
class Thread : public testing::Test {
  protected:
    void SetUp() override
    {
        Reset();
    }
    void TearDown() override
    {
        Reset();
    }
    static void Reset()
    {
        for (int i = 0; i < CORO_COUNT; ++i) PortCoroFree(PortCoroPoolRecord(i));
        // An all-zero block names no coroutine, so it can be loaded once every pool record has
        // been freed.
        const uint8_t zero[THREAD_STATE_SIZE] = {};
        ASSERT_EQ(PortThreadStateLoad(zero), 0);
    }
};

static int g_runs[THREAD_SLOT_COUNT];

// A body takes no argument, so the template parameter gives each slot its own function and
// counter. The loop matters: a body that returns ends its coroutine, while this one adds exactly
// one run per switch into it.
template <int K>
static void count_and_yield(void)
{
    for (;;) {
        ++g_runs[K];
        ChangeTh(THREAD_HANDLE_MAIN);
    }
}

// The body runs inside the capture, coroutine output included. Captures of one stream cannot nest,
// so a body must not call this again; results leave it through references or globals.
static std::string stderr_of(const std::function<void()> &body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

TEST_F(Thread, TheFirstChangeToTheMainHandleClaimsSlotZeroWithoutSwitching)
{
    EXPECT_EQ(ChangeTh(THREAD_HANDLE_MAIN), 1);
    std::vector<uint8_t> block = saved_block();
    EXPECT_EQ(slot_coroutine(block, 0), reinterpret_cast<uint64_t>(PortCoroMain()));
    EXPECT_EQ(slot_in_use(block, 0), 1);
    EXPECT_EQ(current_slot(block), 0);
}

TEST_F(Thread, OpenHandsOutThreeSlotsThatRunOnlyWhenChangedTo)
{
    memset(g_runs, 0, sizeof g_runs);
    EXPECT_EQ(OpenTh(count_and_yield<1>, 0x801fe400, 0), 0xff000001u);
    EXPECT_EQ(OpenTh(count_and_yield<2>, 0, 0), 0xff000002u);
    EXPECT_EQ(OpenTh(count_and_yield<3>, 0, 0), 0xff000003u);
    // Slots 1 to 3 are taken and slot 0 is never handed out, so a fourth open fails.
    std::string out = stderr_of([] { EXPECT_EQ(OpenTh(count_and_yield<1>, 0, 0), THREAD_OPEN_FAILED); });
    EXPECT_EQ(out, "OpenTh: no free thread\n");
    EXPECT_EQ(g_runs[1] + g_runs[2] + g_runs[3], 0);

    // The first change enters the body at its top, the second resumes it after its yield, giving
    // two runs. Slot 3 is opened but never changed to, so it stays at 0.
    EXPECT_EQ(ChangeTh(0xff000002), 1);
    EXPECT_EQ(ChangeTh(0xff000002), 1);
    EXPECT_EQ(ChangeTh(0xff000001), 1);
    EXPECT_EQ(g_runs[1], 1);
    EXPECT_EQ(g_runs[2], 2);
    EXPECT_EQ(g_runs[3], 0);
    EXPECT_EQ(current_slot(saved_block()), 0);
}

TEST_F(Thread, ChangeRefusesBadHandlesAndSlotsNeverOpened)
{
    OpenTh(count_and_yield<1>, 0, 0);
    // In turn: an index past slot 3, an open slot's index without the 0xff top byte, a valid index
    // never opened, and the value a failed open returns.
    const struct {
        uint32_t handle;
        const char *line;
    } cases[] = {
        {0xff000004, "ChangeTh: bad thread ff000004\n"},
        {1, "ChangeTh: bad thread 00000001\n"},
        {0xff000002, "ChangeTh: bad thread ff000002\n"},
        {THREAD_OPEN_FAILED, "ChangeTh: bad thread ffffffff\n"},
    };
    for (const auto &c : cases) {
        // Starts at a value the call does not return here, so the 0 below must come from ChangeTh.
        int result = -1;
        EXPECT_EQ(stderr_of([&] { result = ChangeTh(c.handle); }), c.line);
        EXPECT_EQ(result, 0) << c.line;
    }
}

TEST_F(Thread, OnlyTheLowSixteenBitsPickTheSlot)
{
    memset(g_runs, 0, sizeof g_runs);
    OpenTh(count_and_yield<1>, 0, 0);
    // Bits 16 to 23 differ from the handle OpenTh gave, yet slot 1 runs.
    EXPECT_EQ(ChangeTh(0xff010001), 1);
    EXPECT_EQ(g_runs[1], 1);
}

static int g_old_body_runs;
static int g_new_body_runs;

// Closes its own slot and switches away for good, as a restarted game thread does.
static void close_self_and_leave(void)
{
    ++g_old_body_runs;
    PortThreadClose(0xff000001);
    ChangeTh(THREAD_HANDLE_MAIN);
    // Reached only if the old coroutine were resumed; the test's count of 1 shows it is not.
    ++g_old_body_runs;
}

static void new_body(void)
{
    for (;;) {
        ++g_new_body_runs;
        ChangeTh(THREAD_HANDLE_MAIN);
    }
}

TEST_F(Thread, AThreadThatClosesItselfLeavesItsSlotForTheNextOpen)
{
    g_old_body_runs = g_new_body_runs = 0;
    ASSERT_EQ(OpenTh(close_self_and_leave, 0, 0), 0xff000001u);
    uint64_t old_coroutine = slot_coroutine(saved_block(), 1);
    EXPECT_EQ(ChangeTh(0xff000001), 1);
    EXPECT_EQ(slot_in_use(saved_block(), 1), 0);

    ASSERT_EQ(OpenTh(new_body, 0, 0), 0xff000001u);
    // The old coroutine was freed, so the new one takes the same pool record afresh.
    EXPECT_EQ(slot_coroutine(saved_block(), 1), old_coroutine);
    ChangeTh(0xff000001);
    ChangeTh(0xff000001);
    EXPECT_EQ(g_old_body_runs, 1);
    EXPECT_EQ(g_new_body_runs, 2);
}

// Carries the handle out of the coroutine, since a body can return nothing to the test.
static uint32_t g_opened_from_thread;

static void open_from_inside(void)
{
    // The handle is fixed, so this body has to be opened second, into slot 2. It frees its own
    // slot first, to show that a running slot is passed over even when not in use.
    PortThreadClose(0xff000002);
    g_opened_from_thread = OpenTh(count_and_yield<1>, 0, 0);
    for (;;) ChangeTh(THREAD_HANDLE_MAIN);
}

TEST_F(Thread, OpenFromAThreadNeverTakesTheRunningSlot)
{
    OpenTh(count_and_yield<1>, 0, 0);
    OpenTh(open_from_inside, 0, 0);
    OpenTh(count_and_yield<3>, 0, 0);
    // Slot 2 is closed but running: with 1 and 3 open there is nothing to take.
    std::string out = stderr_of([] { ChangeTh(0xff000002); });
    EXPECT_EQ(out, "OpenTh: no free thread\n");
    EXPECT_EQ(g_opened_from_thread, THREAD_OPEN_FAILED);
}

TEST_F(Thread, OpenFromThreadTwoAfterOneAndThreeClosedTakesSlotOne)
{
    OpenTh(count_and_yield<1>, 0, 0);
    OpenTh(open_from_inside, 0, 0);
    OpenTh(count_and_yield<3>, 0, 0);
    PortThreadClose(0xff000001);
    PortThreadClose(0xff000003);
    ChangeTh(0xff000002);
    // Slots 1 and 3 are both free, and the lower one is taken.
    EXPECT_EQ(g_opened_from_thread, 0xff000001u);
}

static void return_at_once(void) {}

TEST_F(Thread, ABodyThatReturnsFreesItsSlotAndCannotBeResumed)
{
    ASSERT_EQ(OpenTh(return_at_once, 0, 0), 0xff000001u);
    EXPECT_EQ(ChangeTh(0xff000001), 1);
    EXPECT_EQ(slot_in_use(saved_block(), 1), 0);
    EXPECT_EQ(current_slot(saved_block()), 0);
    // The ended coroutine is still attached to the slot, so changing to it kills the process. The
    // death test runs the call in a child process, which leaves this one's state intact.
    EXPECT_DEATH(ChangeTh(0xff000001), "coroutine entry returned");
}

TEST_F(Thread, CloseIgnoresTheMainSlotAndBadHandles)
{
    OpenTh(count_and_yield<1>, 0, 0);
    // Claims slot 0 first, so that wrongly closing it would show up in the block comparison.
    ChangeTh(THREAD_HANDLE_MAIN);
    std::vector<uint8_t> before = saved_block();
    for (uint32_t handle : {THREAD_HANDLE_MAIN, 0xff000004u, 1u, 0x00000001u}) PortThreadClose(handle);
    EXPECT_EQ(saved_block(), before);
    // Closing keeps the coroutine, which can still be switched to.
    memset(g_runs, 0, sizeof g_runs);
    PortThreadClose(0xff000001);
    EXPECT_EQ(ChangeTh(0xff000001), 1);
    EXPECT_EQ(g_runs[1], 1);
}

TEST_F(Thread, TheStateBlockComesBackWithoutASwitch)
{
    memset(g_runs, 0, sizeof g_runs);
    OpenTh(count_and_yield<1>, 0, 0);
    OpenTh(count_and_yield<2>, 0, 0);
    ChangeTh(0xff000001);
    std::vector<uint8_t> block = saved_block();
    PortThreadClose(0xff000001);
    PortThreadClose(0xff000002);
    // Proves the closes altered the state; otherwise the equality after the load would show
    // nothing.
    ASSERT_NE(saved_block(), block);

    ASSERT_EQ(PortThreadStateLoad(block.data()), 0);
    EXPECT_EQ(saved_block(), block);
    // Loading ran no body: the counts are as they were at the save. The next change resumes thread
    // 1 for its second run.
    EXPECT_EQ(g_runs[1], 1);
    EXPECT_EQ(g_runs[2], 0);
    ChangeTh(0xff000001);
    EXPECT_EQ(g_runs[1], 2);
}

static void never_opened_body(void) {}

TEST_F(Thread, LoadRefusesImpossibleBlocksAndChangesNothing)
{
    OpenTh(count_and_yield<1>, 0, 0);
    OpenTh(count_and_yield<2>, 0, 0);
    // Threads 1 and 2 hold the first two records, so this one takes record 2 and frees it at once:
    // a genuine record address with no live coroutine.
    PortCoroCreate([](void *) {}, nullptr);
    PortCoroFree(PortCoroPoolRecord(2));
    const std::vector<uint8_t> good = saved_block();
    const uint64_t main_record = reinterpret_cast<uint64_t>(PortCoroMain());
    const uint64_t free_record = reinterpret_cast<uint64_t>(PortCoroPoolRecord(2));
    const uint64_t inside_a_record = reinterpret_cast<uint64_t>(PortCoroPoolRecord(0)) + 8;
    const uint64_t thread_1 = slot_coroutine(good, 1);
    // No test opens this body, so its address is a real function but not a known entry.
    const uint64_t never_opened = reinterpret_cast<uint64_t>(&never_opened_body);

    // Each case overwrites one field: at is slot x 24 plus the field's offset (0 coroutine, 8 in
    // use, 16 entry), or 96 for the current slot. A 4-byte case copies the low half of value,
    // which relies on a little-endian host.
    const struct {
        const char *what;
        int at;
        int size;
        uint64_t value;
    } cases[] = {
        {"current slot 4", 96, 4, 4},
        {"current slot -1", 96, 4, 0xffffffff},
        {"current slot never opened", 96, 4, 3},
        {"coroutine outside the pool", 24, 8, 0x1234},
        {"coroutine not at a record", 24, 8, inside_a_record},
        {"coroutine a free record", 24, 8, free_record},
        {"opened slot on the main record", 48, 8, main_record},
        {"in-use flag 2", 32, 4, 2},
        {"in use without a coroutine", 72 + 8, 4, 1},
        {"opened slot without an entry", 24 + 16, 8, 0},
        {"a body never opened", 24 + 16, 8, never_opened},
        {"two opened slots on one coroutine", 48, 8, thread_1},
        {"slot 0 on an opened slot's coroutine", 0, 8, thread_1},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bad = good;
        memcpy(bad.data() + c.at, &c.value, c.size);
        int result = 0;
        EXPECT_NE(stderr_of([&] { result = PortThreadStateLoad(bad.data()); }), "") << c.what;
        EXPECT_EQ(result, -1) << c.what;
        // A refused load must leave every byte as it was, not stop halfway.
        EXPECT_EQ(saved_block(), good) << c.what;
    }
}

static int g_local_runs;

// The count lives on the coroutine's own stack and the global is only a copy, so it goes back only
// if the stack is restored.
static void count_in_a_local(void)
{
    for (int runs = 1;; ++runs) {
        g_local_runs = runs;
        ChangeTh(THREAD_HANDLE_MAIN);
    }
}

TEST_F(Thread, ASuspendedThreadComesBackWithItsStackAndSlot)
{
    CoroutineSnapshot *snapshot = PortCoroSnapshotNew();
    ASSERT_NE(snapshot, nullptr);
    OpenTh(count_in_a_local, 0, 0);
    ChangeTh(0xff000001);
    ChangeTh(0xff000001);
    ASSERT_EQ(PortCoroSnapshotCapture(snapshot, nullptr, nullptr), 0);
    // The snapshot holds the stacks and the block holds the slots, so both are taken at the same
    // moment, with the local at 2.
    std::vector<uint8_t> block = saved_block();

    ChangeTh(0xff000001);
    PortThreadClose(0xff000001);
    EXPECT_EQ(g_local_runs, 3);

    // Coroutines go back before the slots, because the load checks the block against the pool. The
    // local returns to 2, so the next change gives 3; without the restore it would give 4.
    ASSERT_EQ(PortCoroSnapshotRestore(snapshot), 0);
    ASSERT_EQ(PortThreadStateLoad(block.data()), 0);
    EXPECT_EQ(ChangeTh(0xff000001), 1);
    EXPECT_EQ(g_local_runs, 3);
    EXPECT_EQ(slot_in_use(saved_block(), 1), 1);
    PortCoroSnapshotFree(snapshot);
}

static void declared_only(void)
{
    g_runs[3] = 100;
    for (;;) ChangeTh(THREAD_HANDLE_MAIN);
}

// A state from a run that had opened a body this run has not opened yet.
TEST_F(Thread, ADeclaredBodyLoadsBeforeItIsEverOpened)
{
    memset(g_runs, 0, sizeof g_runs);
    OpenTh(count_and_yield<1>, 0, 0);
    std::vector<uint8_t> block = saved_block();
    const uint64_t body = reinterpret_cast<uint64_t>(&declared_only);
    // Byte 40 is slot 1's entry. No test may open declared_only, or the first load would not be
    // refused.
    memcpy(block.data() + 24 + 16, &body, 8);
    EXPECT_NE(stderr_of([&] { EXPECT_EQ(PortThreadStateLoad(block.data()), -1); }), "");
    EXPECT_EQ(PortThreadKnowEntry(declared_only), 1);
    ASSERT_EQ(PortThreadStateLoad(block.data()), 0);
    // The coroutine was opened with another body but had not started, so its first run takes the
    // entry from the loaded slot.
    EXPECT_EQ(ChangeTh(0xff000001), 1);
    EXPECT_EQ(g_runs[3], 100);
}

// Before a restore the block is judged against the coroutines the snapshot puts back, not
// against the pool as the game has moved it on since.
TEST_F(Thread, ABlockIsJudgedAgainstTheCoroutinesARestorePutsBack)
{
    CoroutineSnapshot *snapshot = PortCoroSnapshotNew();
    ASSERT_NE(snapshot, nullptr);
    OpenTh(count_in_a_local, 0, 0);
    ChangeTh(0xff000001);
    ASSERT_EQ(PortCoroSnapshotCapture(snapshot, nullptr, nullptr), 0);
    std::vector<uint8_t> block = saved_block();
    // Empties the pool, so the block's coroutine now exists only in the snapshot.
    for (int i = 0; i < CORO_COUNT; ++i) PortCoroFree(PortCoroPoolRecord(i));

    // With no snapshot given, the check uses the live pool.
    EXPECT_NE(stderr_of([&] { EXPECT_EQ(PortThreadStateCheck(block.data(), nullptr), -1); }), "");
    EXPECT_EQ(PortThreadStateCheck(block.data(), snapshot), 0);
    ASSERT_EQ(PortCoroSnapshotRestore(snapshot), 0);
    ASSERT_EQ(PortThreadStateLoad(block.data()), 0);
    EXPECT_EQ(ChangeTh(0xff000001), 1);
    // The local was 1 at the capture and goes on to 2, although its record was freed in between.
    EXPECT_EQ(g_local_runs, 2);
    PortCoroSnapshotFree(snapshot);
}
