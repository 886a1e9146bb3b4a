/*
 * Tests the event table of 16 slots, where registration gives a descriptor and activation makes
 * the slot listen for its class and spec. A delivery either marks a flag-mode slot as fired, until
 * CheckEvent or AwaitEvent takes the mark, or calls the function of a handler-mode slot. Some
 * tests read g_kernel_events directly, since asking through CheckEvent would itself change a fired
 * slot. The table starts empty, so a test's first registration lands in slot 0.
 */
#include "tests/kernel/kernel_fixture.h"

using Events = KernelTest;

static const uint32_t k_class = 0xF0000009u;
static const uint32_t k_spec = 0x20;

TEST_F(Events, SeventeenthRegistrationFailsAndTheLowestFreeSlotIsReused)
{
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(RegisterEvent(k_class, i, EVENT_MODE_FLAG, nullptr), EVENT_DESCRIPTOR_BASE + i);
    EXPECT_EQ(RegisterEvent(k_class, 99, EVENT_MODE_FLAG, nullptr), 0xFFFFFFFFu);
    // Freed as 9 then 4 but handed out as 4 then 9, so the search goes by slot number, not by how
    // recently a slot was freed.
    EXPECT_EQ(UnregisterEvent(EVENT_DESCRIPTOR_BASE + 9), 1);
    EXPECT_EQ(UnregisterEvent(EVENT_DESCRIPTOR_BASE + 4), 1);
    EXPECT_EQ(RegisterEvent(k_class, 99, EVENT_MODE_FLAG, nullptr), EVENT_DESCRIPTOR_BASE + 4);
    EXPECT_EQ(RegisterEvent(k_class, 99, EVENT_MODE_FLAG, nullptr), EVENT_DESCRIPTOR_BASE + 9);
}

TEST_F(Events, BadDescriptorsAreRefusedByEveryOperation)
{
    // The first is what a failed registration returns. The others both have 0x10 in their low 16
    // bits: slot 16, one past the last.
    const uint32_t bad[] = {0xFFFFFFFFu, EVENT_DESCRIPTOR_BASE + 16, 0x0010u};
    for (uint32_t d : bad) {
        EXPECT_EQ(UnregisterEvent(d), 0);
        EXPECT_EQ(ActivateEvent(d), 0);
        EXPECT_EQ(DeactivateEvent(d), 0);
        EXPECT_EQ(CheckEvent(d), 0);
        EXPECT_EQ(AwaitEvent(d), 0);
    }
    // Only the low 16 bits name the slot; a free slot is accepted.
    EXPECT_EQ(ActivateEvent(0x00000003u), 1);
    EXPECT_EQ(CheckEvent(0x00000003u), 0);
}

// One flag-mode slot through a script of operations; each step's result.
TEST_F(Events, FlagModeSlotFollowsItsStates)
{
    // In the script SIGNAL and RAISE both reach an enabled slot, yet the first CHECK gives 1 and
    // the next 0: deliveries do not add up, and a check puts the slot back to enabled.
    enum Op { SIGNAL, RAISE, CHECK, ACTIVATE, DEACTIVATE, RETRACT, STATE };
    struct Step {
        Op op;
        int32_t result; // CHECK: its result; STATE: the slot's state
    } script[] = {
        {STATE, EVENT_DISABLED},
        {SIGNAL, 0},
        {CHECK, 0},
        {ACTIVATE, 0},
        {CHECK, 0}, // deliveries before activation are not replayed
        {SIGNAL, 0},
        {RAISE, 0},
        {STATE, EVENT_FIRED},
        {CHECK, 1},
        {CHECK, 0},
        {SIGNAL, 0},
        {ACTIVATE, 0},
        {CHECK, 0}, // activating a fired slot forgets the firing
        {SIGNAL, 0},
        {RETRACT, 0},
        {STATE, EVENT_ENABLED},
        {CHECK, 0},
        {DEACTIVATE, 0},
        {SIGNAL, 0},
        {STATE, EVENT_DISABLED},
    };
    uint32_t d = RegisterEvent(k_class, k_spec, EVENT_MODE_FLAG, nullptr);
    ASSERT_EQ(d, EVENT_DESCRIPTOR_BASE);
    int n = 0;
    for (const Step &s : script) {
        SCOPED_TRACE(n++);
        switch (s.op) {
        case SIGNAL: SignalEvent(k_class, k_spec); break;
        case RAISE: Quon_KernelRaise(k_class, k_spec); break;
        case CHECK: EXPECT_EQ(CheckEvent(d), s.result); break;
        case ACTIVATE: EXPECT_EQ(ActivateEvent(d), 1); break;
        case DEACTIVATE: EXPECT_EQ(DeactivateEvent(d), 1); break;
        case RETRACT: RetractEvent(k_class, k_spec); break;
        case STATE: EXPECT_EQ(g_kernel_events[0].state.load(), s.result); break;
        }
    }
}

TEST_F(Events, HandlerModeCallsOncePerDeliveryAndNeverFires)
{
    uint32_t d = RegisterEvent(k_class, k_spec, EVENT_MODE_HANDLER, Mark<'h'>);
    uint32_t other = RegisterEvent(k_class, k_spec, 0x4000, Mark<'x'>); // unknown mode: inert
    ActivateEvent(d);
    ActivateEvent(other);
    SignalEvent(k_class, k_spec);
    SignalEvent(k_class, k_spec + 1);
    Quon_KernelRaise(k_class, k_spec);
    // One h from SignalEvent and one from Quon_KernelRaise; the spec one higher matches neither
    // slot.
    EXPECT_EQ(g_trace, "hh");
    EXPECT_EQ(CheckEvent(d), 0);
    EXPECT_EQ(CheckEvent(other), 0);
    EXPECT_EQ(g_kernel_events[0].state.load(), EVENT_ENABLED);
}

TEST_F(Events, SignalFromAHandlerDeliversAtOnce)
{
    ActivateEvent(RegisterEvent(0x400, 1, EVENT_MODE_HANDLER, [] {
        g_trace += '[';
        // Runs the second handler inside the first, so s lands between the brackets; a
        // Quon_KernelRaise here would be queued until the first returned.
        SignalEvent(0x400, 2);
        g_trace += ']';
    }));
    ActivateEvent(RegisterEvent(0x400, 2, EVENT_MODE_HANDLER, Mark<'s'>));
    Quon_KernelRaise(0x400, 1);
    EXPECT_EQ(g_trace, "[s]");
}

TEST_F(Events, UnregisteredSlotIgnoresDeliveries)
{
    uint32_t d = RegisterEvent(k_class, k_spec, EVENT_MODE_HANDLER, Mark<'h'>);
    ActivateEvent(d);
    UnregisterEvent(d);
    // 1 means that the descriptor was in range, not that the slot is in use.
    EXPECT_EQ(ActivateEvent(d), 1); // a free slot stays free
    SignalEvent(k_class, k_spec);
    EXPECT_EQ(g_trace, "");
    EXPECT_EQ(g_kernel_events[0].state.load(), EVENT_FREE);
}

TEST_F(Events, AwaitReturnsAtOnceWhenFiredOrNotEnabled)
{
    uint32_t d = RegisterEvent(k_class, k_spec, EVENT_MODE_FLAG, nullptr);
    EXPECT_EQ(AwaitEvent(d), 0); // disabled
    ActivateEvent(d);
    SignalEvent(k_class, k_spec);
    // Takes the mark as CheckEvent does, leaving the slot enabled. An enabled slot that has not
    // fired is not awaited, as nothing here would deliver to it.
    EXPECT_EQ(AwaitEvent(d), 1);
    EXPECT_EQ(g_kernel_events[0].state.load(), EVENT_ENABLED);
}

// Holding the lock without a critical section would keep every deliverer out.
TEST_F(Events, AwaitFromInsideAHandlerIsRefused)
{
    // Static, because the callback is a plain function pointer and its lambda cannot capture
    // locals. Starting result at -1 shows whether the callback ran, since the refusal returns 0.
    static uint32_t waited;
    static int result = -1;
    waited = RegisterEvent(k_class, k_spec, EVENT_MODE_FLAG, nullptr);
    ActivateEvent(waited);
    SetVblankCallbackSlot(0, [] { result = AwaitEvent(waited); });
    testing::internal::CaptureStderr();
    Quon_RaiseVblank();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_NE(err.find("[W]["), std::string::npos) << err;
    EXPECT_NE(err.find("[AwaitEvent] event F1000000 awaited while the kernel lock is held"), std::string::npos) << err;
}
