/*
 * Runs three periodic timers against the host's microsecond clock and raises their interrupts.
 * StartRootCounter turns a target and a clock rate into a period with a fractional remainder;
 * Quon_UpdateRootCounters then delivers each elapsed period and publishes the earliest next
 * deadline. The update runs on the interrupt thread, which sleeps until that deadline or a wake
 * signal, and on threads that poll. Counter fields change under the kernel lock, while the
 * deadline is an atomic that pollers read without it.
 */
#include "quon/kernel/kernel_internal.h"
#include "quon/kernel/vsync.h"

#include <mutex>

RootCounter g_root_counters[KERNEL_ROOT_COUNTERS];
std::atomic<uint32_t> g_root_next_deadline;
std::atomic<int32_t> g_irq_thread_state{IRQ_THREAD_NEVER};

static std::once_flag g_irq_thread_once;

// A host stall longer than this resynchronises instead of raising a burst.
static const int32_t k_root_stall_us = 200000;

uint32_t KernelNow(void)
{
    return (uint32_t)Quon_OsTimeUs();
}

int KernelDeadlinePassed(void)
{
    // The signed difference survives the clock's wrap: a deadline of 0xFFFFFFF0 and a time of 0x10
    // differ by 0x20, so it has passed. A thread that owns the lock gets 0, so a handler that
    // polls does not start an update inside another.
    return !KernelOwnsLock() && (int32_t)(KernelNow() - g_root_next_deadline.load()) >= 0;
}

static int RootCounterIndex(uint32_t id)
{
    uint32_t index = id & 0xFFFFu;
    return index < KERNEL_ROOT_COUNTERS ? (int)index : -1;
}

static uint32_t RootCounterClock(int index, uint32_t mode)
{
    if (mode & ROOT_MODE_SYSTEM_CLOCK) return 33868800u;
    if (index == 0) return 6711647u;
    // The video standard is read when the counter starts; changing it later does not alter a
    // running counter.
    if (index == 1) return GetVideoStandard() == 1 ? 15625u : 15734u;
    return 4233600u;
}

// period = floor(target * 1e6 / clock), step = the remainder, in 32 bits:
// 1e6 = 15625 * 64.
static void RootCounterProgram(RootCounter &counter, uint32_t target, uint32_t clock)
{
    // With a target of at most 65536 the product is at most 1024000000 and fits 32 bits. Target
    // 1000 at 4233600 Hz gives q 3 and r 2924200, so the period is 192 + 44 = 236 us and the step
    // is 870400.
    uint32_t a = target * 15625u;
    uint32_t q = a / clock;
    uint32_t r = a % clock;
    counter.period = q * 64u + r * 64u / clock;
    counter.step = r * 64u % clock;
    if (counter.period < ROOT_PERIOD_MIN) {
        counter.period = ROOT_PERIOD_MIN;
        counter.step = 0;
    }
    // Counts per microsecond scaled by 32768, which is clock * 512 / 15625. The division is split
    // because 33868800 * 512 would overflow 32 bits. At 15625 Hz the ratio is 512, so 64 us reads
    // as one count.
    counter.ratio = clock / 15625u * 512u + clock % 15625u * 512u / 15625u;
    counter.clock = clock;
    counter.target = target;
}

static void RootCounterBeginPeriod(RootCounter &counter, uint32_t now)
{
    counter.last = now;
    counter.next = now + counter.period;
    counter.accumulator = 0;
    // The published deadline may lie beyond the new period, so it is pulled back to now and the
    // next poll or thread pass works it out afresh.
    g_root_next_deadline.exchange(now);
}

int StartRootCounter(uint32_t id, uint16_t target, uint32_t mode)
{
    int index = RootCounterIndex(id);
    if (index < 0) return 0;
    Quon_KernelStartIrqThread();
    Quon_KernelLock();
    RootCounter &counter = g_root_counters[index];
    // A target of 0 stands for the full 65536 counts, which 16 bits cannot hold.
    RootCounterProgram(counter, target ? target : 0x10000u, RootCounterClock(index, mode));
    counter.interrupt = (mode & ROOT_MODE_INTERRUPT) ? 1 : 0;
    RootCounterBeginPeriod(counter, KernelNow());
    Quon_KernelUnlock();
    KernelSignalWake();
    return 1;
}

uint32_t ReadRootCounter(uint32_t id)
{
    int index = RootCounterIndex(id);
    if (index < 0) return 0;
    Quon_KernelLock();
    const RootCounter &counter = g_root_counters[index];
    uint32_t result = 0;
    if (counter.period) {
        // A counter without an interrupt is never advanced, so the remainder by the period is what
        // wraps its value.
        uint32_t v = (KernelNow() - counter.last) % counter.period * counter.ratio >> 15;
        // The minimum period can outlast a small target: 100 counts at 33868800 Hz last about 3 us
        // but get 32, so the reading stays at 99 for the rest.
        result = v < counter.target ? v : counter.target - 1;
    }
    Quon_KernelUnlock();
    return result;
}

int RestartRootCounter(uint32_t id)
{
    int index = RootCounterIndex(id);
    if (index < 0) return 0;
    Quon_KernelLock();
    RootCounterBeginPeriod(g_root_counters[index], KernelNow());
    Quon_KernelUnlock();
    KernelSignalWake();
    return 1;
}

static int RootCounterLine(uint32_t id)
{
    uint32_t index = id & 0xFFFFu;
    return index == 3 ? IRQ_VBLANK : IRQ_ROOT_COUNTER_0 + (int)index;
}

int EnableRootCounterInterrupt(uint32_t id)
{
    if ((id & 0xFFFFu) > 3) return 0;
    Quon_KernelLock();
    g_kernel_irq.mask.fetch_or(1u << RootCounterLine(id), std::memory_order_relaxed);
    Quon_KernelDispatch();
    Quon_KernelUnlock();
    KernelSignalWake();
    // Id 3 unmasks the vertical-blank line yet returns 0, as an id out of range does.
    return (id & 0xFFFFu) != 3;
}

int DisableRootCounterInterrupt(uint32_t id)
{
    if ((id & 0xFFFFu) > 3) return 0;
    Quon_KernelLock();
    g_kernel_irq.mask.fetch_and(~(1u << RootCounterLine(id)), std::memory_order_relaxed);
    Quon_KernelUnlock();
    return 1;
}

static void RootCounterAdvance(RootCounter &counter, int line, uint32_t now)
{
    // Past the stall limit the missed periods are dropped and timing starts again from now; a 1000
    // us counter 250000 us late would otherwise deliver some 250 times in a row.
    if ((int32_t)(now - counter.next) > k_root_stall_us) {
        counter.last = now;
        counter.next = now + counter.period;
        counter.accumulator = 0;
    }
    while ((int32_t)(now - counter.next) >= 0) {
        counter.last = counter.next;
        counter.next += counter.period;
        counter.accumulator += counter.step;
        // The step is the part of a microsecond, in units of 1/clock, that each period leaves out.
        // With step 870400 and clock 4233600 the fifth period brings the sum to 4352000, so the
        // deadline moves by one extra microsecond and 118400 carries over.
        if (counter.accumulator >= counter.clock) {
            counter.accumulator -= counter.clock;
            counter.next += 1;
        }
        // Unmasked: one delivery per elapsed period; masked: one pending bit in all.
        if (g_kernel_irq.mask.load(std::memory_order_relaxed) >> line & 1u)
            Quon_DeliverInterrupt(line);
        else
            g_kernel_irq.pending |= 1u << line;
    }
}

int Quon_UpdateRootCounters(uint32_t *next)
{
    Quon_KernelLock();
    uint32_t now = KernelNow();
    // The deliveries below are one dispatch; a caller already dispatching keeps its flag.
    uint8_t was_dispatching = g_kernel_lock.dispatching.exchange(1, std::memory_order_relaxed);
    int timed = 0;
    uint32_t earliest = 0;
    for (int index = 0; index < KERNEL_ROOT_COUNTERS; index++) {
        RootCounter &counter = g_root_counters[index];
        if (!counter.period || !counter.interrupt) continue;
        RootCounterAdvance(counter, IRQ_ROOT_COUNTER_0 + index, now);
        // The timed flag marks the first candidate, because 0 is a valid wrapped time and cannot
        // mean none.
        if (!timed || (int32_t)(counter.next - earliest) < 0) earliest = counter.next;
        timed = 1;
    }
    g_kernel_lock.dispatching.store(was_dispatching, std::memory_order_relaxed);
    if (timed) {
        if (next) *next = earliest;
        g_root_next_deadline.exchange(earliest);
    } else {
        // With nothing to time, the deadline goes as far ahead as a signed difference can express,
        // about 35 minutes, to keep polls quiet.
        g_root_next_deadline.exchange(now + 0x7FFFFFFFu);
    }
    Quon_KernelDispatch();
    Quon_KernelUnlock();
    return timed;
}

void Quon_PollRootCounters(void)
{
    // A failed thread start passes this test too, so polling keeps the counters going without the
    // thread.
    if (g_irq_thread_state.load(std::memory_order_relaxed) != IRQ_THREAD_NEVER && KernelDeadlinePassed())
        Quon_UpdateRootCounters(nullptr);
}

void Quon_IrqThreadMain(void)
{
    for (;;) {
        uint32_t next = 0;
        if (Quon_UpdateRootCounters(&next)) {
            // The clock is read again because handlers may have used up the time; a wait of zero
            // or less goes straight to another update.
            int32_t wait = (int32_t)(next - KernelNow());
            if (wait > 0) Quon_OsSemaphoreWait(g_kernel_lock.wake_semaphore, (uint32_t)wait);
        } else {
            Quon_OsSemaphoreWait(g_kernel_lock.wake_semaphore, QUON_OS_WAIT_FOREVER);
        }
    }
}

static void IrqThreadStart(void)
{
    KernelInit();
    int started = Quon_OsThreadStart(Quon_IrqThreadMain, "quon_irq") == 0;
    g_irq_thread_state.store(started ? IRQ_THREAD_RUNNING : IRQ_THREAD_FAILED);
}

void Quon_KernelStartIrqThread(void)
{
    // A failed start also returns here and is not tried again.
    if (g_irq_thread_state.load() != IRQ_THREAD_NEVER) return;
    // Once: the audio thread's post and the main thread's counter start may race here.
    std::call_once(g_irq_thread_once, IrqThreadStart);
}
