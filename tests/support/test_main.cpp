#include "platform/plat_signal.h"
#include "tests/support/temp_folders.h"
#include "tests/support/under_wine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include <tlhelp32.h>

// A process that ends itself under Wine has its other threads killed wherever they are, and
// its own thread then completes the reads they left, copying the data under Wine's memory
// lock. A thread killed inside that lock leaves it locked, and the ending thread waits on it
// for good, its results already out. A suspended thread is never inside the lock (Wine holds
// a suspension off until the thread leaves it): every other thread is suspended first, and
// known to be once its context can be read.
static void suspend_other_threads(void)
{
    DWORD self = GetCurrentThreadId(), process = GetCurrentProcessId();
    HANDLE threads[256];
    int n = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more && n < 256; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, entry.th32ThreadID);
        if (thread) threads[n++] = thread;
    }
    CloseHandle(snapshot);
    // From here on nothing that another thread may hold a lock of (the heap, the C library).
    for (int i = 0; i < n; i++) SuspendThread(threads[i]);
    for (int i = 0; i < n; i++) {
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(threads[i], &context);
    }
}
#endif

int main(int argc, char **argv)
{
    // As the program's own start does, so that the file layer's cases meet a limit as it would.
    Plat_FileSizeLimitFailsWrites();
    Plat_BrokenPipesFailWrites();
    // First, so that it runs after every exit handler the tests add, which may still write there.
    atexit(TempFoldersRemove);
#ifdef _WIN32
    // SDL's quit unloads xinput1_4.dll, whose input thread under Wine then returns into the
    // unloaded code and ends the test with a fault after its results: kept loaded here, the
    // thread lives on until the test ends.
    bool wine = UnderWine();
    if (wine) LoadLibraryW(L"xinput1_4.dll");
#endif
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
#ifdef _WIN32
    // Once a process under Wine has told the server it is ending, Wine kills it if it has not
    // left within half a second; on a loaded machine its libraries' exit can take longer, and
    // the runner, which sees the Linux process, would call a passed test killed. The results
    // are out by now, so the test ends at once with them, its temporary folders removed first
    // as no exit handler will.
    if (wine) {
        TempFoldersRemove();
        fflush(nullptr);
        suspend_other_threads();
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    }
#endif
    return result;
}
