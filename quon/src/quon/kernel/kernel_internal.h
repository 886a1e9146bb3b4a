#pragma once
// The kernel's static tables, shared by the kernel's own files only. Fields
// read without the kernel lock are atomics; the rest change under the lock.

#include "platform/sdl3_os.h"
#include "quon/kernel/kernel.h"

#include <atomic>
#include <cstdint>

enum : int { KERNEL_RAISED_MAX = 32, KERNEL_POSTED_MAX = 16, KERNEL_ROOT_COUNTERS = 3 };
enum : uint32_t { KERNEL_LINE_BITS = 0x7FFu, KERNEL_DMA_BITS = 0x7Fu };
// A running counter's period in microseconds: the shortest allowed, and 65536 counts of the
// slowest clock (15625 Hz).
enum : uint32_t { ROOT_PERIOD_MIN = 32u, ROOT_PERIOD_MAX = 4194304u };

struct KernelLock {
    QuonOsMutex *mutex;
    std::atomic<uint64_t> owner; // 0 = none
    int32_t depth;
    std::atomic<uint8_t> dispatching;
    std::atomic<uint8_t> critical;
    QuonOsMutex *post_mutex;
    QuonOsSemaphore *event_semaphore; // wakes AwaitEvent
    QuonOsSemaphore *wake_semaphore;  // wakes the interrupt thread
};

struct RaisedEvent {
    uint32_t event_class;
    uint32_t spec;
};

struct KernelInterrupts {
    int32_t interrupts_on;
    std::atomic<uint32_t> mask;
    uint32_t pending;
    uint32_t saved_mask;
    QuonCallback handlers[IRQ_LINE_COUNT];
    QuonCallback vblank_callbacks[KERNEL_VBLANK_SLOTS];
    QuonCallback dma_callbacks[KERNEL_DMA_CHANNELS];
    uint32_t dma_pending;
    std::atomic<int32_t> counter_flags[4];
    RaisedEvent raised[KERNEL_RAISED_MAX];
    int32_t raised_count;
};

// Guarded by the post-queue mutex, not by the kernel lock.
struct KernelPostQueue {
    QuonCallback callbacks[KERNEL_POSTED_MAX];
    std::atomic<int32_t> count;
};

struct KernelEvent {
    std::atomic<int32_t> state; // EventState
    uint32_t event_class;
    uint32_t spec;
    uint32_t mode;
    QuonCallback handler;
};

struct RootCounter {
    uint32_t last;
    uint32_t next;
    uint32_t period; // microseconds; 0 = not running
    uint32_t step;
    uint32_t accumulator;
    uint32_t clock;
    uint32_t ratio;
    uint32_t target;
    int32_t interrupt;
};

enum : int32_t { IRQ_THREAD_NEVER = 0, IRQ_THREAD_RUNNING = 1, IRQ_THREAD_FAILED = -1 };

extern KernelLock g_kernel_lock;
extern KernelInterrupts g_kernel_irq;
extern KernelPostQueue g_kernel_posted;
extern KernelEvent g_kernel_events[KERNEL_EVENT_SLOTS];
extern std::atomic<int32_t> g_kernel_event_waiters;
extern RootCounter g_root_counters[KERNEL_ROOT_COUNTERS];
extern std::atomic<uint32_t> g_root_next_deadline;
extern std::atomic<int32_t> g_irq_thread_state;

void KernelInit(void);
int KernelOwnsLock(void);
// Host time as the kernel keeps it: wrapping microseconds, compared by signed difference.
uint32_t KernelNow(void);
// The caller does not own the lock and the counters' next deadline has passed.
int KernelDeadlinePassed(void);
void KernelSignalWake(void);

// Callbacks the kernel has installed, by the kind of slot they were installed in: a
// restored slot must hold one installed for its own kind.
enum KernelCallbackKind {
    KERNEL_EVENT_HANDLER,
    KERNEL_LINE_HANDLER,
    KERNEL_VBLANK_CALLBACK,
    KERNEL_DMA_CALLBACK,
    KERNEL_CALLBACK_KINDS
};
void KernelRememberCallback(KernelCallbackKind kind, QuonCallback fn);
int KernelKnowsCallback(KernelCallbackKind kind, QuonCallback fn);
