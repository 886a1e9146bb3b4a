/*
 * Tests the table of three game threads: starting, sleeping, restarting, killing and suspending
 * them. The thread bodies append to g_log, and the tests compare that log and the records' states
 * after each step. A frame here is one pass of run_game_threads followed by count_down_sleepers;
 * tests that need to look between the two call them separately. The table must be initialised
 * before a thread is started, which the fixture does.
 */
#include "game/flow/boot.h"
#include "game/flow/credits.h"
#include "game/flow/game_flow.h"
#include "game/main/game_threads.h"
#include "game/main/vblank.h"
#include "game_fixture.h"

#include <string>
#include <vector>

static std::vector<std::string> g_log;

// The letter is a template argument because a thread's entry takes no parameters. Each letter
// gives a separate function that logs "A0", "A1" and so on, one entry for each time it gets to
// run.
template <char Name>
static void sleeper(void)
{
    for (int pass = 0;; pass++) {
        g_log.push_back(std::string(1, Name) + std::to_string(pass));
        sleep_frames(1);
    }
}

static void restarted_body(void)
{
    // Logs the word that the old body stored, which shows whether the record's words survived the
    // restart.
    g_log.push_back("new words=" + std::to_string(CurrentGameThread->words[0]));
    for (;;) sleep_frames(1);
}

static void restarting_body(void)
{
    g_log.push_back("old");
    CurrentGameThread->words[0] = 77;
    // Control does not come back from this call. The line after it would put "old resumed" into
    // the log and make the restart test fail.
    restart_thread(restarted_body);
    g_log.push_back("old resumed");
}

static void starts_record_0(void)
{
    g_log.push_back("C starts A");
    // Run from record 2, this starts a record whose turn in the current pass is already over.
    start_game_thread(0, sleeper<'A'>);
    for (;;) sleep_frames(1);
}

// One frame: the pass, then the vertical blank's countdown.
static void frame()
{
    run_game_threads();
    // A body that called sleep_frames(1) during the pass is brought to 0 here and is ready for the
    // next one.
    count_down_sleepers();
}

class ThreadTable : public GameTest {
  protected:
    void SetUp() override
    {
        // The base goes first because it zeroes the records, stack tops included;
        // init_thread_table then fills them in.
        GameTest::SetUp();
        g_log.clear();
        init_thread_table();
    }
};

TEST_F(ThreadTable, InitSetsStackTopsAndKernelStatusWords)
{
    // A state other than free, so that the check below proves that the initialisation resets it.
    game_thread_record(1)->state = THREAD_SLEEPING;
    init_thread_table();
    // The stack tops lie 0x800 bytes apart, which gives the stacks of records 1 and 2 at most 2048
    // bytes each before they reach the top below.
    const uint32_t tops[3] = {0x1fe400, 0x1fec00, 0x1ff400};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(game_thread_record(i)->state, THREAD_FREE);
        EXPECT_EQ(game_thread_record(i)->stack_top, reinterpret_cast<uint64_t>(ConsoleRamImage + tops[i]));
        // The records are 136 bytes apart, so record 2 starts 272 bytes after record 0.
        EXPECT_EQ(reinterpret_cast<uint8_t *>(game_thread_record(i)) - ConsoleRamImage, 0x1f2000 + 136 * i);
    }
    for (int k = 0; k < 4; k++) {
        uint32_t w;
        memcpy(&w, KernelThreadArea + 192 * k + 148, 4);
        EXPECT_EQ(w, k == 0 ? 0u : 0x40000401u) << "kernel record " << k;
    }
}

TEST_F(ThreadTable, ReadyRecordsRunInOrderOncePerFrame)
{
    // Started in the order 2, 0, 1 to show that the pass follows the record number and not the
    // order of starting.
    start_game_thread(2, sleeper<'C'>);
    start_game_thread(0, sleeper<'A'>);
    start_game_thread(1, sleeper<'B'>);
    frame();
    frame();
    frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"A0", "B0", "C0", "A1", "B1", "C1", "A2", "B2", "C2"}));
    // After a pass the pointer stands one past the last of the three records, so it must not be
    // used as a thread outside a pass.
    EXPECT_EQ(CurrentGameThread, game_thread_record(3));
}

TEST_F(ThreadTable, SleepingRecordIsNotRunWithoutTheCountdown)
{
    start_game_thread(0, sleeper<'A'>);
    run_game_threads();
    // Without a countdown in between, the second pass finds the record still asleep and its count
    // still at 1.
    run_game_threads();
    EXPECT_EQ(g_log, (std::vector<std::string>{"A0"}));
    EXPECT_EQ(game_thread_record(0)->state, THREAD_SLEEPING);
    EXPECT_EQ(game_thread_record(0)->sleep_count, 1);
}

TEST_F(ThreadTable, RestartKeepsTheWordsAndStartsNextPass)
{
    start_game_thread(0, restarting_body);
    start_game_thread(1, sleeper<'B'>);
    start_game_thread(2, sleeper<'C'>);
    frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"old", "B0", "C0"}));
    // The restart is merely noted in the record during this pass; the new body first runs in the
    // next one.
    EXPECT_EQ(game_thread_record(0)->state, THREAD_RESTART);
    EXPECT_EQ(game_thread_record(0)->entry, restarted_body);
    frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"old", "B0", "C0", "new words=77", "B1", "C1"}));
    frame();
    // Six entries so far plus B2 and C2. The new body logs once and then just sleeps, so a ninth
    // entry could only come from the old one.
    EXPECT_EQ(g_log.size(), 8u) << "the old body never resumes";
}

TEST_F(ThreadTable, KillStopsASleeperForGoodAndLeavesAFreeRecordAlone)
{
    start_game_thread(0, sleeper<'A'>);
    frame();
    kill_game_thread(0);
    // Record 1 was not started, so this kill must leave its state and handle as they were.
    kill_game_thread(1);
    EXPECT_EQ(game_thread_record(1)->state, THREAD_FREE);
    EXPECT_EQ(game_thread_record(1)->handle, 0);
    for (int i = 0; i < 3; i++) frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"A0"}));
    EXPECT_EQ(game_thread_record(0)->state, THREAD_FREE);
}

TEST_F(ThreadTable, StartFromALaterRecordRunsInTheNextPass)
{
    start_game_thread(2, starts_record_0);
    frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"C starts A"}));
    EXPECT_EQ(game_thread_record(0)->state, THREAD_READY);
    frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"C starts A", "A0"}));
}

TEST_F(ThreadTable, SuspendedRecordMatchesNoStateAndResumes)
{
    start_game_thread(0, sleeper<'A'>);
    // Suspending adds a flag to the state instead of replacing it. The pass compares the whole
    // value, so a ready record with the flag is passed over, and resuming makes it ready again.
    suspend_game_thread(0);
    frame();
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(game_thread_record(0)->state, THREAD_READY | THREAD_SUSPENDED);
    resume_game_thread(0);
    frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"A0"}));
}

TEST_F(ThreadTable, LauncherSleepsOneFrameThenHandsOverToTheFlow)
{
    AttractActive = 1;
    PromptHold = 0;
    start_game_thread(0, game_thread_launcher);
    run_game_threads();
    EXPECT_EQ(AttractActive, 0);
    EXPECT_EQ(PromptHold, 1);
    EXPECT_EQ(game_thread_record(0)->state, THREAD_SLEEPING);
    EXPECT_EQ(game_thread_record(0)->sleep_count, 1);
    count_down_sleepers();
    run_game_threads();
    EXPECT_EQ(game_thread_record(0)->state, THREAD_RESTART);
    EXPECT_EQ(game_thread_record(0)->entry, game_flow_thread);
    // No countdown is needed before this pass, since a record marked for restart is run without
    // having slept.
    run_game_threads();
    EXPECT_EQ(game_thread_record(0)->state, THREAD_SLEEPING) << "the flow thread ran and slept";
}

TEST_F(ThreadTable, FailedOpenLeavesTheRecordRunningWithoutABody)
{
    // The three records and one more thread take every slot the port has.
    start_game_thread(0, sleeper<'A'>);
    start_game_thread(1, sleeper<'B'>);
    uint32_t extra = OpenTh(sleeper<'X'>, 0, 0);
    // If this open failed, the slots would have run out too early and the failure below would not
    // be the one under test.
    ASSERT_NE(extra, THREAD_OPEN_FAILED);
    testing::internal::CaptureStderr();
    start_game_thread(2, sleeper<'C'>);
    run_game_threads();
    std::string err = testing::internal::GetCapturedStderr();
    // The failed open leaves -1 as the handle, yet the pass still marks the record as running. The
    // log holds no "C0", as there is no thread to switch to.
    EXPECT_EQ(game_thread_record(2)->handle, -1);
    EXPECT_EQ(game_thread_record(2)->state, THREAD_RUNNING);
    EXPECT_NE(err.find("OpenTh: no free thread"), std::string::npos);
    EXPECT_EQ(g_log, (std::vector<std::string>{"A0", "B0"}));
}
