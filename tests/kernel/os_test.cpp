/*
 * Checks the seeded 15-bit number generator and the layer over SDL that supplies waits,
 * semaphores, mutexes, a clock and threads. The generator keeps one shared state, so a test sets
 * the seed before it draws. The thread test gets its result through a file-level atomic and a
 * semaphore, and the clock test puts SDL's clock back before it ends.
 */
#include "platform/sdl3_os.h"
#include "quon/kernel/rand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

TEST(Rand, SequenceFromSeedZero)
{
    Quon_RandSeedSet(0);
    const int expected[] = {0, 21468, 9988, 22117, 3498};
    for (int value : expected) EXPECT_EQ(Quon_Rand(), value);
}

TEST(Rand, SameSeedRepeatsTheSequenceAndSeedIsReadBack)
{
    Quon_RandSeedSet(0xDEADBEEFu);
    int first[8];
    for (int &v : first) v = Quon_Rand();
    // Read after eight draws. Three more draws follow, so the second seeding starts from a
    // generator that has moved on, and eight equal draws must end at this same seed.
    uint32_t after = Quon_RandSeedGet();
    for (int i = 0; i < 3; i++) Quon_Rand();
    Quon_RandSeedSet(0xDEADBEEFu);
    for (int v : first) EXPECT_EQ(Quon_Rand(), v);
    EXPECT_EQ(Quon_RandSeedGet(), after);
}

TEST(Rand, TheSdksSeedingEntrySetsTheSameSeed)
{
    for (uint32_t seed : {0u, 0xDEADBEEFu}) {
        Quon_RandSeedSet(seed);
        int first[4];
        for (int &v : first) v = Quon_Rand();
        Quon_RandSeed(seed);
        EXPECT_EQ(Quon_RandSeedGet(), seed);
        for (int v : first) EXPECT_EQ(Quon_Rand(), v) << seed;
    }
}

TEST(Rand, ValuesStayIn15Bits)
{
    Quon_RandSeedSet(12345);
    for (int i = 0; i < 10000; i++) {
        int v = Quon_Rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(OsWait, TimeOutsRoundUpToWholeMilliseconds)
{
    // Rounding up keeps a wait from ending early: 1001 us gives 2 ms. The last case catches 32-bit
    // overflow, since adding 999 to 0xFFFFFFFE before dividing would wrap to 997 and give 0 ms.
    struct Case {
        uint32_t us, ms;
    } cases[] = {{0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {100000, 100}, {0xFFFFFFFEu, 4294968u}};
    for (const Case &c : cases) EXPECT_EQ(Quon_OsWaitMilliseconds(c.us), c.ms) << c.us;
}

// The layer never destroys its objects; the tests keep theirs for the process too.
TEST(OsSemaphore, SignalOnceNeverCountsPastOne)
{
    static QuonOsSemaphore *s = Quon_OsSemaphoreCreate();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Quon_OsSemaphoreWait(s, 1000), 0); // starts at 0
    Quon_OsSemaphoreSignalOnce(s);
    Quon_OsSemaphoreSignalOnce(s);
    // The count is one here, so the endless wait returns at once. The timed wait after it finds
    // zero and gives up, which a count of two would not.
    EXPECT_EQ(Quon_OsSemaphoreWait(s, QUON_OS_WAIT_FOREVER), 1);
    EXPECT_EQ(Quon_OsSemaphoreWait(s, 2000), 0);
}

TEST(OsClock, ReplacementIsUsedAndSdlClockComesBack)
{
    // Static, because a lambda passed as a plain function pointer can capture nothing.
    static uint64_t fake = 0x1234567890ull;
    EXPECT_EQ(Quon_OsSetClock([] { return fake; }), nullptr);
    EXPECT_EQ(Quon_OsTimeUs(), 0x1234567890ull);
    fake += 5;
    EXPECT_EQ(Quon_OsTimeUs(), 0x1234567895ull);
    EXPECT_NE(Quon_OsSetClock(nullptr), nullptr);
    uint64_t a = Quon_OsTimeUs();
    uint64_t b = Quon_OsTimeUs();
    EXPECT_LE(a, b);
    EXPECT_LT(b, 0x1234567890ull); // SDL's clock counts from start-up
}

TEST(OsMutex, IsRecursive)
{
    static QuonOsMutex *m = Quon_OsMutexCreate();
    ASSERT_NE(m, nullptr);
    Quon_OsMutexLock(m);
    Quon_OsMutexLock(m);
    Quon_OsMutexUnlock(m);
    Quon_OsMutexUnlock(m);
}

static std::atomic<uint64_t> g_started_thread_id;
static QuonOsSemaphore *g_started;

TEST(OsThread, StartedThreadRunsTheBodyOnItsOwnThread)
{
    g_started = Quon_OsSemaphoreCreate();
    ASSERT_EQ(Quon_OsThreadStart(
                  [] {
                      // Stored before the signal, so once the wait below returns 1 the test reads
                      // the thread's id and not the initial zero.
                      g_started_thread_id = Quon_OsThreadId();
                      Quon_OsSemaphoreSignalOnce(g_started);
                      // SDL 3.2 never frees the record of a detached thread that ends; parked
                      // here, the thread keeps it in reach like the program's own interrupt thread.
                      Quon_OsSemaphoreWait(Quon_OsSemaphoreCreate(), 0xFFFFFFFFu);
                  },
                  "os_test"),
              0);
    ASSERT_EQ(Quon_OsSemaphoreWait(g_started, 10000000), 1);
    EXPECT_NE(g_started_thread_id.load(), 0u);
    EXPECT_NE(g_started_thread_id.load(), Quon_OsThreadId());
}
