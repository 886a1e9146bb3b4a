#pragma once
// Host time, thread identity, locks and threads for the layer, on SDL3.
// Safe from any thread.

#include <cstdint>

struct QuonOsMutex;
struct QuonOsSemaphore;

// Microseconds of the layer's clock: SDL's monotonic clock unless a test
// has replaced it with Quon_OsSetClock.
uint64_t Quon_OsTimeUs(void);

// Replaces the clock behind Quon_OsTimeUs (null restores SDL's); returns the
// previous replacement (null when SDL's was in use).
typedef uint64_t (*QuonOsClockFn)(void);
QuonOsClockFn Quon_OsSetClock(QuonOsClockFn clock);

uint64_t Quon_OsThreadId(void);

// Recursive host mutex; null when it cannot be made (lock and unlock of null do nothing).
QuonOsMutex *Quon_OsMutexCreate(void);
void Quon_OsMutexLock(QuonOsMutex *mutex);
void Quon_OsMutexUnlock(QuonOsMutex *mutex);

// Semaphore with count 0; used as a wake-up hint, not a counter.
QuonOsSemaphore *Quon_OsSemaphoreCreate(void);
// Signals only while the count is 0.
void Quon_OsSemaphoreSignalOnce(QuonOsSemaphore *semaphore);
// 0xFFFFFFFF waits without a time-out; anything else waits at most that
// long, rounded up to whole milliseconds. 1 when the semaphore was taken,
// 0 on a time-out.
enum : uint32_t { QUON_OS_WAIT_FOREVER = 0xFFFFFFFFu };
int Quon_OsSemaphoreWait(QuonOsSemaphore *semaphore, uint32_t microseconds);
// Milliseconds Quon_OsSemaphoreWait waits for a bounded time-out.
uint32_t Quon_OsWaitMilliseconds(uint32_t microseconds);

// Starts a detached thread at high priority running body; 0, or -1 with a W line.
int Quon_OsThreadStart(void (*body)(void), const char *name);
