/*
 * Checks the coroutine switch itself: which record a creation takes, when an entry first runs,
 * what survives a switch and which mistakes end the program. The main context and the coroutines
 * take turns, and a switch to another context returns only once something switches back, so each
 * test is one fixed sequence of steps. Entries report through globals or their argument and then
 * park, handing control to the main context whenever they are resumed. Register and stack checks
 * go through the CoroProbe functions, which make their switches by way of CoroProbeSwitch.
 */
#include "port/coro.h"
#include "port/coro_switch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" uint64_t CoroProbeSwitchKeepsRegisters(CoroutineRecord *target);
extern "C" void CoroProbeSwitchWithGarbage(CoroutineRecord *target);
extern "C" void CoroProbeEntryStack(void *argument);

// The probes switch through this: whatever it clobbers must come back too.
extern "C" void CoroProbeSwitch(CoroutineRecord *target)
{
    PortCoroSwitch(target);
}

// Every test starts from and leaves an empty pool.
class Coro : public testing::Test {
  protected:
    void TearDown() override
    {
        // Runs in the main context, where no pool record is the running one; a free of the running
        // record would be ignored.
        for (int i = 0; i < CORO_COUNT; ++i) PortCoroFree(PortCoroPoolRecord(i));
    }
};

static void park(void *)
{
    for (;;) PortCoroSwitch(PortCoroMain());
}

static std::string g_log;

static void log_twice(void *argument)
{
    const char *name = static_cast<const char *>(argument);
    for (int round = 0; round < 2; ++round) {
        g_log += name;
        PortCoroSwitch(PortCoroMain());
    }
    // Both rounds are logged by now, and returning from the entry would abort, so it only hands
    // control back from here on.
    for (;;) PortCoroSwitch(PortCoroMain());
}

TEST_F(Coro, CreateTakesTheLowestFreeRecordAndReusesAFreedOne)
{
    for (int i = 0; i < CORO_COUNT; ++i) ASSERT_EQ(PortCoroCreate(park, nullptr), PortCoroPoolRecord(i));
    // Every other record is in use, so the next creation can take only this one.
    PortCoroFree(PortCoroPoolRecord(5));
    EXPECT_EQ(PortCoroPoolRecord(5)->in_use, 0);
    EXPECT_EQ(PortCoroCreate(park, nullptr), PortCoroPoolRecord(5));
}

TEST_F(Coro, CreateWithThePoolFullAborts)
{
    for (int i = 0; i < CORO_COUNT; ++i) PortCoroCreate(park, nullptr);
    // The statement runs in a child process, so its abort does not end the test run, and the pool
    // here stays full until TearDown.
    EXPECT_DEATH(PortCoroCreate(park, nullptr), "^PortCoroCreate: coroutine pool exhausted\n");
}

TEST_F(Coro, ANewCoroutineRunsOnlyAtItsFirstSwitchAndResumesWhereItLeft)
{
    g_log.clear();
    CoroutineRecord *a = PortCoroCreate(log_twice, const_cast<char *>("a"));
    CoroutineRecord *b = PortCoroCreate(log_twice, const_cast<char *>("b"));
    EXPECT_EQ(g_log, "");
    PortCoroSwitch(a);
    PortCoroSwitch(b);
    PortCoroSwitch(b);
    PortCoroSwitch(a);
    EXPECT_EQ(g_log, "abba");
    EXPECT_EQ(PortCoroCurrent(), PortCoroMain());
}

static CoroutineRecord *g_self;
static int g_self_switch_returned;

static void switch_to_self(void *)
{
    g_self = PortCoroCurrent();
    // Had this switch left the coroutine, the flag below would still be 0 when the main context
    // looks at it.
    PortCoroSwitch(g_self);
    g_self_switch_returned = 1;
    park(nullptr);
}

TEST_F(Coro, SwitchToTheRunningContextReturnsAtOnce)
{
    PortCoroSwitch(PortCoroMain());
    EXPECT_EQ(PortCoroCurrent(), PortCoroMain());

    CoroutineRecord *c = PortCoroCreate(switch_to_self, nullptr);
    PortCoroSwitch(c);
    EXPECT_EQ(g_self, c);
    EXPECT_EQ(g_self_switch_returned, 1);
}

static CoroutineRecord *g_chain_next;

static void hand_on(void *argument)
{
    // Counted before the switch, so it tells how often the entry was started and not how often it
    // was resumed.
    ++*static_cast<int *>(argument);
    PortCoroSwitch(g_chain_next);
    park(nullptr);
}

TEST_F(Coro, CoroutinesSwitchToEachOtherAndBack)
{
    int runs = 0;
    CoroutineRecord *first = PortCoroCreate(hand_on, &runs);
    CoroutineRecord *second = PortCoroCreate(park, nullptr);
    // Must be set before first runs, because hand_on reads it when it makes its switch.
    g_chain_next = second;
    PortCoroSwitch(first);
    // second parks by switching to main; first is left suspended inside its switch.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(PortCoroCurrent(), PortCoroMain());
    g_chain_next = PortCoroMain();
    // Resumes first just after its switch to second, from where park returns to the main context.
    // The entry does not start again, so runs stays 1.
    PortCoroSwitch(first);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(PortCoroCurrent(), PortCoroMain());
}

extern "C" void CoroProbeEntryStackDone(void *)
{
    // Does not return, so a coroutine that gets here stays suspended instead of falling out of its
    // entry.
    park(nullptr);
}

TEST_F(Coro, EntryStartsWithTheStackAlignedAsForACall)
{
    uint64_t sp = 0;
    CoroutineRecord *c = PortCoroCreate(CoroProbeEntryStack, &sp);
    PortCoroSwitch(c);
    uint64_t start = reinterpret_cast<uint64_t>(PortCoroStackStart(PortCoroIndex(c)));
    // On x86-64 a call pushes an 8-byte return address onto a 16-byte aligned stack, so a function
    // begins with a remainder of 8. With any other value, aligned stack accesses in compiled code
    // can fault.
    EXPECT_EQ(sp % 16, 8u);
    EXPECT_GT(sp, start);
    EXPECT_LT(sp, start + CORO_STACK_SIZE);
}

static uint64_t g_coroutine_mask;

static void garbage_then_probe(void *)
{
    // Matches the 100 probes the main context makes first: this side clobbers registers while the
    // other checks its own. After that the roles are swapped.
    for (int i = 0; i < 100; ++i) CoroProbeSwitchWithGarbage(PortCoroMain());
    for (;;) g_coroutine_mask |= CoroProbeSwitchKeepsRegisters(PortCoroMain());
}

TEST_F(Coro, CalleeSavedRegistersSurviveSwitchesBothWays)
{
    CoroutineRecord *c = PortCoroCreate(garbage_then_probe, nullptr);
    uint64_t main_mask = 0;
    for (int i = 0; i < 100; ++i) main_mask |= CoroProbeSwitchKeepsRegisters(c);
    EXPECT_EQ(main_mask, 0u);
    // The coroutine now probes while the main context clobbers.
    g_coroutine_mask = 0;
    // With one switch per probe call, the first of these only ends the coroutine's last garbage
    // switch and starts its first probe, so 99 probe results are in the mask when the loop ends.
    for (int i = 0; i < 100; ++i) CoroProbeSwitchWithGarbage(c);
    EXPECT_EQ(g_coroutine_mask, 0u);
}

static int g_laps;

static void lap(void *argument)
{
    for (;;) {
        ++g_laps;
        PortCoroSwitch(static_cast<CoroutineRecord *>(argument));
    }
}

TEST_F(Coro, ManySwitchesLeaveEveryStackWhereItWas)
{
    g_laps = 0;
    // main -> a -> b -> main, each hop a switch.
    CoroutineRecord *b = PortCoroCreate(lap, PortCoroMain());
    // Needs b to exist already, because the argument is the context that a switches to.
    CoroutineRecord *a = PortCoroCreate(lap, b);
    PortCoroSwitch(a);
    // Read after one full round, when both coroutines are suspended inside lap. Before its first
    // run a record holds the pointer prepared at creation, which is no fair comparison.
    const uint64_t a_sp = a->saved_sp;
    const uint64_t b_sp = b->saved_sp;
    for (int i = 1; i < 100000; ++i) PortCoroSwitch(a);
    // Each round adds two laps, and 1 + 99,999 rounds make 200,000. Leaving one 8-byte word behind
    // per round would move a saved pointer by 799,992 bytes.
    EXPECT_EQ(g_laps, 200000);
    EXPECT_EQ(a->saved_sp, a_sp);
    EXPECT_EQ(b->saved_sp, b_sp);
}

struct Counted {
    int *count;
    ~Counted()
    {
        ++*count;
    }
};

// Kept out of line so that each level is a real frame with its own guard. A throw from depth d
// destroys d + 1 guards, so depth 5 destroys 6, and three rounds give the 18 expected below.
[[gnu::noinline]] static void throw_from_depth(int depth, int *destroyed)
{
    Counted guard{destroyed};
    if (depth == 0) throw std::runtime_error("deep");
    throw_from_depth(depth - 1, destroyed);
}

static int g_caught;
static int g_destroyed;

static void catch_each_round(void *)
{
    for (;;) {
        try {
            throw_from_depth(5, &g_destroyed);
        } catch (const std::runtime_error &error) {
            if (std::string(error.what()) == "deep") ++g_caught;
        }
        // Placed after the handler has ended. The C++ runtime keeps its caught exceptions per
        // thread, which both contexts share, so switching away inside a handler could mix them up.
        PortCoroSwitch(PortCoroMain());
    }
}

TEST_F(Coro, AnExceptionCaughtInsideACoroutineUnwindsItsFramesEachTimeItRuns)
{
    g_caught = 0;
    g_destroyed = 0;
    CoroutineRecord *c = PortCoroCreate(catch_each_round, nullptr);
    for (int i = 0; i < 3; ++i) PortCoroSwitch(c);
    EXPECT_EQ(g_caught, 3);
    EXPECT_EQ(g_destroyed, 18);
    // The main context's own exceptions still work after it.
    EXPECT_THROW(throw_from_depth(0, &g_destroyed), std::runtime_error);
}

static void throw_uncaught(void *)
{
    throw std::runtime_error("nobody catches this");
}

TEST_F(Coro, AnExceptionNoFrameOfTheCoroutineCatchesEndsTheProgramWithItsMessage)
{
    CoroutineRecord *c = PortCoroCreate(throw_uncaught, nullptr);
    EXPECT_DEATH(PortCoroSwitch(c), "nobody catches this");
}

// A frame of many pages: the compiler probes each page on the way down.
[[gnu::noinline]] static int sum_of_a_large_frame(void)
{
    // volatile forces the stores and loads to happen, so the frame is really touched across its 64
    // KiB.
    volatile unsigned char bytes[64 * 1024];
    // 65536 / 512 gives 128 steps, which store 1 to 128, and each value fits in an unsigned char.
    for (unsigned i = 0; i < sizeof bytes; i += 512) bytes[i] = static_cast<unsigned char>(1 + i / 512);
    int sum = 0;
    for (unsigned i = 0; i < sizeof bytes; i += 512) sum += bytes[i];
    return sum;
}

static int g_large_sums[2];

static void large_frame_twice(void *)
{
    g_large_sums[0] = sum_of_a_large_frame();
    PortCoroSwitch(PortCoroMain());
    // Goes over the stack pages touched by the first call, after a switch away and back.
    g_large_sums[1] = sum_of_a_large_frame();
    park(nullptr);
}

TEST_F(Coro, AFrameLargerThanAPageRunsInsideACoroutine)
{
    CoroutineRecord *c = PortCoroCreate(large_frame_twice, nullptr);
    PortCoroSwitch(c);
    PortCoroSwitch(c);
    // 1 + 2 + ... + 128.
    EXPECT_EQ(g_large_sums[0], 8256);
    EXPECT_EQ(g_large_sums[1], 8256);
}

#if defined(_WIN32)
static uint64_t g_bounds_inside[CORO_TIB_WORDS];

static void note_bounds(void *)
{
    for (;;) {
        PortCoroTibGet(g_bounds_inside);
        PortCoroSwitch(PortCoroMain());
    }
}

TEST_F(Coro, TheThreadBlockDescribesTheRunningContextsStack)
{
    uint64_t before[CORO_TIB_WORDS];
    PortCoroTibGet(before);
    CoroutineRecord *c = PortCoroCreate(note_bounds, nullptr);
    PortCoroSwitch(c);
    const uint64_t start = reinterpret_cast<uint64_t>(PortCoroStackStart(PortCoroIndex(c)));
    // The stack grows down, so its base in word 0 is the high end and its limit in word 1 the low
    // end.
    EXPECT_EQ(g_bounds_inside[0], start + CORO_STACK_SIZE);
    EXPECT_EQ(g_bounds_inside[1], start);
    EXPECT_EQ(g_bounds_inside[2], start);
    EXPECT_EQ(g_bounds_inside[3], CORO_TIB_NO_FRAMES);
    uint64_t after[CORO_TIB_WORDS];
    PortCoroTibGet(after);
    // Bounds left over from the coroutine would make Windows judge the main stack by the wrong
    // range.
    for (int i = 0; i < CORO_TIB_WORDS; ++i) EXPECT_EQ(after[i], before[i]) << "word " << i;
}
#endif

static CoroutineRecord g_before;
static CoroutineRecord g_after;

static void free_self(void *)
{
    g_before = *PortCoroCurrent();
    // This code is still running on the record's stack. If the free took effect, a new coroutine
    // could be given the same stack, so the call must change nothing.
    PortCoroFree(PortCoroCurrent());
    g_after = *PortCoroCurrent();
    park(nullptr);
}

TEST_F(Coro, FreeIgnoresNullTheMainRecordAndTheRunningRecord)
{
    PortCoroFree(nullptr);
    PortCoroFree(PortCoroMain());
    EXPECT_EQ(PortCoroMain()->in_use, 1);

    CoroutineRecord *c = PortCoroCreate(free_self, nullptr);
    PortCoroSwitch(c);
    EXPECT_EQ(g_after.in_use, 1);
    EXPECT_EQ(g_after.entry, g_before.entry);
    EXPECT_EQ(c->in_use, 1);

    // The coroutine is now suspended and no longer running, so the same call takes effect and
    // clears the record.
    PortCoroFree(c);
    EXPECT_EQ(c->in_use, 0);
    EXPECT_EQ(c->saved_sp, 0u);
    EXPECT_EQ(c->entry, nullptr);
}

static void return_at_once(void *) {}

TEST_F(Coro, AnEntryThatReturnsAborts)
{
    CoroutineRecord *c = PortCoroCreate(return_at_once, nullptr);
    EXPECT_DEATH(PortCoroSwitch(c), "^coroutine entry returned\n");
}
