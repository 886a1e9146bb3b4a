/*
 * Tests a scheduler that runs tasks on coroutines, pass by pass, and whose state can be saved as a
 * flat block and loaded again. Each test starts from an empty coroutine pool and a reset
 * scheduler. Tasks append to g_log and pass() adds a bar, so one string shows who ran in which
 * pass. The block does not hold the coroutine stacks: taking suspended tasks back to an earlier
 * point needs PortCoroSnapshotRestore first and PortSchedStateLoad after it.
 */
#include "port/sched.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Byte offsets in the saved block. It starts with 62 records of 72 bytes (62 * 72 = 4464),
// followed by five 8-byte active list heads, one per class, five free list heads, the current task
// and the context.
enum { RECORD = 72, ACTIVE = 4464, FREE = 4504, CURRENT = 4544, CONTEXT = 4552 };

static std::vector<uint8_t> saved_block()
{
    std::vector<uint8_t> block(SCHED_STATE_SIZE);
    PortSchedStateSave(block.data());
    return block;
}

// Pointers are stored in the block as raw addresses of this process, so tests can compare and
// patch them as plain numbers.
static uint64_t word_at(const std::vector<uint8_t> &block, size_t at)
{
    uint64_t value;
    memcpy(&value, block.data() + at, 8);
    return value;
}

// Only one stderr capture can be active at a time, so body must not start its own.
static std::string stderr_of(const std::function<void()> &body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

static int used_coroutines()
{
    int used = 0;
    for (int i = 0; i < CORO_COUNT; ++i) used += PortCoroPoolRecord(i)->in_use;
    return used;
}

static std::string g_log;

class Sched : public testing::Test {
  protected:
    void SetUp() override
    {
        // With the pool empty, coroutine records are handed out from 0 up, and
        // LoadRefusesImpossibleBlocksAndChangesNothing relies on that for its record 3.
        for (int i = 0; i < CORO_COUNT; ++i) PortCoroFree(PortCoroPoolRecord(i));
        PortSchedReset();
        g_log.clear();
    }
    void TearDown() override
    {
        PortSchedReset();
    }
};

// Logs its name (a0 as a character) once per pass, forever.
static void log_each_pass(uint64_t name, uint64_t, uint64_t, uint64_t)
{
    for (;;) {
        g_log += static_cast<char>(name);
        PortSchedYield();
    }
}

static void add(uint64_t name, int32_t task_class)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(PortSchedAdd(log_each_pass, task_class, name, 0, 0, 0), 1);
}

static void pass()
{
    PortSchedRun();
    g_log += '|';
}

TEST_F(Sched, AddRefusesAFullClassAndAClassAboveFour)
{
    EXPECT_EQ(PortSchedAdd(log_each_pass, 2, 'a', 0, 0, 0), 1);
    EXPECT_EQ(PortSchedAdd(log_each_pass, 2, 'b', 0, 0, 0), 1);
    std::vector<uint8_t> before = saved_block();
    // Class 2 has just two records, so a third task is refused, and 5 and -1 are no classes. The
    // block must come out the same after all three attempts.
    EXPECT_EQ(PortSchedAdd(log_each_pass, 2, 'c', 0, 0, 0), 0);
    EXPECT_EQ(PortSchedAdd(log_each_pass, 5, 'c', 0, 0, 0), 0);
    EXPECT_EQ(PortSchedAdd(log_each_pass, -1, 'c', 0, 0, 0), 0);
    EXPECT_EQ(saved_block(), before);
}

TEST_F(Sched, APassRunsClassesInOrderAndEachClassNewestFirst)
{
    add('A', 0);
    add('B', 0);
    add('C', 0);
    add('D', 3);
    add('E', 1);
    add('F', 4);
    pass();
    pass();
    // A, B and C share class 0 and run newest first as CBA, followed by classes 1, 3 and 4. The
    // second pass repeats the order, so running a task does not move it in its list.
    EXPECT_EQ(g_log, "CBAEDF|CBAEDF|");
}

static void args_then_steps(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3)
{
    g_log += std::to_string(a0 + a1 + a2 + a3);
    for (char step = '1'; step <= '3'; ++step) {
        PortSchedYield();
        g_log += step;
    }
}

TEST_F(Sched, ATaskGetsItsArgumentsAndGoesOnAfterEachYield)
{
    PortSchedAdd(args_then_steps, 1, 1000, 200, 30, 4);
    // The passes log the sum 1000 + 200 + 30 + 4, then one step each, and the fifth finds no task.
    // Returning after step 3 ends the task and releases its coroutine, with no call to
    // PortSchedExit.
    for (int i = 0; i < 5; ++i) pass();
    EXPECT_EQ(g_log, "1234|1|2|3||");
    EXPECT_EQ(used_coroutines(), 0);
}

static TaskRecord *g_slept_record;
static TaskRecord *g_self_record;

static void sleep_two(uint64_t, uint64_t, uint64_t, uint64_t)
{
    // A sleep of 0 returns at once with the task's own record; had it suspended, 'a' would not
    // appear in the first pass.
    g_self_record = PortSchedSleep(0);
    g_log += 'a';
    g_slept_record = PortSchedSleep(2);
    g_log += 'b';
    PortSchedExit();
}

TEST_F(Sched, SleepResumesAfterThatManyPasses)
{
    PortSchedAdd(sleep_two, 0, 0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) pass();
    // The sleep of 2 starts in the first pass, skips the second and ends in the third.
    EXPECT_EQ(g_log, "a||b||");
    EXPECT_NE(g_self_record, nullptr);
    EXPECT_EQ(g_slept_record, g_self_record);
}

TEST_F(Sched, ExitYieldAndSleepOutsideATaskDoNothing)
{
    add('x', 0);
    // Taken with a task in the list, so that a yield, exit or sleep that wrongly acted on it would
    // show in the block.
    std::vector<uint8_t> before = saved_block();
    PortSchedYield();
    PortSchedExit();
    EXPECT_EQ(PortSchedSleep(3), nullptr);
    EXPECT_EQ(saved_block(), before);
}

static void exit_at_once(uint64_t name, uint64_t, uint64_t, uint64_t)
{
    g_log += static_cast<char>(name);
    PortSchedExit();
    // Never reached when the exit works, so a '!' in the log would mean that the task went on.
    g_log += '!';
}

TEST_F(Sched, AnExitedTaskIsUnlinkedAndItsRecordAndCoroutineAreReused)
{
    add('k', 2);
    PortSchedAdd(exit_at_once, 2, 'x', 0, 0, 0);
    pass();
    pass();
    // x is newer and runs first. It unlinks itself in the middle of the pass, and k behind it must
    // still get its turn.
    EXPECT_EQ(g_log, "xk|k|");
    EXPECT_EQ(used_coroutines(), 1);
    EXPECT_EQ(PortSchedAdd(exit_at_once, 2, 'y', 0, 0, 0), 1);
    // k still holds one of the two records in class 2 and y has taken the one x gave back, so none
    // is left.
    EXPECT_EQ(PortSchedAdd(exit_at_once, 2, 'z', 0, 0, 0), 0);
    pass();
    EXPECT_EQ(g_log, "xk|k|yk|");
}

static void add_later_and_same_class(uint64_t, uint64_t, uint64_t, uint64_t)
{
    g_log += '0';
    PortSchedAdd(log_each_pass, 3, '3', 0, 0, 0);
    // Goes to the front of class 0, which the running pass has already gone beyond, so it first
    // runs in the next pass. Class 3 is still to come in this one.
    PortSchedAdd(log_each_pass, 0, 'n', 0, 0, 0);
    for (;;) PortSchedYield();
}

TEST_F(Sched, ATaskAddedDuringAPassRunsInItOnlyWhenItsClassComesLater)
{
    PortSchedAdd(add_later_and_same_class, 0, 0, 0, 0, 0);
    pass();
    pass();
    EXPECT_EQ(g_log, "03|n3|");
}

TEST_F(Sched, AfterAResetClassZeroHandsOutRecord29Then28)
{
    std::vector<uint8_t> block = saved_block();
    uint64_t record29 = word_at(block, FREE);
    // Class 1's first free record is 39, ten records above.
    EXPECT_EQ(word_at(block, FREE + 8) - record29, 10u * RECORD);
    add('a', 0);
    // An add moves the head of the free list to the head of the active list; the next one then
    // gets the record 72 bytes lower.
    EXPECT_EQ(word_at(saved_block(), ACTIVE), record29);
    add('b', 0);
    EXPECT_EQ(word_at(saved_block(), ACTIVE), record29 - RECORD);
}

static void reset_then_exit(uint64_t, uint64_t, uint64_t, uint64_t)
{
    PortSchedReset();
    PortSchedExit();
}

TEST_F(Sched, AResetFromATaskThatThenExitsLeavesEveryRecordFreeOnce)
{
    add('a', 0);
    PortSchedAdd(reset_then_exit, 0, 0, 0, 0, 0);
    add('b', 3);
    // The resetting task is newer than 'a' and runs before it in class 0, so neither 'a' nor 'b'
    // has logged anything yet.
    EXPECT_EQ(stderr_of([] { pass(); }), "scheduler reset from inside a task\n");
    // The reset dropped every other task before it could run.
    EXPECT_EQ(g_log, "|");
    // Class 0 has 30 records. If the reset and the exit both freed the task's record, a 31st add
    // could succeed; if neither did, the 30th would fail.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(PortSchedAdd(log_each_pass, 0, 'c', 0, 0, 0), 1) << i;
    EXPECT_EQ(PortSchedAdd(log_each_pass, 0, 'c', 0, 0, 0), 0);
}

TEST_F(Sched, TheStateBlockComesBackWithoutRunningAnything)
{
    add('a', 0);
    add('b', 4);
    PortSchedAdd(exit_at_once, 1, 'x', 0, 0, 0);
    pass();
    std::vector<uint8_t> block = saved_block();
    add('c', 0);
    pass();
    g_log.clear();

    // The coroutines of a and b are still suspended in the pool, so the block is enough here. Task
    // c was added after the save and must drop out of the list.
    ASSERT_EQ(PortSchedStateLoad(block.data()), 0);
    EXPECT_EQ(saved_block(), block);
    EXPECT_EQ(g_log, "");
    pass();
    EXPECT_EQ(g_log, "ab|");
}

static void count_in_a_local(uint64_t name, uint64_t, uint64_t, uint64_t)
{
    // The count exists only on the coroutine's stack, so the digit in the log tells which stack
    // contents a restore brought back.
    for (char runs = '1';; ++runs) {
        g_log += static_cast<char>(name);
        g_log += runs;
        PortSchedYield();
    }
}

TEST_F(Sched, SuspendedTasksComeBackWithTheirStacksAndLists)
{
    CoroutineSnapshot *snapshot = PortCoroSnapshotNew();
    ASSERT_NE(snapshot, nullptr);
    PortSchedAdd(count_in_a_local, 0, 'a', 0, 0, 0);
    PortSchedAdd(count_in_a_local, 2, 'b', 0, 0, 0);
    pass();
    ASSERT_EQ(PortCoroSnapshotCapture(snapshot, nullptr, nullptr), 0);
    std::vector<uint8_t> block = saved_block();
    pass();
    PortSchedAdd(exit_at_once, 0, 'x', 0, 0, 0);
    pass();

    // The stacks must come back first, because the load checks the block's coroutine pointers
    // against the pool.
    ASSERT_EQ(PortCoroSnapshotRestore(snapshot), 0);
    ASSERT_EQ(PortSchedStateLoad(block.data()), 0);
    g_log.clear();
    pass();
    // Three passes have run, so tasks that kept their later stacks would log a4b4. The capture
    // came after the first pass, which makes the next count 2.
    EXPECT_EQ(g_log, "a2b2|");
    PortCoroSnapshotFree(snapshot);
}

// Before a restore the block is judged against the coroutines the snapshot puts back, not
// against the pool as the game has moved it on since.
TEST_F(Sched, ABlockIsJudgedAgainstTheCoroutinesARestorePutsBack)
{
    CoroutineSnapshot *snapshot = PortCoroSnapshotNew();
    ASSERT_NE(snapshot, nullptr);
    PortSchedAdd(count_in_a_local, 1, 'a', 0, 0, 0);
    pass();
    ASSERT_EQ(PortCoroSnapshotCapture(snapshot, nullptr, nullptr), 0);
    std::vector<uint8_t> block = saved_block();
    for (int i = 0; i < CORO_COUNT; ++i) PortCoroFree(PortCoroPoolRecord(i));

    testing::internal::CaptureStderr();
    // Without a snapshot the block is checked against the pool, where its coroutine has just been
    // freed. The next check uses the snapshot's records instead and passes.
    EXPECT_EQ(PortSchedStateCheck(block.data(), nullptr), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(PortSchedStateCheck(block.data(), snapshot), 0);
    ASSERT_EQ(PortCoroSnapshotRestore(snapshot), 0);
    ASSERT_EQ(PortSchedStateLoad(block.data()), 0);
    g_log.clear();
    pass();
    EXPECT_EQ(g_log, "a2|");
    PortCoroSnapshotFree(snapshot);
}

// Needed only for its address, which is a real function that the scheduler has not been told
// about.
static void never_added(uint64_t, uint64_t, uint64_t, uint64_t) {}

TEST_F(Sched, LoadRefusesImpossibleBlocksAndChangesNothing)
{
    add('a', 0);
    add('b', 0);
    add('c', 3);
    pass();
    const std::vector<uint8_t> good = saved_block();
    const uint64_t head = word_at(good, ACTIVE);
    // Gives the address of record 0. No class 1 task was added, so that class's free list still
    // starts at record 39, and subtracting base turns a record pointer into its block offset.
    const uint64_t base = word_at(good, FREE + 8) - 39 * RECORD;
    auto record_at = [&](uint64_t pointer) { return static_cast<size_t>(pointer - base); };
    const size_t head_at = record_at(head);
    const size_t second_at = record_at(word_at(good, head_at + 56));
    // The three tasks hold coroutine records 0 to 2, so this takes record 3. Once freed, it gives
    // an address that lies in the pool but is not in use.
    PortCoroCreate([](void *) {}, nullptr);
    const uint64_t free_coroutine = reinterpret_cast<uint64_t>(PortCoroPoolRecord(3));
    PortCoroFree(PortCoroPoolRecord(3));

    // Within a record the function is at 0, the coroutine at 40, prev at 48, next at 56, the class
    // at 64 and the done flag at 68.
    const struct {
        const char *what;
        size_t at;
        uint64_t value;
    } cases[] = {
        {"active list loops", second_at + 56, head},
        {"head outside the records", ACTIVE, base - RECORD},
        {"head inside a record", ACTIVE, head + 8},
        {"head of another class", ACTIVE + 3 * 8, head},
        {"active record also free", FREE, head},
        {"prev does not match", second_at + 48, 0},
        {"active record without a function", head_at, 0},
        {"coroutine a free pool record", head_at + 40, free_coroutine},
        {"function never added", head_at, reinterpret_cast<uint64_t>(&never_added)},
        {"two tasks on one coroutine", second_at + 40, word_at(good, head_at + 40)},
        {"free record holding a coroutine", record_at(word_at(good, FREE)) + 40, word_at(good, head_at + 40)},
        {"done flag 2", head_at + 68, 2},
        {"class 7", head_at + 64, 7},
        {"a task is running", CURRENT, head},
        {"context outside the pool", CONTEXT, 0x1000},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bad = good;
        // Class and done flag are 4 bytes wide; writing 8 at the class would overwrite the flag
        // too. The list heads and later words are always 8, whatever their remainder by 72.
        size_t size = c.at % RECORD >= 64 && c.at < ACTIVE ? 4 : 8;
        memcpy(bad.data() + c.at, &c.value, size);
        int result = 0;
        EXPECT_NE(stderr_of([&] { result = PortSchedStateLoad(bad.data()); }), "") << c.what;
        EXPECT_EQ(result, -1) << c.what;
        // No case reloads the good state, so a refused load that had changed something would show
        // here.
        EXPECT_EQ(saved_block(), good) << c.what;
    }
}

static void declared_only(uint64_t, uint64_t, uint64_t, uint64_t)
{
    g_log += 'd';
    PortSchedExit();
}

// A state from a run that had added a task this run has not added yet.
TEST_F(Sched, ADeclaredTaskFunctionLoadsBeforeItIsEverAdded)
{
    add('a', 0);
    std::vector<uint8_t> block = saved_block();
    const uint64_t base = word_at(block, FREE + 8) - 39 * RECORD;
    const uint64_t function = reinterpret_cast<uint64_t>(&declared_only);
    // Replaces the function of task a, at the start of its record. The task has not run yet, so
    // its first pass must start the function given by the loaded block.
    memcpy(block.data() + (word_at(block, ACTIVE) - base), &function, 8);
    EXPECT_NE(stderr_of([&] { EXPECT_EQ(PortSchedStateLoad(block.data()), -1); }), "");
    // Makes the address known without adding a task, after which the very block refused above is
    // accepted.
    EXPECT_EQ(PortSchedKnowTask(declared_only), 1);
    ASSERT_EQ(PortSchedStateLoad(block.data()), 0);
    pass();
    EXPECT_EQ(g_log, "d|");
}
