/*
 * Converts the kernel's events, interrupt tables and root counters to and from one fixed-layout
 * block of bytes. Saving builds a local image under the kernel lock and then copies it out.
 * Loading copies the block in, checks it, and only then overwrites the live tables under the lock,
 * so a refused block changes nothing. Callbacks are stored as raw addresses, and a restored one is
 * kept only if this run has already recorded it for the same kind of slot.
 */
#include "quon/kernel/kernel_internal.h"
#include "quon/known_entries.h"
#include "quon/log/log.h"

#include <cstring>

// Byte offsets into the block, each table starting where the one before it ends: three counters of
// 36 bytes from 0x1A0 reach 0x20C, and 32 raised events of 8 bytes from there reach 0x30C. Growing
// a table shifts everything after it and makes existing saved blocks unreadable.
enum : uint32_t {
    STATE_EVENTS = 0x000,
    STATE_EVENT_SIZE = 24,
    STATE_MASK = 0x180,
    STATE_PENDING = 0x184,
    STATE_SAVED_MASK = 0x188,
    STATE_INTERRUPTS_ON = 0x18C,
    STATE_COUNTER_FLAGS = 0x190,
    STATE_ROOT_COUNTERS = 0x1A0,
    STATE_ROOT_COUNTER_SIZE = 36,
    STATE_RAISED = 0x20C,
    STATE_RAISED_COUNT = 0x30C,
    STATE_VBLANK_CALLBACKS = 0x310,
    STATE_LINE_HANDLERS = 0x350,
    STATE_DMA_CALLBACKS = 0x3A8,
    STATE_DMA_PENDING = 0x3E0,
    STATE_ZERO = 0x3E4,
};

// Every address the kernel has been given, by kind; line 0's start-up handler is a line handler.
static KnownEntries<QuonCallback> g_known_callbacks[KERNEL_CALLBACK_KINDS] = {{}, {{Quon_VblankDispatch}, 1}, {}, {}};

// The kinds are kept apart, so an address recorded only as a DMA callback is not accepted as a
// line handler.
int KernelKnowsCallback(KernelCallbackKind kind, QuonCallback fn)
{
    return KnownEntryHas(g_known_callbacks[kind], fn);
}

void KernelRememberCallback(KernelCallbackKind kind, QuonCallback fn)
{
    // Null marks an emptied slot and needs no record. A full table does not stop the callback from
    // being installed; it only costs it its place after a restore. Nothing here removes an entry,
    // so a callback that has since been replaced is still accepted.
    if (fn && !KnownEntryAdd(g_known_callbacks[kind], fn))
        QUON_LOGW("callback %016llx will not survive a restore: too many callbacks", (unsigned long long)(uintptr_t)fn);
}

uint32_t Quon_KernelStateSize(void)
{
    // The caller's block must hold this many bytes for both saving and loading.
    return KERNEL_STATE_SIZE;
}

static void Put32(uint8_t *block, uint32_t offset, uint32_t value)
{
    // Lowest byte first, whatever the host's byte order or the block's alignment: 0x180 is stored
    // as 80 01 00 00.
    for (int i = 0; i < 4; i++) block[offset + i] = (uint8_t)(value >> (8 * i));
}

static uint32_t Get32(const uint8_t *block, uint32_t offset)
{
    uint32_t value = 0;
    // The cast comes before the shift because a byte of 0x80 or more, promoted to int and shifted
    // by 24, would run into the sign bit.
    for (int i = 0; i < 4; i++) value |= (uint32_t)block[offset + i] << (8 * i);
    return value;
}

static void PutCallback(uint8_t *block, uint32_t offset, QuonCallback fn)
{
    // Widened to 64 bits so that the field takes 8 bytes whatever the host's pointer size.
    uint64_t value = (uint64_t)(uintptr_t)fn;
    Put32(block, offset, (uint32_t)value);
    Put32(block, offset + 4, (uint32_t)(value >> 32));
}

static uint64_t GetAddress(const uint8_t *block, uint32_t offset)
{
    return Get32(block, offset) | (uint64_t)Get32(block, offset + 4) << 32;
}

static void SaveEvents(uint8_t *image)
{
    // Each 24-byte entry holds state, class, spec and mode as four words, then the handler at byte
    // 16; LoadEvents relies on the same order.
    for (int slot = 0; slot < KERNEL_EVENT_SLOTS; slot++) {
        const KernelEvent &event = g_kernel_events[slot];
        uint32_t at = STATE_EVENTS + STATE_EVENT_SIZE * (uint32_t)slot;
        Put32(image, at, (uint32_t)event.state.load());
        Put32(image, at + 4, event.event_class);
        Put32(image, at + 8, event.spec);
        Put32(image, at + 12, event.mode);
        PutCallback(image, at + 16, event.handler);
    }
}

static void SaveRootCounters(uint8_t *image)
{
    for (int index = 0; index < KERNEL_ROOT_COUNTERS; index++) {
        const RootCounter &c = g_root_counters[index];
        uint32_t at = STATE_ROOT_COUNTERS + STATE_ROOT_COUNTER_SIZE * (uint32_t)index;
        // A stopped counter saves zero for both times. RestartRootCounter stamps them even on a
        // counter without a period, and those host times would make otherwise equal states differ.
        // LoadRootCounters depends on this field order.
        const uint32_t fields[9] = {
            c.period ? c.last : 0, c.period ? c.next : 0, c.period, c.step, c.accumulator, c.clock, c.ratio, c.target,
            (uint32_t)c.interrupt};
        for (int f = 0; f < 9; f++) Put32(image, at + 4 * (uint32_t)f, fields[f]);
    }
}

static void SaveInterrupts(uint8_t *image)
{
    Put32(image, STATE_MASK, g_kernel_irq.mask.load());
    Put32(image, STATE_PENDING, g_kernel_irq.pending);
    Put32(image, STATE_SAVED_MASK, g_kernel_irq.saved_mask);
    Put32(image, STATE_INTERRUPTS_ON, (uint32_t)g_kernel_irq.interrupts_on);
    for (int i = 0; i < 4; i++)
        Put32(image, STATE_COUNTER_FLAGS + 4 * i, (uint32_t)g_kernel_irq.counter_flags[i].load());
    // All 32 entries are written, not just the first raised_count, because the image starts
    // uninitialised and every word of it must be set.
    for (int i = 0; i < KERNEL_RAISED_MAX; i++) {
        Put32(image, STATE_RAISED + 8 * i, g_kernel_irq.raised[i].event_class);
        Put32(image, STATE_RAISED + 8 * i + 4, g_kernel_irq.raised[i].spec);
    }
    Put32(image, STATE_RAISED_COUNT, (uint32_t)g_kernel_irq.raised_count);
    for (int i = 0; i < KERNEL_VBLANK_SLOTS; i++)
        PutCallback(image, STATE_VBLANK_CALLBACKS + 8 * i, g_kernel_irq.vblank_callbacks[i]);
    for (int i = 0; i < IRQ_LINE_COUNT; i++) PutCallback(image, STATE_LINE_HANDLERS + 8 * i, g_kernel_irq.handlers[i]);
    for (int i = 0; i < KERNEL_DMA_CHANNELS; i++)
        PutCallback(image, STATE_DMA_CALLBACKS + 8 * i, g_kernel_irq.dma_callbacks[i]);
    Put32(image, STATE_DMA_PENDING, g_kernel_irq.dma_pending);
    Put32(image, STATE_ZERO, 0);
}

void Quon_KernelStateSave(uint8_t *block)
{
    // One hold of the lock covers all three parts, so the events, interrupts and counters belong
    // to the same moment. The copy to the caller's memory waits until the lock is released.
    uint8_t image[KERNEL_STATE_SIZE];
    Quon_KernelLock();
    SaveEvents(image);
    SaveInterrupts(image);
    SaveRootCounters(image);
    Quon_KernelUnlock();
    memcpy(block, image, sizeof image);
}

// Returns the text of the first fault found, or null when the block can be loaded. Callback
// addresses are not judged here, since a bad one empties only its own slot in RestoreCallback.
static const char *KernelStateFault(const uint8_t *image)
{
    for (int slot = 0; slot < KERNEL_EVENT_SLOTS; slot++) {
        int32_t state = (int32_t)Get32(image, STATE_EVENTS + STATE_EVENT_SIZE * (uint32_t)slot);
        if (state != EVENT_FREE && state != EVENT_DISABLED && state != EVENT_ENABLED && state != EVENT_FIRED)
            return "an event slot has an unknown state";
    }
    // Joining the three words lets one test catch a stray bit in any of them: bits 0 to 10 pass,
    // and 0x800 is refused.
    if ((Get32(image, STATE_MASK) | Get32(image, STATE_PENDING) | Get32(image, STATE_SAVED_MASK)) & ~KERNEL_LINE_BITS)
        return "an interrupt word names a line above 10";
    // The unsigned comparison also refuses a negative count, which reads as a very large number.
    if (Get32(image, STATE_RAISED_COUNT) > KERNEL_RAISED_MAX) return "the raised-event count is above 32";
    if (Get32(image, STATE_DMA_PENDING) & ~KERNEL_DMA_BITS) return "the DMA pending word names a channel above 6";
    // The catch-up loop steps by the period under the kernel lock: a period no start can
    // give could make it run for billions of steps.
    for (int index = 0; index < KERNEL_ROOT_COUNTERS; index++) {
        // The period is the third word of a counter's entry, hence the 8.
        uint32_t period = Get32(image, STATE_ROOT_COUNTERS + STATE_ROOT_COUNTER_SIZE * (uint32_t)index + 8);
        // Zero passes, because it means the counter is not running.
        if (period && (period < ROOT_PERIOD_MIN || period > ROOT_PERIOD_MAX))
            return "a root counter's period is outside 32..4194304 us";
    }
    return nullptr;
}

// An address the kernel never installed in a slot of this kind is never called: the slot
// is emptied.
static QuonCallback RestoreCallback(const uint8_t *image, uint32_t offset, KernelCallbackKind kind, const char *what,
                                    int index)
{
    uint64_t address = GetAddress(image, offset);
    QuonCallback fn = (QuonCallback)(uintptr_t)address;
    // A zero address is an empty slot and passes as null without a warning.
    if (!address || KernelKnowsCallback(kind, fn)) return fn;
    QUON_LOGW("restored %s %d holds an unknown callback %016llx; emptied", what, index, (unsigned long long)address);
    return nullptr;
}

static void LoadEvents(const uint8_t *image)
{
    for (int slot = 0; slot < KERNEL_EVENT_SLOTS; slot++) {
        KernelEvent &event = g_kernel_events[slot];
        uint32_t at = STATE_EVENTS + STATE_EVENT_SIZE * (uint32_t)slot;
        event.event_class = Get32(image, at + 4);
        event.spec = Get32(image, at + 8);
        event.mode = Get32(image, at + 12);
        event.handler = RestoreCallback(image, at + 16, KERNEL_EVENT_HANDLER, "event slot", slot);
        // The state goes in last, with a sequentially consistent exchange, so a thread that sees
        // the new state through an acquiring load without the lock also sees the fields written
        // before it.
        event.state.exchange((int32_t)Get32(image, at));
    }
}

static void LoadRootCounters(const uint8_t *image)
{
    for (int index = 0; index < KERNEL_ROOT_COUNTERS; index++) {
        RootCounter &c = g_root_counters[index];
        uint32_t at = STATE_ROOT_COUNTERS + STATE_ROOT_COUNTER_SIZE * (uint32_t)index;
        // A field's place in this list times 4 is its byte offset in the entry, so the order must
        // match SaveRootCounters. The interrupt flag is signed and is read separately at byte 32.
        uint32_t *fields[8] = {&c.last, &c.next, &c.period, &c.step, &c.accumulator, &c.clock, &c.ratio, &c.target};
        for (int f = 0; f < 8; f++) *fields[f] = Get32(image, at + 4 * (uint32_t)f);
        c.interrupt = (int32_t)Get32(image, at + 32);
    }
}

static void LoadInterrupts(const uint8_t *image)
{
    g_kernel_irq.mask.store(Get32(image, STATE_MASK));
    g_kernel_irq.pending = Get32(image, STATE_PENDING);
    g_kernel_irq.saved_mask = Get32(image, STATE_SAVED_MASK);
    g_kernel_irq.interrupts_on = (int32_t)Get32(image, STATE_INTERRUPTS_ON);
    for (int i = 0; i < 4; i++) g_kernel_irq.counter_flags[i].store((int32_t)Get32(image, STATE_COUNTER_FLAGS + 4 * i));
    for (int i = 0; i < KERNEL_RAISED_MAX; i++) {
        g_kernel_irq.raised[i].event_class = Get32(image, STATE_RAISED + 8 * i);
        g_kernel_irq.raised[i].spec = Get32(image, STATE_RAISED + 8 * i + 4);
    }
    g_kernel_irq.raised_count = (int32_t)Get32(image, STATE_RAISED_COUNT);
    for (int i = 0; i < KERNEL_VBLANK_SLOTS; i++)
        g_kernel_irq.vblank_callbacks[i] = RestoreCallback(image, STATE_VBLANK_CALLBACKS + 8 * i,
                                                           KERNEL_VBLANK_CALLBACK, "vertical-blank callback", i);
    // Emptying a handler here leaves the line's mask and pending bits as they were saved.
    for (int i = 0; i < IRQ_LINE_COUNT; i++)
        g_kernel_irq.handlers[i] =
            RestoreCallback(image, STATE_LINE_HANDLERS + 8 * i, KERNEL_LINE_HANDLER, "line handler", i);
    for (int i = 0; i < KERNEL_DMA_CHANNELS; i++)
        g_kernel_irq.dma_callbacks[i] =
            RestoreCallback(image, STATE_DMA_CALLBACKS + 8 * i, KERNEL_DMA_CALLBACK, "DMA callback", i);
    g_kernel_irq.dma_pending = Get32(image, STATE_DMA_PENDING);
}

// Reads only the block and takes no lock, so a caller can test a block before committing to a
// load.
int Quon_KernelStateCheck(const uint8_t *block)
{
    const char *fault = KernelStateFault(block);
    if (fault) {
        QUON_LOGE("kernel state refused, nothing changed: %s", fault);
        return 0;
    }
    return 1;
}

int Quon_KernelStateLoad(const uint8_t *block)
{
    uint8_t image[KERNEL_STATE_SIZE];
    // The check and the load both use this private copy, so a change to the caller's block in
    // between cannot bring in values that were not checked.
    memcpy(image, block, sizeof image);
    if (!Quon_KernelStateCheck(image)) return 0;
    // Pending lines wait for the next dispatch: loading delivers nothing.
    Quon_KernelLock();
    // All three loads share one hold of the lock, so no other thread that takes it sees old and
    // new tables mixed.
    LoadEvents(image);
    LoadInterrupts(image);
    LoadRootCounters(image);
    Quon_KernelUnlock();
    return 1;
}
