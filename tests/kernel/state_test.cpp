/*
 * Saves the kernel's state into a 1000-byte block, loads it back, and checks the layout and what a
 * load does with altered blocks. The block holds event slots, interrupt words, root counters,
 * raised events and callback tables, with callbacks stored as 64-bit addresses. A load refuses a
 * block whose numbers are out of range and leaves the kernel as it was, but it accepts one with an
 * unregistered callback and empties that slot. FillEveryField returns inside a critical section,
 * so its caller must save first and then end the section.
 */
#include "tests/kernel/kernel_fixture.h"

#include <cstring>

using KernelState = KernelTest;

// Puts a distinct value in every field, without the interrupt thread.
static void FillEveryField(void)
{
    // Must come before the counter starts below, since counter 2 is started in interrupt mode.
    g_irq_thread_state = IRQ_THREAD_FAILED;
    g_fake_now = 0x00ABC000;
    uint32_t d = RegisterEvent(0xF0000009u, 0x20, EVENT_MODE_FLAG, nullptr);
    RegisterEvent(0xF2000003u, 2, EVENT_MODE_HANDLER, Mark<'g'>);
    ActivateEvent(d);
    ActivateEvent(EVENT_DESCRIPTOR_BASE + 1);
    SignalEvent(0xF0000009u, 0x20);
    StartRootCounter(2, 35280, ROOT_MODE_INTERRUPT);
    StartRootCounter(0, 0, 0);
    SetCounterFlag(2, -5);
    SetVblankCallbackSlot(6, Mark<'v'>);
    SetInterruptHandler(9, Mark<'9'>);
    SetDmaChannelCallback(4, Mark<'d'>);
    SetInterruptMask(0x209);
    BeginCriticalSection();
    // These two raises are delivered when the section ends, which empties the queue. The later
    // raise of 0x555 is then expected in the first queue entry with a count of 1.
    Quon_KernelRaise(0x111, 0x22);
    Quon_KernelRaise(0x333, 0x44);
    Quon_DmaChannelDone(4);
    Quon_RaiseVblank();
    EndCriticalSection(); // delivers the lines and events, so pend fresh ones
    BeginCriticalSection();
    Quon_KernelRaise(0x555, 0x66);
    Quon_DmaChannelDone(4);
    Quon_RaiseVblank();
    g_irq_thread_state = IRQ_THREAD_NEVER;
}

TEST_F(KernelState, EveryFieldLiesAtItsOffset)
{
    FillEveryField();
    uint8_t b[KERNEL_STATE_SIZE];
    // A word the save forgets to write would read back as 0xCCCCCCCC instead of passing for a
    // zero.
    memset(b, 0xCC, sizeof b);
    Quon_KernelStateSave(b);
    // Ended only after the save, because ending it delivers the pending lines and raised events
    // that the block has to show.
    EndCriticalSection();

    EXPECT_EQ(Quon_KernelStateSize(), 1000u);
    // Event slots: 24 bytes each.
    EXPECT_EQ(Get32(b, 0x00), (uint32_t)EVENT_FIRED);
    EXPECT_EQ(Get32(b, 0x04), 0xF0000009u);
    EXPECT_EQ(Get32(b, 0x08), 0x20u);
    EXPECT_EQ(Get32(b, 0x0C), EVENT_MODE_FLAG);
    EXPECT_EQ(Get64(b, 0x10), 0u);
    EXPECT_EQ(Get32(b, 0x18), (uint32_t)EVENT_ENABLED);
    EXPECT_EQ(Get32(b, 0x1C), 0xF2000003u);
    EXPECT_EQ(Get32(b, 0x20), 2u);
    EXPECT_EQ(Get32(b, 0x24), EVENT_MODE_HANDLER);
    EXPECT_EQ(Get64(b, 0x28), Address(Mark<'g'>));
    EXPECT_EQ(Get32(b, 0x30), (uint32_t)EVENT_FREE);
    // Interrupt words.
    EXPECT_EQ(Get32(b, 0x180), 0x209u);
    EXPECT_EQ(Get32(b, 0x184), 0x009u);
    EXPECT_EQ(Get32(b, 0x188), 0u);
    EXPECT_EQ(Get32(b, 0x18C), 1u);
    const uint32_t flags[] = {1, 1, (uint32_t)-5, 1};
    for (int i = 0; i < 4; i++) EXPECT_EQ(Get32(b, 0x190 + 4 * i), flags[i]);
    // Root counter 0: idle-timed (no interrupt), counter 1 never started, counter 2 timed.
    const uint32_t c0[] = {0xABC000, 0xABC000 + 9764, 9764, 3478692, 0, 6711647, 219927, 65536, 0};
    // The words are last, next, period, step, carried remainder, clock, ratio, target and the
    // interrupt flag. Here 35280 * 1000000 / 4233600 gives the period 8333 with 1411200 left over.
    // Each counter takes 36 bytes, so counter 2 begins at 0x1A0 + 72 = 0x1E8.
    const uint32_t c2[] = {0xABC000, 0xABC000 + 8333, 8333, 1411200, 0, 4233600, 138726, 35280, 1};
    for (int f = 0; f < 9; f++) {
        EXPECT_EQ(Get32(b, 0x1A0 + 4 * f), c0[f]) << f;
        EXPECT_EQ(Get32(b, 0x1C4 + 4 * f), 0u) << f;
        EXPECT_EQ(Get32(b, 0x1E8 + 4 * f), c2[f]) << f;
    }
    // Raised-event queue, then the callback tables.
    EXPECT_EQ(Get32(b, 0x20C), 0x555u);
    EXPECT_EQ(Get32(b, 0x210), 0x66u);
    // The queue has room for 32 pairs of 8 bytes from 0x20C, which puts its count at 0x30C.
    EXPECT_EQ(Get32(b, 0x30C), 1u);
    for (int i = 0; i < 8; i++) EXPECT_EQ(Get64(b, 0x310 + 8 * i), i == 6 ? Address(Mark<'v'>) : 0u) << i;
    EXPECT_EQ(Get64(b, 0x350), Address(Quon_VblankDispatch));
    for (int i = 1; i < 11; i++) EXPECT_EQ(Get64(b, 0x350 + 8 * i), i == 9 ? Address(Mark<'9'>) : 0u) << i;
    for (int i = 0; i < 7; i++) EXPECT_EQ(Get64(b, 0x3A8 + 8 * i), i == 4 ? Address(Mark<'d'>) : 0u) << i;
    // One bit per DMA channel: channel 4 has finished and its callback has not run yet.
    EXPECT_EQ(Get32(b, 0x3E0), 0x10u);
    // The last word brings the block to 0x3E8 = 1000 bytes and is written as zero, not left as the
    // caller's memory had it.
    EXPECT_EQ(Get32(b, 0x3E4), 0u);
}

TEST_F(KernelState, IdleCounterIsSavedWithZeroTimes)
{
    RestartRootCounter(1); // moves last and next of a counter that is not running
    uint8_t b[KERNEL_STATE_SIZE];
    Quon_KernelStateSave(b);
    // Zeros make the block independent of when an idle counter was last restarted.
    EXPECT_EQ(Get32(b, 0x1C4), 0u);
    EXPECT_EQ(Get32(b, 0x1C8), 0u);
}

TEST_F(KernelState, LoadBringsEverythingBackAndDeliversOnlyAtTheNextDispatch)
{
    FillEveryField();
    uint8_t saved[KERNEL_STATE_SIZE];
    Quon_KernelStateSave(saved);
    EndCriticalSection();
    // Ending the section has just run the pending handlers; their letters must not be mistaken for
    // deliveries made by the load.
    g_trace.clear();

    // From here to the load the live state is pulled away from the saved one: handlers reset, slot
    // 0 given to another event, a flag changed, the clock moved and counter 1 started. Anything
    // the load fails to restore then shows in the comparison.
    ResetInterrupts();
    StopInterrupts();
    ResetInterrupts();
    UnregisterEvent(EVENT_DESCRIPTOR_BASE);
    RegisterEvent(1, 2, 3, nullptr);
    SetCounterFlag(2, 9);
    g_fake_now += 777;
    StartRootCounter(1, 5, 0);
    ASSERT_EQ(Quon_KernelStateLoad(saved), 1);
    EXPECT_EQ(g_trace, "");

    uint8_t again[KERNEL_STATE_SIZE];
    Quon_KernelStateSave(again);
    EXPECT_EQ(memcmp(saved, again, sizeof saved), 0);
    SetInterruptMask(0x209);   // the first dispatch after the load
    EXPECT_EQ(g_trace, "gvd"); // line 0: event and callback; line 3: the DMA callback
}

TEST_F(KernelState, DamagedBlockIsRefusedAndNothingChanges)
{
    struct Case {
        uint32_t offset, value;
        const char *why;
    } cases[] = {
        {0x00, 0x3000, "an event slot has an unknown state"},
        {0x180, 0x800, "an interrupt word names a line above 10"},
        {0x184, 0x80000000u, "an interrupt word names a line above 10"},
        {0x188, 0x1000, "an interrupt word names a line above 10"},
        {0x30C, 33, "the raised-event count is above 32"},
        {0x30C, 0xFFFFFFFFu, "the raised-event count is above 32"},
        {0x3E0, 0x80, "the DMA pending word names a channel above 6"},
        // A period that walks the deadline backwards would spin the catch-up loop for ever.
        {0x1A8, 0xFFFFFFFFu, "a root counter's period is outside 32..4194304 us"},
        {0x1CC, 31, "a root counter's period is outside 32..4194304 us"},
        {0x1F0, 4194305, "a root counter's period is outside 32..4194304 us"},
    };
    SetVblankCallbackSlot(1, Mark<'v'>);
    uint8_t before[KERNEL_STATE_SIZE];
    Quon_KernelStateSave(before);
    for (const Case &c : cases) {
        uint8_t bad[KERNEL_STATE_SIZE];
        memcpy(bad, before, sizeof bad);
        Put32(bad, 0x184, 0x001);
        Put32(bad, c.offset, c.value);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Quon_KernelStateLoad(bad), 0) << c.why;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("[Quon_KernelStateCheck] kernel state refused, nothing changed: ") + c.why),
                  std::string::npos)
            << err;
        uint8_t after[KERNEL_STATE_SIZE];
        Quon_KernelStateSave(after);
        EXPECT_EQ(memcmp(before, after, sizeof before), 0) << c.why;
    }
    EXPECT_EQ(g_trace, "");
}

TEST_F(KernelState, TheLongestAndShortestPeriodsAStartGivesAreLoaded)
{
    g_irq_thread_state = IRQ_THREAD_FAILED; // no interrupt thread
    SetVideoStandard(1);
    // 65536 * 1000000 / 15625 is exactly 4194304 us, the upper limit of the load's check.
    // Narrowing that limit would refuse states the kernel itself can produce.
    StartRootCounter(1, 0, 0);      // 65536 counts at 15625 Hz
    StartRootCounter(0, 1, 0x0001); // one count at the system clock: raised to the shortest
    SetVideoStandard(0);
    g_irq_thread_state = IRQ_THREAD_NEVER;
    uint8_t saved[KERNEL_STATE_SIZE];
    Quon_KernelStateSave(saved);
    EXPECT_EQ(Get32(saved, 0x1CC), 4194304u);
    EXPECT_EQ(Get32(saved, 0x1A8), 32u);
    EXPECT_EQ(Quon_KernelStateLoad(saved), 1);
}

// A real function whose address is never handed to the kernel, so a mark from it in the trace
// would prove that a load trusted an address just because it was in the block.
static void NeverInstalled(void)
{
    g_trace += '!';
}

TEST_F(KernelState, UnknownCallbackAddressesAreEmptiedNeverCalled)
{
    SetVblankCallbackSlot(0, Mark<'v'>);
    uint8_t b[KERNEL_STATE_SIZE];
    Quon_KernelStateSave(b);
    // Turns slot 0 into an enabled vertical-blank event with a handler, so that the vertical blank
    // raised further down would reach the planted address.
    Put32(b, 0x000, EVENT_ENABLED);
    Put32(b, 0x004, EVENT_VBLANK);
    Put32(b, 0x008, 2);
    Put32(b, 0x00C, EVENT_MODE_HANDLER);
    Put64(b, 0x010, Address(NeverInstalled));
    Put64(b, 0x310 + 8 * 3, 0x4141414141414141ull);
    Put64(b, 0x350, Address(NeverInstalled));
    Put64(b, 0x3A8 + 8 * 6, 0x10);
    Put64(b, 0x318, Address(Mark<'v'>)); // known: kept
    testing::internal::CaptureStderr();
    ASSERT_EQ(Quon_KernelStateLoad(b), 1);
    std::string err = testing::internal::GetCapturedStderr();
    const char *lines[] = {"restored event slot 0 holds an unknown callback", "restored vertical-blank callback 3",
                           "restored line handler 0",
                           "restored DMA callback 6 holds an unknown callback 0000000000000010"};
    for (const char *line : lines) EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    // Slot 1 holds a registered callback, so no complaint may name it.
    EXPECT_EQ(err.find("callback 1 "), std::string::npos) << err;
    Quon_RaiseVblank(); // would reach the emptied addresses had they been kept
    uint8_t after[KERNEL_STATE_SIZE];
    Quon_KernelStateSave(after);
    EXPECT_EQ(Get64(after, 0x010), 0u);
    EXPECT_EQ(Get64(after, 0x328), 0u);
    // The entry is left empty; the load does not put the kernel's own dispatcher back in its
    // place.
    EXPECT_EQ(Get64(after, 0x350), 0u);
    EXPECT_EQ(Get64(after, 0x3D8), 0u);
    EXPECT_EQ(Get64(after, 0x318), Address(Mark<'v'>));
    EXPECT_EQ(g_trace.find('!'), std::string::npos);
}

// Each registered for one kind of slot only, in this test alone.
static void OnlyEventHandler(void)
{
    g_trace += 'e';
}
static void OnlyLineHandler(void)
{
    g_trace += 'l';
}
static void OnlyVblankCallback(void)
{
    g_trace += 'v';
}
static void OnlyDmaCallback(void)
{
    g_trace += 'd';
}

// The slot name doubles as the text expected in the load's message, so it must match the kernel's
// wording exactly.
struct SlotCase {
    const char *slot;
    uint32_t offset;
    QuonCallback fn;
    bool kept;
};

// A callback the program gave the kernel for one kind of slot is no callback for another:
// the vertical-blank dispatcher in a vertical-blank slot would call itself without end.
TEST_F(KernelState, ASlotKeepsOnlyCallbacksRegisteredForItsKind)
{
    uint32_t event = RegisterEvent(0xF4000001u, 0x4, EVENT_MODE_HANDLER, OnlyEventHandler);
    SetInterruptHandler(9, OnlyLineHandler);
    SetVblankCallbackSlot(1, OnlyVblankCallback);
    SetDmaChannelCallback(2, OnlyDmaCallback);
    const SlotCase cases[] = {
        {"vertical-blank callback 2", 0x310 + 8 * 2, Quon_VblankDispatch, false},
        {"vertical-blank callback 5", 0x310 + 8 * 5, OnlyDmaCallback, false},
        {"vertical-blank callback 6", 0x310 + 8 * 6, OnlyVblankCallback, true},
        {"line handler 3", 0x350 + 8 * 3, OnlyVblankCallback, false},
        {"line handler 7", 0x350 + 8 * 7, OnlyLineHandler, true},
        {"line handler 8", 0x350 + 8 * 8, Quon_VblankDispatch, true},
        {"DMA callback 1", 0x3A8 + 8 * 1, OnlyEventHandler, false},
        {"DMA callback 5", 0x3A8 + 8 * 5, OnlyDmaCallback, true},
        {"event slot 0", 0x010, OnlyLineHandler, false},
        {"event slot 0", 0x010, OnlyEventHandler, true},
    };
    uint8_t good[KERNEL_STATE_SIZE];
    Quon_KernelStateSave(good);
    // Each pass loads a copy of the good block with one address replaced. The last case follows
    // one that emptied event slot 0 and still expects OnlyEventHandler to be accepted, so
    // acceptance must rest on the earlier registration and not on what the live slot holds.
    for (const SlotCase &c : cases) {
        uint8_t b[KERNEL_STATE_SIZE];
        memcpy(b, good, sizeof b);
        Put64(b, c.offset, Address(c.fn));
        testing::internal::CaptureStderr();
        ASSERT_EQ(Quon_KernelStateLoad(b), 1) << c.slot;
        std::string err = testing::internal::GetCapturedStderr();
        // A message must appear exactly when the callback is dropped; one for a kept callback
        // fails as well.
        EXPECT_EQ(err.find(std::string("restored ") + c.slot + " holds an unknown callback") != std::string::npos,
                  !c.kept)
            << c.slot << "\n"
            << err;
        uint8_t after[KERNEL_STATE_SIZE];
        Quon_KernelStateSave(after);
        EXPECT_EQ(Get64(after, c.offset), c.kept ? Address(c.fn) : 0u) << c.slot;
        Quon_RaiseVblank(); // returns: nothing calls itself
    }
    // The descriptor is still valid, since every loaded block carried this event in its slot.
    UnregisterEvent(event);
}
