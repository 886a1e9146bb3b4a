#include "quon/kernel/kernel_internal.h"
#include "quon/log/log.h"

#include <mutex>

KernelLock g_kernel_lock;

static std::once_flag g_kernel_init_once;

static void KernelCreateObjects(void)
{
    g_kernel_lock.post_mutex = Quon_OsMutexCreate();
    g_kernel_lock.event_semaphore = Quon_OsSemaphoreCreate();
    g_kernel_lock.wake_semaphore = Quon_OsSemaphoreCreate();
    g_kernel_lock.mutex = Quon_OsMutexCreate();
    if (!g_kernel_lock.post_mutex || !g_kernel_lock.event_semaphore || !g_kernel_lock.wake_semaphore ||
        !g_kernel_lock.mutex)
        QUON_LOGE("cannot create the kernel synchronisation objects");
}

// Once only, so that two threads entering the kernel first together cannot
// both create the objects; a failure is reported once and the kernel goes on
// with what exists.
void KernelInit(void)
{
    std::call_once(g_kernel_init_once, KernelCreateObjects);
}

int KernelOwnsLock(void)
{
    return g_kernel_lock.owner.load(std::memory_order_relaxed) == Quon_OsThreadId();
}

void KernelSignalWake(void)
{
    KernelInit();
    Quon_OsSemaphoreSignalOnce(g_kernel_lock.wake_semaphore);
}

void Quon_KernelLock(void)
{
    uint64_t self = Quon_OsThreadId();
    KernelInit();
    if (g_kernel_lock.owner.load(std::memory_order_relaxed) == self) {
        g_kernel_lock.depth += 1;
        return;
    }
    Quon_OsMutexLock(g_kernel_lock.mutex);
    g_kernel_lock.owner.store(self, std::memory_order_relaxed);
    g_kernel_lock.depth = 1;
}

void Quon_KernelUnlock(void)
{
    if (!KernelOwnsLock()) return;
    g_kernel_lock.depth -= 1;
    if (g_kernel_lock.depth > 0) return;
    g_kernel_lock.depth = 0;
    g_kernel_lock.owner.store(0, std::memory_order_relaxed);
    Quon_OsMutexUnlock(g_kernel_lock.mutex);
}

int InInterruptContext(void)
{
    return KernelOwnsLock() && g_kernel_lock.dispatching.load(std::memory_order_relaxed);
}

void BeginCriticalSection(void)
{
    // Sections do not nest, and a handler inside a dispatch already holds the lock.
    if (KernelOwnsLock()) return;
    Quon_KernelLock();
    g_kernel_lock.critical.store(1, std::memory_order_relaxed);
}

void EndCriticalSection(void)
{
    if (!KernelOwnsLock() || !g_kernel_lock.critical.load(std::memory_order_relaxed)) return;
    g_kernel_lock.critical.store(0, std::memory_order_relaxed);
    Quon_KernelDispatch();
    Quon_KernelUnlock();
}
