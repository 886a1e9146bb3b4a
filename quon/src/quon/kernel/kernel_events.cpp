/*
 * Keeps a fixed table of events that deliveries match by class and spec. RegisterEvent takes a
 * free slot and leaves it disabled, and ActivateEvent enables it. A delivery then calls the
 * handler of a handler event, or marks a flag event as fired until CheckEvent or AwaitEvent takes
 * the mark and enables it again. Table changes and deliveries run under the kernel lock, while the
 * mark is taken by an atomic exchange without it.
 */
#include "quon/kernel/kernel_internal.h"
#include "quon/log/log.h"

KernelEvent g_kernel_events[KERNEL_EVENT_SLOTS];
// Lets a delivery skip the semaphore while no thread is waiting.
std::atomic<int32_t> g_kernel_event_waiters;

static int EventSlot(uint32_t descriptor)
{
    uint32_t slot = descriptor & 0xFFFFu;
    // 0xF1000003 is slot 3. The 0xFFFFFFFF of a failed registration gives 0xFFFF, which is out of
    // range, so later calls with it return 0.
    return slot < KERNEL_EVENT_SLOTS ? (int)slot : -1;
}

static int RearmFired(KernelEvent &event)
{
    int32_t expected = EVENT_FIRED;
    // Succeeds only from the fired state, so two threads cannot both take one firing, and a
    // disabled or freed slot is not enabled by accident.
    return event.state.compare_exchange_strong(expected, EVENT_ENABLED);
}

void Quon_DeliverEvent(uint32_t event_class, uint32_t spec)
{
    int fired = 0;
    for (KernelEvent &event : g_kernel_events) {
        // A flag event that has already fired is no longer enabled and is passed over, so repeated
        // signals before a check count once.
        if (event.state.load() != EVENT_ENABLED || event.event_class != event_class || event.spec != spec) continue;
        if (event.mode == EVENT_MODE_HANDLER) {
            if (event.handler) event.handler();
        } else if (event.mode == EVENT_MODE_FLAG) {
            int32_t expected = EVENT_ENABLED;
            if (event.state.compare_exchange_strong(expected, EVENT_FIRED)) fired = 1;
        }
    }
    // One signal, however many events fired. It may wake a thread waiting for another event, so
    // AwaitLoop checks again after each wait and limits its length.
    if (fired && g_kernel_event_waiters.load() != 0) Quon_OsSemaphoreSignalOnce(g_kernel_lock.event_semaphore);
}

uint32_t RegisterEvent(uint32_t event_class, uint32_t spec, uint32_t mode, QuonCallback handler)
{
    uint32_t descriptor = 0xFFFFFFFFu;
    Quon_KernelLock();
    for (int slot = 0; slot < KERNEL_EVENT_SLOTS; slot++) {
        KernelEvent &event = g_kernel_events[slot];
        // The same class and spec may be registered twice; both slots then receive deliveries.
        // With no free slot the result stays 0xFFFFFFFF.
        if (event.state.load() != EVENT_FREE) continue;
        event.event_class = event_class;
        event.spec = spec;
        event.mode = mode;
        event.handler = handler;
        KernelRememberCallback(KERNEL_EVENT_HANDLER, handler);
        // Stored last, so the slot leaves the free state only once its fields are filled in.
        event.state.exchange(EVENT_DISABLED);
        descriptor = EVENT_DESCRIPTOR_BASE + (uint32_t)slot;
        break;
    }
    Quon_KernelUnlock();
    return descriptor;
}

static int SetEventState(uint32_t descriptor, int32_t state, int only_registered)
{
    int slot = EventSlot(descriptor);
    if (slot < 0) return 0;
    Quon_KernelLock();
    KernelEvent &event = g_kernel_events[slot];
    // The test keeps activating or disabling from claiming a free slot, though the call still
    // returns 1. Enabling an event that has fired discards the firing.
    if (!only_registered || event.state.load() != EVENT_FREE) event.state.exchange(state);
    Quon_KernelUnlock();
    return 1;
}

int UnregisterEvent(uint32_t descriptor)
{
    return SetEventState(descriptor, EVENT_FREE, 0);
}

int ActivateEvent(uint32_t descriptor)
{
    return SetEventState(descriptor, EVENT_ENABLED, 1);
}

int DeactivateEvent(uint32_t descriptor)
{
    return SetEventState(descriptor, EVENT_DISABLED, 1);
}

static int ThreadFailedAndCountersDue(void)
{
    return g_irq_thread_state.load(std::memory_order_relaxed) == IRQ_THREAD_FAILED && KernelDeadlinePassed();
}

int CheckEvent(uint32_t descriptor)
{
    int slot = EventSlot(descriptor);
    if (slot < 0) return 0;
    if (RearmFired(g_kernel_events[slot])) return 1;
    // Without the interrupt thread, counters advance only when someone looks.
    if (ThreadFailedAndCountersDue()) Quon_UpdateRootCounters(nullptr);
    return 0;
}

static int AwaitLoop(KernelEvent &event)
{
    for (;;) {
        if (RearmFired(event)) return 1;
        // An event disabled or unregistered during the wait ends it with 0.
        if (event.state.load() != EVENT_ENABLED) return 0;
        uint32_t slice = 100000;
        if (g_irq_thread_state.load(std::memory_order_relaxed) == IRQ_THREAD_FAILED) {
            if (KernelDeadlinePassed()) Quon_UpdateRootCounters(nullptr);
            // Without the interrupt thread this loop has to move the counters itself, so it wakes
            // more often.
            slice = 1000;
        }
        Quon_OsSemaphoreWait(g_kernel_lock.event_semaphore, slice);
    }
}

int AwaitEvent(uint32_t descriptor)
{
    int slot = EventSlot(descriptor);
    if (slot < 0) return 0;
    KernelEvent &event = g_kernel_events[slot];
    if (RearmFired(event)) return 1;
    if (event.state.load() != EVENT_ENABLED) return 0;
    int in_section = KernelOwnsLock() && g_kernel_lock.critical.load(std::memory_order_relaxed);
    if (KernelOwnsLock() && !in_section) {
        // Holding the lock would keep every deliverer out for good.
        QUON_LOGW("event %08X awaited while the kernel lock is held", descriptor);
        return 0;
    }
    if (in_section) {
        // The section has to be lifted first, because a dispatch returns at once while it is set.
        // The dispatch delivers what was held back, perhaps the awaited event, and the unlock lets
        // other threads deliver during the wait.
        g_kernel_lock.critical.store(0, std::memory_order_relaxed);
        Quon_KernelDispatch();
        Quon_KernelUnlock();
    }
    KernelInit();
    // Counted before the loop's first check, so a delivery that comes between that check and the
    // wait sees a waiter and signals.
    g_kernel_event_waiters.fetch_add(1);
    int result = AwaitLoop(event);
    g_kernel_event_waiters.fetch_sub(1);
    // Enters the section again, so the caller comes back in the state it left.
    if (in_section && !KernelOwnsLock()) {
        Quon_KernelLock();
        g_kernel_lock.critical.store(1, std::memory_order_relaxed);
    }
    return result;
}

void SignalEvent(uint32_t event_class, uint32_t spec)
{
    Quon_KernelLock();
    Quon_DeliverEvent(event_class, spec);
    Quon_KernelUnlock();
}

void RetractEvent(uint32_t event_class, uint32_t spec)
{
    Quon_KernelLock();
    // Takes back a firing nobody has collected; the event stays enabled. Handler events have
    // nothing to take back, as their handler ran on delivery.
    for (KernelEvent &event : g_kernel_events)
        if (event.event_class == event_class && event.spec == spec && event.mode == EVENT_MODE_FLAG) RearmFired(event);
    Quon_KernelUnlock();
}
