#include "platform/sdl3_os.h"

#include "quon/log/log.h"

#include <SDL3/SDL.h>

#include <atomic>

static std::atomic<QuonOsClockFn> g_clock{nullptr};

uint64_t Quon_OsTimeUs(void)
{
    QuonOsClockFn clock = g_clock.load(std::memory_order_acquire);
    if (clock) return clock();
    return SDL_GetTicksNS() / 1000u;
}

QuonOsClockFn Quon_OsSetClock(QuonOsClockFn clock)
{
    return g_clock.exchange(clock, std::memory_order_acq_rel);
}

uint64_t Quon_OsThreadId(void)
{
    return (uint64_t)SDL_GetCurrentThreadID();
}

QuonOsMutex *Quon_OsMutexCreate(void)
{
    return (QuonOsMutex *)SDL_CreateMutex();
}

void Quon_OsMutexLock(QuonOsMutex *mutex)
{
    SDL_LockMutex((SDL_Mutex *)mutex);
}

void Quon_OsMutexUnlock(QuonOsMutex *mutex)
{
    SDL_UnlockMutex((SDL_Mutex *)mutex);
}

QuonOsSemaphore *Quon_OsSemaphoreCreate(void)
{
    return (QuonOsSemaphore *)SDL_CreateSemaphore(0);
}

void Quon_OsSemaphoreSignalOnce(QuonOsSemaphore *semaphore)
{
    SDL_Semaphore *s = (SDL_Semaphore *)semaphore;
    // Check-then-signal can race to a count of 2; waiters re-check, so a
    // spare wake-up costs one loop.
    if (s && SDL_GetSemaphoreValue(s) == 0) SDL_SignalSemaphore(s);
}

uint32_t Quon_OsWaitMilliseconds(uint32_t microseconds)
{
    // 64 bits: the rounding would wrap near 0xFFFFFFFF.
    return (uint32_t)(((uint64_t)microseconds + 999u) / 1000u);
}

int Quon_OsSemaphoreWait(QuonOsSemaphore *semaphore, uint32_t microseconds)
{
    SDL_Semaphore *s = (SDL_Semaphore *)semaphore;
    if (!s) return 0;
    if (microseconds == QUON_OS_WAIT_FOREVER) {
        SDL_WaitSemaphore(s);
        return 1;
    }
    return SDL_WaitSemaphoreTimeout(s, (Sint32)Quon_OsWaitMilliseconds(microseconds)) ? 1 : 0;
}

struct OsThreadStart {
    void (*body)(void);
    SDL_Semaphore *detached;
};

static int OsThreadEntry(void *data)
{
    OsThreadStart *start = (OsThreadStart *)data;
    // SDL 3.2 never joins a thread that ends before it is detached, so the
    // body waits for the detach.
    SDL_WaitSemaphore(start->detached);
    SDL_DestroySemaphore(start->detached);
    void (*body)(void) = start->body;
    delete start;
    // Not granted without privileges on some hosts; the thread runs either way.
    SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    body();
    return 0;
}

int Quon_OsThreadStart(void (*body)(void), const char *name)
{
    OsThreadStart *start = new OsThreadStart{body, SDL_CreateSemaphore(0)};
    SDL_Thread *thread = start->detached ? SDL_CreateThread(OsThreadEntry, name, start) : nullptr;
    if (!thread) {
        QUON_LOGW("cannot start thread %s: %s", name, SDL_GetError());
        SDL_DestroySemaphore(start->detached);
        delete start;
        return -1;
    }
    SDL_DetachThread(thread);
    SDL_SignalSemaphore(start->detached);
    return 0;
}
