/*
 * Checks the kernel's posted callbacks, interrupt thread and lock with real threads. Callbacks
 * built from Note append a letter to one shared string, store the id of the thread they ran on and
 * signal a semaphore, so a test can compare both the order of delivery and who delivered. Tests
 * that rely on the interrupt thread wait with WaitForRecord before they compare; tests that hold a
 * critical section expect delivery on their own thread as they leave it. The fixture empties the
 * semaphore and the record first, since both are shared by the tests.
 */
#include "tests/kernel/kernel_fixture.h"

#ifdef _WIN32
#include <windows.h>

#include <tlhelp32.h>
#else
#include <dirent.h>
#endif

#include <fstream>
#include <mutex>
#include <thread>

// Callbacks here may run on the interrupt thread: the record is guarded.
static std::mutex g_record_mutex;
static std::string g_record;
static uint64_t g_record_thread;
static QuonOsSemaphore *g_done;

// The letter is a template argument, so each instance is a plain function without captures and
// fits a callback pointer.
template <char C>
void Note()
{
    std::lock_guard<std::mutex> hold(g_record_mutex);
    g_record += C;
    g_record_thread = Quon_OsThreadId();
    Quon_OsSemaphoreSignalOnce(g_done);
}

static std::string Record(void)
{
    std::lock_guard<std::mutex> hold(g_record_mutex);
    return g_record;
}

class KernelThreads : public KernelTest {
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        if (!g_done) g_done = Quon_OsSemaphoreCreate();
        // Takes up signals left by an earlier test, which would otherwise wake this one's first
        // wait too soon.
        while (Quon_OsSemaphoreWait(g_done, 0)) {}
        std::lock_guard<std::mutex> hold(g_record_mutex);
        g_record.clear();
        g_record_thread = 0;
    }
};

static int WaitForRecord(size_t length)
{
    // A wake alone doesn't prove that enough letters arrived, so the length is read again after
    // each wait, and the count of 1000 ends the loop if they never come.
    for (int i = 0; i < 1000 && Record().size() < length; i++) Quon_OsSemaphoreWait(g_done, 10000);
    return Record().size() >= length;
}

template <int N>
void PostedNote()
{
    Note<(char)('a' + N)>();
}

// The comma fold runs left to right, so the posts go out in index order: 0 posts 'a', 16 posts
// 'q'.
template <int... N>
static void PostAll(std::integer_sequence<int, N...>)
{
    (Quon_KernelPost(PostedNote<N>), ...);
}

TEST_F(KernelThreads, SeventeenthPostIsDroppedAndTheRestRunInOrder)
{
    BeginCriticalSection(); // holds every dispatcher back, the interrupt thread's too
    testing::internal::CaptureStderr();
    std::thread poster([] { PostAll(std::make_integer_sequence<int, 17>()); });
    // The join returns while this thread still holds the section, so a post must not wait for the
    // kernel lock.
    poster.join();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Record(), "");
    EndCriticalSection();
    // Sixteen letters, a to p: the seventeenth post, 'q', is the one dropped.
    EXPECT_EQ(Record(), "abcdefghijklmnop");
    EXPECT_EQ(g_record_thread, Quon_OsThreadId());
    EXPECT_NE(err.find("[W]["), std::string::npos) << err;
    EXPECT_NE(err.find("[Quon_KernelPost] dropped a posted interrupt\n"), std::string::npos) << err;
    // The second search starts one past the first match, so a second drop message would fail here.
    EXPECT_EQ(err.find("dropped", err.find("dropped") + 1), std::string::npos) << err;
}

TEST_F(KernelThreads, PostedCallbacksRunBackToBackBeforeLinesTheyPend)
{
    SetVblankCallbackSlot(0, Note<'V'>);
    BeginCriticalSection();
    Quon_KernelPost([] {
        // The blank is raised before 'p' is noted, yet 'V' comes last: the line only pends until
        // the queued posts, 'q' included, have run.
        Quon_RaiseVblank();
        Note<'p'>();
    });
    Quon_KernelPost(Note<'q'>);
    EndCriticalSection();
    EXPECT_EQ(Record(), "pqV");
}

TEST_F(KernelThreads, InterruptThreadRunsAPostWithNoOtherKernelCall)
{
    Quon_KernelPost(Note<'x'>);
    ASSERT_TRUE(WaitForRecord(1));
    EXPECT_EQ(Record(), "x");
    EXPECT_NE(g_record_thread, Quon_OsThreadId());
    EXPECT_EQ(g_irq_thread_state.load(), IRQ_THREAD_RUNNING);
}

#ifdef _WIN32
// The names SDL gives its threads are their descriptions there.
static int ThreadNamed(const char *name)
{
    using Describe = HRESULT(WINAPI *)(HANDLE, PWSTR *);
    // Looked up at run time because older Windows systems don't export it; without it the answer
    // is 0, as for a name not found.
    Describe describe = reinterpret_cast<Describe>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (!describe || all == INVALID_HANDLE_VALUE) return 0;
    std::wstring wanted(name, name + strlen(name));
    int found = 0;
    THREADENTRY32 entry = {};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(all, &entry); more; more = Thread32Next(all, &entry)) {
        // The snapshot holds the threads of the whole system, so other processes are passed over.
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        PWSTR text = nullptr;
        if (thread && SUCCEEDED(describe(thread, &text)) && text) {
            found |= wanted == text;
            LocalFree(text);
        }
        if (thread) CloseHandle(thread);
    }
    CloseHandle(all);
    return found;
}
#else
// On Linux each thread has a directory here whose comm file holds its name, cut by the kernel to
// 15 characters. A thread that ends meanwhile just fails to read.
static int ThreadNamed(const char *name)
{
    DIR *dir = opendir("/proc/self/task");
    if (!dir) return 0;
    int found = 0;
    while (dirent *entry = readdir(dir)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) found = 1;
    }
    closedir(dir);
    return found;
}
#endif

TEST_F(KernelThreads, InterruptThreadDeliversATimedCounterWhenItsDeadlinePasses)
{
    ActivateEvent(RegisterEvent(EVENT_ROOT_COUNTER_2, 2, EVENT_MODE_HANDLER, Note<'e'>));
    SetInterruptHandler(IRQ_ROOT_COUNTER_2, Note<'h'>);
    EXPECT_TRUE(ThreadNamed("quon_irq"));
    StartRootCounter(2, 35280, ROOT_MODE_INTERRUPT);
    g_fake_now += 8332;
    EnableRootCounterInterrupt(2); // wakes the thread: still early
    EXPECT_EQ(Record(), "");
    // 35280 counts fall due at 8333 on the fake clock: 8332 was one short. No kernel call follows,
    // so the thread has to notice the deadline itself.
    g_fake_now += 1;
    ASSERT_TRUE(WaitForRecord(2));
    EXPECT_EQ(Record(), "eh");
    EXPECT_NE(g_record_thread, Quon_OsThreadId());
    SetInterruptHandler(IRQ_ROOT_COUNTER_2, nullptr);
}

// A plain counter bumped only under the kernel lock, from three threads: the
// thread sanitizer sees any gap in the exclusion.
static int g_unguarded;

TEST_F(KernelThreads, LockExcludesOtherThreads)
{
    const int rounds = 2000;
    g_unguarded = 0;
    SetVblankCallbackSlot(0, [] { g_unguarded++; });
    ActivateEvent(RegisterEvent(0x500, 1, EVENT_MODE_HANDLER, [] { g_unguarded++; }));
    std::thread sections([] {
        for (int i = 0; i < rounds; i++) {
            BeginCriticalSection();
            g_unguarded++;
            EndCriticalSection();
        }
    });
    std::thread raiser([] {
        for (int i = 0; i < rounds; i++) Quon_KernelRaise(0x500, 1);
    });
    for (int i = 0; i < rounds; i++) Quon_RaiseVblank();
    sections.join();
    raiser.join();
    Quon_KernelLock();
    // 2000 sections, 2000 raises and 2000 blanks add one each: 6000. A lower total means a lost
    // update or a raise that was merged or dropped.
    EXPECT_EQ(g_unguarded, 3 * rounds);
    Quon_KernelUnlock();
}

TEST_F(KernelThreads, UnlockByAThreadThatDoesNotOwnTheLockIsIgnored)
{
    static QuonOsSemaphore *held = Quon_OsSemaphoreCreate();
    static QuonOsSemaphore *release = Quon_OsSemaphoreCreate();
    static std::atomic<uint64_t> holder;
    std::thread owner([] {
        BeginCriticalSection();
        holder = Quon_OsThreadId();
        Quon_OsSemaphoreSignalOnce(held);
        Quon_OsSemaphoreWait(release, QUON_OS_WAIT_FOREVER);
        EndCriticalSection();
    });
    Quon_OsSemaphoreWait(held, QUON_OS_WAIT_FOREVER);
    // Neither call comes from the owner, so the owner's id must stay as it was.
    Quon_KernelUnlock();
    EndCriticalSection();
    EXPECT_EQ(g_kernel_lock.owner.load(), holder.load());
    Quon_OsSemaphoreSignalOnce(release);
    owner.join();
    Quon_KernelLock();
    EXPECT_TRUE(KernelOwnsLock());
    Quon_KernelUnlock();
}

TEST_F(KernelThreads, AwaitInsideACriticalSectionLetsAnotherThreadDeliver)
{
    static uint32_t descriptor;
    descriptor = RegisterEvent(EVENT_CARD, 4, EVENT_MODE_FLAG, nullptr);
    ActivateEvent(descriptor);
    BeginCriticalSection();
    std::thread card([] { Quon_KernelRaise(EVENT_CARD, 4); });
    // The raise can be delivered only if the wait gives up the lock meanwhile; on return the
    // section must be held again, as the next two checks show.
    EXPECT_EQ(AwaitEvent(descriptor), 1);
    EXPECT_TRUE(KernelOwnsLock());
    EXPECT_TRUE(g_kernel_lock.critical.load());
    EndCriticalSection();
    card.join();
    EXPECT_EQ(g_kernel_events[0].state.load(), EVENT_ENABLED);
}
