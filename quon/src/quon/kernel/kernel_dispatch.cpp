/*
 * Turns interrupt lines, raised events and posted callbacks into handler calls. Each kind of work
 * has its own store, and Quon_KernelDispatch empties them by priority: lines, then events, then
 * posts, looking at the lines again after each step. Raising takes the kernel lock, records the
 * work and dispatches at once, while a post is only queued and the interrupt thread woken.
 * Handlers run with the dispatching flag set, so work they raise is recorded and delivered by the
 * loop already running.
 */
#include "quon/kernel/kernel_internal.h"
#include "quon/log/log.h"

KernelInterrupts g_kernel_irq = {
    1, {0x001u}, 0, 0, {Quon_VblankDispatch}, {}, {}, 0, {{1}, {1}, {1}, {1}}, {}, 0,
};
KernelPostQueue g_kernel_posted;

static void DeliverDmaCallbacks(void)
{
    uint32_t done = g_kernel_irq.dma_pending;
    // Cleared before the callbacks run, so a channel that finishes again inside one sets its bit
    // afresh and gets another delivery.
    g_kernel_irq.dma_pending = 0;
    for (int channel = 0; channel < KERNEL_DMA_CHANNELS; channel++) {
        QuonCallback fn = g_kernel_irq.dma_callbacks[channel];
        if ((done >> channel & 1u) && fn) fn();
    }
}

void Quon_DeliverInterrupt(int line)
{
    if ((unsigned)line >= IRQ_LINE_COUNT) return;
    // Cleared first for the same reason: a line raised again by its own handler stays pending for
    // the next round. Clearing it afterwards would lose that interrupt.
    g_kernel_irq.pending &= ~(1u << line);
    if (line >= IRQ_ROOT_COUNTER_0 && line <= IRQ_ROOT_COUNTER_2) {
        Quon_DeliverEvent(EVENT_ROOT_COUNTER_0 + (uint32_t)(line - IRQ_ROOT_COUNTER_0), 2);
    } else if (line == IRQ_DMA) {
        DeliverDmaCallbacks();
    } else if (line == IRQ_VBLANK) {
        Quon_DeliverEvent(EVENT_VBLANK, 2);
        Quon_DeliverEvent(EVENT_SYSTEM_VBLANK, 0x1000);
    }
    QuonCallback handler = g_kernel_irq.handlers[line];
    if (handler) handler();
}

static int TakeRaisedEvent(RaisedEvent *out)
{
    if (g_kernel_irq.raised_count <= 0) return 0;
    *out = g_kernel_irq.raised[0];
    // The count drops before the shift, so the loop moves just the entries that remain: of three,
    // the last two. Events leave in the order they were raised.
    g_kernel_irq.raised_count -= 1;
    for (int i = 0; i < g_kernel_irq.raised_count; i++) g_kernel_irq.raised[i] = g_kernel_irq.raised[i + 1];
    return 1;
}

// Back to back without a look at the lines in between; each callback runs
// outside the post-queue mutex so that it may post again.
static void RunPostedCallbacks(void)
{
    for (;;) {
        Quon_OsMutexLock(g_kernel_lock.post_mutex);
        int32_t count = g_kernel_posted.count.load(std::memory_order_relaxed);
        if (count <= 0) {
            Quon_OsMutexUnlock(g_kernel_lock.post_mutex);
            return;
        }
        QuonCallback fn = g_kernel_posted.callbacks[0];
        for (int i = 0; i + 1 < count; i++) g_kernel_posted.callbacks[i] = g_kernel_posted.callbacks[i + 1];
        g_kernel_posted.count.store(count - 1, std::memory_order_relaxed);
        Quon_OsMutexUnlock(g_kernel_lock.post_mutex);
        // An empty entry ends this run, but posts behind it are not lost: the dispatch loop sees
        // the count and comes back.
        if (!fn) return;
        fn();
    }
}

void Quon_KernelDispatch(void)
{
    // A nested dispatch is absorbed by the running one; a critical section
    // holds everything back until it ends.
    if (g_kernel_lock.dispatching.load(std::memory_order_relaxed) ||
        g_kernel_lock.critical.load(std::memory_order_relaxed))
        return;
    g_kernel_lock.dispatching.store(1, std::memory_order_relaxed);
    for (;;) {
        // A masked line stays pending until the mask admits it. The lowest line goes first: with 0
        // and 3 both pending, the vertical blank precedes DMA. The zero test below also guards
        // __builtin_ctz, which is undefined for 0.
        uint32_t lines = g_kernel_irq.mask.load(std::memory_order_relaxed) & g_kernel_irq.pending & KERNEL_LINE_BITS;
        RaisedEvent event;
        if (lines) {
            Quon_DeliverInterrupt(__builtin_ctz(lines));
        } else if (TakeRaisedEvent(&event)) {
            Quon_DeliverEvent(event.event_class, event.spec);
        } else if (g_kernel_posted.count.load(std::memory_order_relaxed) > 0) {
            RunPostedCallbacks();
        } else {
            break;
        }
    }
    g_kernel_lock.dispatching.store(0, std::memory_order_relaxed);
}

void Quon_KernelRaise(uint32_t event_class, uint32_t spec)
{
    Quon_KernelLock();
    // A full list drops the new event and keeps the older ones; the dispatch below still runs.
    if (g_kernel_irq.raised_count >= KERNEL_RAISED_MAX) {
        QUON_LOGW("dropped event %08X/%04X", event_class, spec);
    } else {
        g_kernel_irq.raised[g_kernel_irq.raised_count++] = RaisedEvent{event_class, spec};
    }
    Quon_KernelDispatch();
    Quon_KernelUnlock();
}

void Quon_KernelPost(QuonCallback fn)
{
    KernelInit();
    // The queue is guarded by this mutex rather than the kernel lock, which a dispatching thread
    // holds while handlers run.
    Quon_OsMutexLock(g_kernel_lock.post_mutex);
    int32_t count = g_kernel_posted.count.load(std::memory_order_relaxed);
    int dropped = count >= KERNEL_POSTED_MAX;
    if (!dropped) {
        g_kernel_posted.callbacks[count] = fn;
        g_kernel_posted.count.store(count + 1, std::memory_order_relaxed);
    }
    Quon_OsMutexUnlock(g_kernel_lock.post_mutex);
    if (dropped) QUON_LOGW("dropped a posted interrupt");
    Quon_KernelStartIrqThread();
    // Signalled even after a drop, since a full queue is in need of draining.
    KernelSignalWake();
}

void Quon_RaiseVblank(void)
{
    if (g_irq_thread_state.load(std::memory_order_relaxed) != IRQ_THREAD_NEVER && KernelDeadlinePassed())
        Quon_UpdateRootCounters(nullptr);
    Quon_KernelLock();
    // One bit per line: blanks raised again before delivery, as in a critical section, merge into
    // one.
    g_kernel_irq.pending |= 1u << IRQ_VBLANK;
    Quon_KernelDispatch();
    Quon_KernelUnlock();
}

void Quon_VblankDispatch(void)
{
    for (int slot = 0; slot < KERNEL_VBLANK_SLOTS; slot++) {
        // Each slot is read when its turn comes, so a callback can change a later slot within the
        // same blank.
        QuonCallback fn = g_kernel_irq.vblank_callbacks[slot];
        if (fn) fn();
    }
}

void Quon_DmaChannelDone(int channel)
{
    if ((unsigned)channel >= KERNEL_DMA_CHANNELS) return;
    Quon_KernelLock();
    // Without a callback the completion is dropped, not kept, and the DMA line is not raised.
    // Installing a callback afterwards does not bring it back.
    if (g_kernel_irq.dma_callbacks[channel]) {
        g_kernel_irq.dma_pending |= 1u << channel;
        g_kernel_irq.pending |= 1u << IRQ_DMA;
        Quon_KernelDispatch();
    }
    Quon_KernelUnlock();
}
