/*
 * Installs and removes the callbacks behind interrupt lines, DMA channels and vertical-blank
 * slots, and keeps the line mask in step with them. The setters change the shared interrupt tables
 * under the kernel lock and record each callback so that a state restore will accept it. Changes
 * that can unmask a line run a dispatch before unlocking. Stopping interrupts parks the live mask
 * in the saved mask, and restarting brings it back.
 */
#include "quon/kernel/kernel_internal.h"

static void SetMaskBit(std::atomic<uint32_t> &mask, int line, int on)
{
    // The separate load and store lose no update because both callers hold the kernel lock; the
    // atomic is for GetInterruptMask, which reads without it.
    uint32_t value = mask.load(std::memory_order_relaxed);
    value = on ? value | 1u << line : value & ~(1u << line);
    mask.store(value, std::memory_order_relaxed);
}

// The DMA line stays wanted while one channel callback or a handler for the line itself remains,
// so removing one channel does not mask the others.
static int DmaLineWanted(void)
{
    for (QuonCallback fn : g_kernel_irq.dma_callbacks)
        if (fn) return 1;
    return g_kernel_irq.handlers[IRQ_DMA] != nullptr;
}

QuonCallback SetDmaChannelCallback(int channel, QuonCallback fn)
{
    if ((unsigned)channel >= KERNEL_DMA_CHANNELS) return nullptr;
    Quon_KernelLock();
    QuonCallback previous = g_kernel_irq.dma_callbacks[channel];
    g_kernel_irq.dma_callbacks[channel] = fn;
    KernelRememberCallback(KERNEL_DMA_CALLBACK, fn);
    // The line is pending only on behalf of its channels: with dma_pending 0x5, removing channel 0
    // leaves 0x4 and the line pending, and removing channel 2 then clears both.
    if (!fn) {
        g_kernel_irq.dma_pending &= ~(1u << channel);
        if (!g_kernel_irq.dma_pending) g_kernel_irq.pending &= ~(1u << IRQ_DMA);
    }
    if (g_kernel_irq.interrupts_on) {
        SetMaskBit(g_kernel_irq.mask, IRQ_DMA, DmaLineWanted());
    } else {
        // While interrupts are stopped the live mask is zero, so the change goes to the mask that
        // RestartInterrupts will bring back.
        uint32_t saved = g_kernel_irq.saved_mask;
        g_kernel_irq.saved_mask = DmaLineWanted() ? saved | 1u << IRQ_DMA : saved & ~(1u << IRQ_DMA);
    }
    Quon_KernelDispatch();
    Quon_KernelUnlock();
    return previous;
}

QuonCallback SetInterruptHandler(int line, QuonCallback fn)
{
    if ((unsigned)line >= IRQ_LINE_COUNT) return nullptr;
    // Counter lines are raised by elapsed time, so a handler for one needs the interrupt thread;
    // removing the handler does not stop it.
    if (fn && line >= IRQ_ROOT_COUNTER_0 && line <= IRQ_ROOT_COUNTER_2) Quon_KernelStartIrqThread();
    Quon_KernelLock();
    QuonCallback previous = g_kernel_irq.handlers[line];
    g_kernel_irq.handlers[line] = fn;
    KernelRememberCallback(KERNEL_LINE_HANDLER, fn);
    SetMaskBit(g_kernel_irq.mask, line, fn != nullptr);
    Quon_KernelDispatch();
    Quon_KernelUnlock();
    KernelSignalWake();
    return previous;
}

uint32_t SetInterruptMask(uint32_t mask)
{
    Quon_KernelLock();
    uint32_t previous = g_kernel_irq.mask.load(std::memory_order_relaxed);
    g_kernel_irq.mask.store(mask & KERNEL_LINE_BITS, std::memory_order_relaxed);
    Quon_KernelDispatch();
    Quon_KernelUnlock();
    return previous;
}

uint32_t GetInterruptMask(void)
{
    return g_kernel_irq.mask.load(std::memory_order_relaxed);
}

QuonCallback SetVblankCallbackSlot(int slot, QuonCallback fn)
{
    if ((unsigned)slot >= KERNEL_VBLANK_SLOTS) return nullptr;
    Quon_KernelLock();
    QuonCallback previous = g_kernel_irq.vblank_callbacks[slot];
    g_kernel_irq.vblank_callbacks[slot] = fn;
    KernelRememberCallback(KERNEL_VBLANK_CALLBACK, fn);
    Quon_KernelUnlock();
    return previous;
}

QuonCallback SetVblankCallback(QuonCallback fn)
{
    // Shares slot 4 with SetVblankCallbackSlot, so either call replaces what the other installed
    // there.
    return SetVblankCallbackSlot(4, fn);
}

int32_t SetCounterFlag(int index, int32_t value)
{
    if ((unsigned)index >= 4) return 0;
    // One atomic exchange swaps the flag and yields the old value, so no lock is taken.
    return g_kernel_irq.counter_flags[index].exchange(value, std::memory_order_relaxed);
}

int ResetInterrupts(void)
{
    Quon_KernelLock();
    // Interrupts are on at start and the static tables already hold the reset state.
    if (g_kernel_irq.interrupts_on) {
        Quon_KernelUnlock();
        return 0;
    }
    for (QuonCallback &fn : g_kernel_irq.handlers) fn = nullptr;
    for (QuonCallback &fn : g_kernel_irq.vblank_callbacks) fn = nullptr;
    for (QuonCallback &fn : g_kernel_irq.dma_callbacks) fn = nullptr;
    g_kernel_irq.dma_pending = 0;
    g_kernel_irq.handlers[IRQ_VBLANK] = Quon_VblankDispatch;
    g_kernel_irq.mask.store(1u << IRQ_VBLANK, std::memory_order_relaxed);
    g_kernel_irq.pending = 0;
    g_kernel_irq.interrupts_on = 1;
    Quon_KernelUnlock();
    return 1;
}

// A second stop returns 0 without touching saved_mask, which would otherwise be overwritten with
// the zero mask. Pending lines and channels are dropped, not kept for the restart.
int StopInterrupts(void)
{
    Quon_KernelLock();
    int acted = g_kernel_irq.interrupts_on != 0;
    if (acted) {
        g_kernel_irq.saved_mask = g_kernel_irq.mask.load(std::memory_order_relaxed);
        g_kernel_irq.mask.store(0, std::memory_order_relaxed);
        g_kernel_irq.pending = 0;
        g_kernel_irq.dma_pending = 0;
        g_kernel_irq.interrupts_on = 0;
    }
    Quon_KernelUnlock();
    return acted;
}

int RestartInterrupts(void)
{
    Quon_KernelLock();
    int acted = g_kernel_irq.interrupts_on == 0;
    if (acted) {
        g_kernel_irq.mask.store(g_kernel_irq.saved_mask, std::memory_order_relaxed);
        g_kernel_irq.interrupts_on = 1;
        Quon_KernelDispatch();
    }
    Quon_KernelUnlock();
    return acted;
}
