/*
 * Drives the kernel's interrupt dispatch and reads the order of deliveries from g_trace, to which
 * the Mark handlers append one character each. Work comes from Quon_RaiseVblank,
 * Quon_DmaChannelDone and Quon_KernelRaise, or from a state block written by LoadPending. What
 * arrives while its line is masked or a critical section is open waits, and is delivered inside
 * the call that lifts the hold. The expected strings fix the rules: lower lines first, queued
 * events after the lines, repeated blanks merged into one.
 */
#include "tests/kernel/kernel_fixture.h"

#include <vector>

using Dispatch = KernelTest;

// Line handlers by line: '0'..'9', 'X' for line 10.
static const QuonCallback k_line_marks[IRQ_LINE_COUNT] = {Mark<'0'>, Mark<'1'>, Mark<'2'>, Mark<'3'>,
                                                          Mark<'4'>, Mark<'5'>, Mark<'6'>, Mark<'7'>,
                                                          Mark<'8'>, Mark<'9'>, Mark<'X'>};

// Loads a block whose lines, mask and raised events are given, so that the
// next dispatch finds them all waiting at once.
// Handlers for lines 4 to 6 set by call would start the interrupt thread, so
// the block carries them; installing each once as line 9's handler makes it a
// line handler the kernel knows.
static void LoadPending(uint32_t pending, const std::vector<RaisedEvent> &raised)
{
    for (QuonCallback fn : k_line_marks) SetInterruptHandler(9, fn);
    SetInterruptHandler(9, nullptr);
    // Saving first keeps the events a test has registered and activated; just the handlers, mask,
    // pending lines and queue are replaced below.
    uint8_t block[KERNEL_STATE_SIZE];
    Quon_KernelStateSave(block);
    for (int line = 0; line < IRQ_LINE_COUNT; line++)
        Put64(block, 0x350 + 8 * (uint32_t)line, Address(k_line_marks[line]));
    Put32(block, 0x180, 0); // masked until the test unmasks
    Put32(block, 0x184, pending);
    // The queue starts at 0x20C with 8 bytes an entry and its count sits at 0x30C, so there is
    // room for 0x100 / 8 = 32; raised must not hold more.
    for (size_t i = 0; i < raised.size(); i++) {
        Put32(block, 0x20C + 8 * (uint32_t)i, raised[i].event_class);
        Put32(block, 0x20C + 8 * (uint32_t)i + 4, raised[i].spec);
    }
    Put32(block, 0x30C, (uint32_t)raised.size());
    ASSERT_EQ(Quon_KernelStateLoad(block), 1);
}

TEST_F(Dispatch, LinesGoLowestFirstThenQueuedEventsInArrivalOrder)
{
    RegisterEvent(0x100, 1, EVENT_MODE_HANDLER, Mark<'a'>);
    RegisterEvent(0x100, 2, EVENT_MODE_HANDLER, Mark<'b'>);
    for (uint32_t d = 0; d < 2; d++) ActivateEvent(EVENT_DESCRIPTOR_BASE + d);
    // Bit n of pending is line n: 0x441 has bits 0, 6 and 10, giving 0, 6, X, and then the queue
    // in the order given, spec 2 (b) before spec 1 (a).
    struct Case {
        uint32_t pending;
        std::vector<RaisedEvent> raised;
        uint32_t mask;
        const char *order;
    } cases[] = {
        {0x7FF, {}, 0x7FF, "0123456789X"},
        {0x441, {{0x100, 2}, {0x100, 1}}, 0x7FF, "06Xba"},
        {0x008, {{0x100, 1}, {0x100, 1}, {0x100, 2}}, 0x7FF, "3aab"},
        {0x00A, {{0x100, 2}}, 0x002, "1b"}, // line 3 stays pending while masked
        {0x000, {{0x999, 9}}, 0x7FF, ""},   // nobody listens
    };
    for (const Case &c : cases) {
        LoadPending(c.pending, c.raised);
        g_trace.clear();
        SetInterruptMask(c.mask);
        EXPECT_EQ(g_trace, c.order) << std::hex << c.pending;
    }
}

TEST_F(Dispatch, MaskedLineWaitsAndIsDeliveredWhenUnmasked)
{
    SetVblankCallbackSlot(0, Mark<'v'>);
    SetInterruptMask(0);
    Quon_RaiseVblank();
    Quon_RaiseVblank();
    EXPECT_EQ(g_trace, "");
    SetInterruptMask(1);
    EXPECT_EQ(g_trace, "v"); // one pending bit, one delivery
}

TEST_F(Dispatch, RemovingTheLineZeroHandlerMasksItUntilOneIsSetAgain)
{
    SetVblankCallbackSlot(2, Mark<'v'>);
    BeginCriticalSection();
    EXPECT_EQ(SetInterruptHandler(0, nullptr), Quon_VblankDispatch);
    EXPECT_EQ(GetInterruptMask() & 1u, 0u);
    EndCriticalSection();
    Quon_RaiseVblank();
    EXPECT_EQ(g_trace, "");
    SetInterruptHandler(0, [] {
        Quon_VblankDispatch();
        g_trace += 'T';
    });
    EXPECT_EQ(g_trace, "vT");
}

TEST_F(Dispatch, VerticalBlankRunsEventsThenCallbacksThenTheLineHandler)
{
    RegisterEvent(EVENT_SYSTEM_VBLANK, 0x1000, EVENT_MODE_HANDLER, Mark<'s'>);
    RegisterEvent(EVENT_VBLANK, 2, EVENT_MODE_HANDLER, Mark<'g'>);
    RegisterEvent(EVENT_VBLANK, 1, EVENT_MODE_HANDLER, Mark<'!'>);
    for (uint32_t d = 0; d < 3; d++) ActivateEvent(EVENT_DESCRIPTOR_BASE + d);
    SetVblankCallbackSlot(7, Mark<'7'>);
    SetVblankCallbackSlot(0, Mark<'0'>);
    SetVblankCallback(Mark<'4'>);
    Quon_RaiseVblank();
    // g comes before s although s was registered first, so slot order does not decide here. The
    // spec 1 event does not run, and the callback from SetVblankCallback falls between slots 0 and
    // 7.
    EXPECT_EQ(g_trace, "gs047");
    g_trace.clear();
    SetInterruptHandler(0, [] {
        Quon_VblankDispatch();
        g_trace += 'T';
    });
    Quon_RaiseVblank();
    EXPECT_EQ(g_trace, "gs047T");
}

// A handler on line 0 that raises an event and completes a DMA transfer: the
// line it pends comes before the event it queued.
TEST_F(Dispatch, WorkRaisedInsideAHandlerWaitsForTheHandlerThenLinesFirst)
{
    RegisterEvent(0x200, 7, EVENT_MODE_HANDLER, Mark<'e'>);
    ActivateEvent(EVENT_DESCRIPTOR_BASE);
    SetDmaChannelCallback(5, Mark<'d'>);
    SetInterruptHandler(0, [] {
        g_trace += '(';
        // Queued, because a handler is running; SignalEvent would deliver at once.
        Quon_KernelRaise(0x200, 7);
        Quon_DmaChannelDone(5);
        EXPECT_TRUE(InInterruptContext());
        g_trace += ')';
    });
    Quon_RaiseVblank();
    EXPECT_EQ(g_trace, "()de");
    EXPECT_FALSE(InInterruptContext());
}

template <int N>
void MarkSpec()
{
    g_trace += (char)('a' + N);
}

// The comma fold registers in the order 0, 1, 2 and so on, so in an empty table spec N gets
// descriptor base + N.
template <int... N>
static void RegisterSpecs(std::integer_sequence<int, N...>)
{
    (RegisterEvent(0x300, N, EVENT_MODE_HANDLER, MarkSpec<N>), ...);
}

TEST_F(Dispatch, ThirtyThirdQueuedEventIsDroppedWithAWarning)
{
    RegisterSpecs(std::make_integer_sequence<int, 16>());
    for (uint32_t d = 0; d < 16; d++) ActivateEvent(EVENT_DESCRIPTOR_BASE + d);
    BeginCriticalSection();
    // 7 and 16 share no factor, so i * 7 % 16 visits the 16 specs in a mixed order, 0, 7, 14, 5
    // and on (a, h, o, f), twice over. That fills the queue's 32 places and tells arrival order
    // from spec order.
    for (int i = 0; i < 32; i++) Quon_KernelRaise(0x300, (uint32_t)((i * 7) % 16));
    testing::internal::CaptureStderr();
    Quon_KernelRaise(EVENT_VBLANK, 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_trace, "");
    EndCriticalSection();
    std::string expected;
    for (int i = 0; i < 32; i++) expected += (char)('a' + (i * 7) % 16);
    EXPECT_EQ(g_trace, expected);
    EXPECT_NE(err.find("[W]["), std::string::npos) << err;
    EXPECT_NE(err.find("[Quon_KernelRaise] dropped event F2000003/0002\n"), std::string::npos) << err;
}

TEST_F(Dispatch, CriticalSectionHoldsDeliveriesUntilItsFirstEnd)
{
    SetVblankCallbackSlot(1, Mark<'v'>);
    SetDmaChannelCallback(0, Mark<'d'>);
    BeginCriticalSection();
    BeginCriticalSection(); // does not nest
    Quon_RaiseVblank();
    Quon_RaiseVblank();
    Quon_DmaChannelDone(0);
    SetInterruptMask(0x7FF);
    EXPECT_EQ(g_trace, "");
    EXPECT_FALSE(InInterruptContext());
    // One end closes the section in spite of two begins, and the deliveries run inside it: two
    // blanks as one v, then the DMA line.
    EndCriticalSection();
    EXPECT_EQ(g_trace, "vd");
    EXPECT_FALSE(KernelOwnsLock());
    EndCriticalSection(); // nothing left to end
    Quon_RaiseVblank();
    EXPECT_EQ(g_trace, "vdv");
}

TEST_F(Dispatch, UnlockWithoutTheLockIsIgnored)
{
    // Made without ownership, these two calls must not count against the locks taken next, or the
    // single unlock after them would already free the lock.
    Quon_KernelUnlock();
    Quon_KernelUnlock();
    Quon_KernelLock();
    Quon_KernelLock();
    Quon_KernelUnlock();
    EXPECT_TRUE(KernelOwnsLock());
    Quon_KernelUnlock();
    EXPECT_FALSE(KernelOwnsLock());
}

TEST_F(Dispatch, DmaCompletionNeedsACallbackAndTheLineMask)
{
    EXPECT_EQ(GetInterruptMask(), 0x001u);
    Quon_DmaChannelDone(2); // no callback: nothing
    SetDmaChannelCallback(4, Mark<'4'>);
    EXPECT_EQ(GetInterruptMask(), 0x009u);
    EXPECT_EQ(g_trace, "");
    SetDmaChannelCallback(6, Mark<'6'>);
    SetInterruptMask(0x001);
    Quon_DmaChannelDone(6);
    Quon_DmaChannelDone(4);
    Quon_DmaChannelDone(2);
    Quon_DmaChannelDone(7);
    Quon_DmaChannelDone(-1);
    EXPECT_EQ(g_trace, "");
    SetInterruptMask(0x009);
    EXPECT_EQ(g_trace, "46"); // channel order, not arrival order
    g_trace.clear();
    SetInterruptMask(0x001);
    Quon_DmaChannelDone(4);
    // The mask is 0x001 here: changing a callback works out bit 3 afresh from the callbacks left,
    // which turns it on again for channel 6.
    EXPECT_EQ(SetDmaChannelCallback(4, nullptr), Mark<'4'>); // its pending bit goes with it
    EXPECT_EQ(GetInterruptMask() & 8u, 8u);                  // channel 6 still wants the line
    SetDmaChannelCallback(6, nullptr);
    EXPECT_EQ(GetInterruptMask(), 0x001u);
    SetInterruptMask(0x009);
    EXPECT_EQ(g_trace, "");
}

TEST_F(Dispatch, OutOfRangeNumbersAreRefused)
{
    // 11 is the first number past the last line, 10; slots end at 7, channels at 6 and counters at
    // 3.
    const int bad[] = {-1, 11, 1000};
    for (int n : bad) {
        EXPECT_EQ(SetInterruptHandler(n, Mark<'x'>), nullptr);
        EXPECT_EQ(SetVblankCallbackSlot(n, Mark<'x'>), nullptr);
        EXPECT_EQ(SetDmaChannelCallback(n, Mark<'x'>), nullptr);
        EXPECT_EQ(SetCounterFlag(n, 5), 0);
    }
    EXPECT_EQ(SetVblankCallbackSlot(8, Mark<'x'>), nullptr);
    EXPECT_EQ(SetDmaChannelCallback(7, Mark<'x'>), nullptr);
    EXPECT_EQ(SetCounterFlag(4, 5), 0);
    EXPECT_EQ(SetCounterFlag(3, 5), 1);
    EXPECT_EQ(SetCounterFlag(3, 7), 5);
    EXPECT_EQ(SetInterruptMask(0xFFFFFFFFu), 0x001u);
    EXPECT_EQ(GetInterruptMask(), 0x7FFu);
    // A refused call returns nullptr, but so does one that fills an empty slot; the empty trace
    // shows that no x was stored where a blank would run it.
    Quon_RaiseVblank();
    EXPECT_EQ(g_trace, "");
}

TEST_F(Dispatch, StopRestartAndResetActOnlyInTheirState)
{
    SetVblankCallbackSlot(3, Mark<'v'>);
    SetInterruptHandler(9, Mark<'9'>);
    EXPECT_EQ(ResetInterrupts(), 0); // on: nothing changes
    EXPECT_EQ(RestartInterrupts(), 0);
    EXPECT_EQ(GetInterruptMask(), 0x201u);
    EXPECT_EQ(StopInterrupts(), 1);
    EXPECT_EQ(StopInterrupts(), 0);
    EXPECT_EQ(GetInterruptMask(), 0u);
    Quon_RaiseVblank();
    SetDmaChannelCallback(1, Mark<'d'>); // while stopped it changes the saved mask
    EXPECT_EQ(GetInterruptMask(), 0u);
    EXPECT_EQ(RestartInterrupts(), 1);
    EXPECT_EQ(GetInterruptMask(), 0x209u);
    EXPECT_EQ(g_trace, "v"); // the blank pended while stopped is delivered on restart
    g_trace.clear();
    StopInterrupts();
    EXPECT_EQ(ResetInterrupts(), 1);
    EXPECT_EQ(GetInterruptMask(), 0x001u);
    EXPECT_EQ(SetInterruptHandler(9, nullptr), nullptr);
    EXPECT_EQ(SetDmaChannelCallback(1, nullptr), nullptr);
    EXPECT_EQ(SetVblankCallbackSlot(3, nullptr), nullptr);
    EXPECT_EQ(SetInterruptHandler(0, Quon_VblankDispatch), Quon_VblankDispatch);
}
