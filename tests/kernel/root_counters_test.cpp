/*
 * Drives the root counters by hand: a test moves the fake clock, calls Quon_UpdateRootCounters or
 * something that polls it, and checks the ticks, the trace and the next deadline. A started
 * counter has a period in whole microseconds and a remainder carried from one period to the next.
 * In interrupt mode, passing a deadline signals the event and then the line handler; without it,
 * the count is worked out from the clock when read. Deadlines are 32-bit and must survive the
 * clock's wrap. The last test uses the plain fixture to see that the usual start-up leaves the
 * interrupt thread unstarted.
 */
#include "tests/kernel/kernel_fixture.h"

// Counters advanced only by explicit updates and polls: the interrupt thread
// is marked as failed to start, so none is started and nothing runs behind
// the test's back.
class RootCounters : public KernelTest {
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        // Set after the base set-up and before a test starts a counter, because starting one in
        // interrupt mode could otherwise bring up the real thread.
        g_irq_thread_state = IRQ_THREAD_FAILED;
    }
    void TearDown() override
    {
        g_irq_thread_state = IRQ_THREAD_NEVER;
        KernelTest::TearDown();
    }
};

static int g_ticks;

static void Tick(void)
{
    g_ticks++;
}

static uint32_t Now(void)
{
    // Deadlines are kept in 32 bits, so the 64-bit fake clock is cut to its low half before it is
    // compared with them.
    return (uint32_t)g_fake_now.load();
}

TEST_F(RootCounters, PeriodAndRemainderFromClockAndTarget)
{
    // A target of 0 stands for 65536 counts. The counter is picked by the low 16 bits of the id,
    // so 0xF2000001 is counter 1 and 0x70000 is counter 0.
    struct Case {
        uint32_t id;
        uint16_t target;
        uint32_t mode, standard;
        uint64_t clock, counts;
    } cases[] = {
        {0, 1000, 0, 0, 6711647, 1000},
        {0, 0, 0, 0, 6711647, 65536},
        {1, 1, 0, 0, 15734, 1},
        {1, 1, 0, 1, 15625, 1},
        {1, 300, 0x1000, 0, 15734, 300},
        {2, 35280, 0, 0, 4233600, 35280},
        {2, 0xFFFF, 1, 0, 33868800, 65535},
        {0xF2000001, 263, 0, 0, 15734, 263},
        {0x70000, 5000, 0, 0, 6711647, 5000},
    };
    for (const Case &c : cases) {
        SetVideoStandard(c.standard);
        ASSERT_EQ(StartRootCounter(c.id, c.target, c.mode), 1);
        const RootCounter &rc = g_root_counters[c.id & 0xFFFF];
        // For 1000 counts at 6711647 Hz the period is 1000000000 / 6711647 = 148 us, and the step
        // keeps the remainder 6676244, in units of 1/clock of a microsecond. The ratio is counts
        // per microsecond with 15 fraction bits.
        uint64_t whole = c.counts * 1000000 / c.clock;
        SCOPED_TRACE(c.counts);
        EXPECT_EQ(rc.clock, c.clock);
        EXPECT_EQ(rc.target, c.counts);
        EXPECT_EQ(rc.period, whole < 32 ? 32 : whole);
        EXPECT_EQ(rc.step, whole < 32 ? 0 : c.counts * 1000000 % c.clock);
        EXPECT_EQ(rc.ratio, c.clock * 32768 / 1000000);
        EXPECT_EQ(rc.next - rc.last, rc.period);
    }
}

TEST_F(RootCounters, ShortPeriodBecomes32WithNoRemainder)
{
    // One count lasts a fraction of a microsecond, so the whole part is 0 and the minimum applies.
    // The remainder must go too, or it would stretch the raised period now and then.
    StartRootCounter(0, 1, 1);
    EXPECT_EQ(g_root_counters[0].period, 32u);
    EXPECT_EQ(g_root_counters[0].step, 0u);
}

// The first period carries no remainder yet; from then on each three periods
// make exactly 25000 us.
TEST_F(RootCounters, RemainderCarryKeeps120PeriodsPerSecond)
{
    SetInterruptHandler(IRQ_ROOT_COUNTER_2, Tick);
    g_ticks = 0;
    uint32_t deadline = Now();
    StartRootCounter(2, 35280, ROOT_MODE_INTERRUPT);
    // 35280 counts at 4233600 Hz are 8333 us with 1411200 left over. Three such remainders add up
    // to exactly 4233600, one whole microsecond, hence the 8334 in every third gap once the carry
    // has begun.
    const uint32_t gaps[] = {8333, 8333, 8333, 8334, 8333, 8333, 8334};
    for (uint32_t gap : gaps) {
        uint32_t next = 0;
        ASSERT_EQ(Quon_UpdateRootCounters(&next), 1);
        EXPECT_EQ(next - deadline, gap);
        deadline = next;
        g_fake_now = next - 1;
        Quon_UpdateRootCounters(&next);
        EXPECT_EQ(next, deadline); // not a microsecond early
        g_fake_now = next;
    }
    // Seven deadlines were reached but six were delivered: the update that opens each pass
    // delivers the deadline of the pass before, and no update has run since the clock reached the
    // seventh.
    EXPECT_EQ(g_ticks, 6);
    g_ticks = 0;
    g_fake_now += 1000000;
    Quon_UpdateRootCounters(nullptr); // a second late: one resynchronisation, not a burst
    EXPECT_EQ(g_ticks, 0);
}

TEST_F(RootCounters, EventThenHandlerForEachElapsedPeriod)
{
    ActivateEvent(RegisterEvent(EVENT_ROOT_COUNTER_2, 2, EVENT_MODE_HANDLER, Mark<'e'>));
    SetInterruptHandler(IRQ_ROOT_COUNTER_2, Mark<'h'>);
    StartRootCounter(0xF2000002, 35280, ROOT_MODE_INTERRUPT);
    // The deadlines lie 8333, 16666 and 24999 us after the start, so at 25000 us three have
    // passed, and one update must deliver them as three separate pairs.
    g_fake_now += 3 * 8333 + 1;
    Quon_UpdateRootCounters(nullptr);
    EXPECT_EQ(g_trace, "eheheh");
}

TEST_F(RootCounters, DeadlinesHoldAcrossTheClockWrap)
{
    g_fake_now = 0xFFFFFF00u;
    SetInterruptHandler(IRQ_ROOT_COUNTER_0, Tick);
    g_ticks = 0;
    StartRootCounter(0, 0, ROOT_MODE_INTERRUPT); // 9764 us
    uint32_t next = 0;
    Quon_UpdateRootCounters(&next);
    EXPECT_EQ(next, 0xFFFFFF00u + 9764u); // past the wrap
    // The deadline has wrapped to 0x2524, far below this clock value as a plain number. A direct
    // comparison would take it as long past and tick here.
    g_fake_now = 0xFFFFFFFFu;
    Quon_UpdateRootCounters(&next);
    g_fake_now = 0x100000000ull + next - 1;
    Quon_UpdateRootCounters(&next);
    EXPECT_EQ(g_ticks, 0);
    g_fake_now += 1;
    Quon_UpdateRootCounters(&next);
    EXPECT_EQ(g_ticks, 1);
    EXPECT_EQ(next, 0xFFFFFF00u + 2 * 9764u);
    uint32_t half_way = 0;
    EXPECT_EQ(Quon_UpdateRootCounters(&half_way), 1);
    // The clock stands exactly on the deadline just delivered, and the new period is counted from
    // that deadline.
    EXPECT_EQ(ReadRootCounter(0), 0u); // a period has just begun
}

// 25 deadlines lie within 200000 us of the first one at target 35280.
TEST_F(RootCounters, StallBeyond200msResynchronisesWithoutABurst)
{
    // Being late by up to 200000 us is caught up tick by tick: 24 periods make exactly 200000 us,
    // and the first deadline itself makes 25 ticks. One microsecond more drops the missed ticks
    // and sets the next deadline one period from now.
    struct Case {
        uint32_t behind;
        int ticks;
    } cases[] = {{0, 1}, {8333, 2}, {200000, 25}, {200001, 0}, {5000000, 0}};
    SetInterruptHandler(IRQ_ROOT_COUNTER_2, Tick);
    for (const Case &c : cases) {
        g_fake_now = 1000000;
        StartRootCounter(2, 35280, ROOT_MODE_INTERRUPT);
        g_ticks = 0;
        g_fake_now = 1000000 + 8333 + c.behind;
        uint32_t next = 0;
        Quon_UpdateRootCounters(&next);
        EXPECT_EQ(g_ticks, c.ticks) << c.behind;
        // The signed difference tells whether a 32-bit deadline is still ahead, even across a
        // wrap.
        EXPECT_GT((int32_t)(next - Now()), 0) << c.behind;
        if (!c.ticks) {
            EXPECT_EQ(next, Now() + 8333) << c.behind;
        }
    }
}

TEST_F(RootCounters, MaskedLineLeavesOnePendingBitDeliveredOnUnmask)
{
    SetInterruptHandler(IRQ_ROOT_COUNTER_1, Tick);
    g_ticks = 0;
    StartRootCounter(1, 100, ROOT_MODE_INTERRUPT);
    EXPECT_EQ(DisableRootCounterInterrupt(1), 1);
    // 100 counts at 15734 Hz take 6355 us, so 15 periods end in these two steps of 50000 us. A
    // pending line is a single bit, so they merge into one tick, delivered inside the enabling
    // call.
    g_fake_now += 50000;
    Quon_UpdateRootCounters(nullptr);
    g_fake_now += 50000;
    Quon_UpdateRootCounters(nullptr);
    EXPECT_EQ(g_ticks, 0);
    EXPECT_EQ(EnableRootCounterInterrupt(1), 1);
    EXPECT_EQ(g_ticks, 1);
}

TEST_F(RootCounters, CounterWithoutInterruptModeIsReadButNeverTimed)
{
    SetInterruptHandler(IRQ_ROOT_COUNTER_0, Tick);
    g_ticks = 0;
    StartRootCounter(0, 1000, 0);
    g_fake_now += 100000;
    // A marker value: with no counter to time, the update returns 0 and must leave the caller's
    // variable alone.
    uint32_t next = 12345;
    EXPECT_EQ(Quon_UpdateRootCounters(&next), 0);
    EXPECT_EQ(next, 12345u);
    // With nothing to wait for, the deadline is parked at the largest distance that a signed
    // 32-bit difference still reads as lying ahead.
    EXPECT_EQ(g_root_next_deadline.load(), Now() + 0x7FFFFFFFu);
    EXPECT_EQ(g_ticks, 0);
    EXPECT_LT(ReadRootCounter(0), 1000u);
}

TEST_F(RootCounters, ReadCountsWithinThePeriodAndNeverReachesTheTarget)
{
    EXPECT_EQ(ReadRootCounter(1), 0u); // never started
    // A restart succeeds on a counter that was never started but gives it no period, so reading it
    // must still yield 0 as time passes.
    EXPECT_EQ(RestartRootCounter(1), 1);
    EXPECT_EQ(g_root_counters[1].period, 0u);
    g_fake_now += 500;
    EXPECT_EQ(ReadRootCounter(1), 0u);

    StartRootCounter(2, 35280, 0);
    g_fake_now += 4166; // half a period
    // The ratio is 138726, and 4166 * 138726 >> 15 = 17637, slightly under half of 35280 because
    // both the ratio and the product are rounded down.
    EXPECT_EQ(ReadRootCounter(2), (uint32_t)(4166ull * (4233600ull * 32768 / 1000000) >> 15));
    StartRootCounter(0, 100, 0); // 32 us period; 31 us counts past the target
    for (uint32_t t = 0; t < 64; t++) {
        EXPECT_LT(ReadRootCounter(0), 100u) << t;
        g_fake_now += 1;
    }
    g_fake_now += 31; // 64 us in: two whole periods, then 31 of the third
    // 31 us at ratio 219927 would be 208 counts, so the reading is held at target - 1.
    EXPECT_EQ(ReadRootCounter(0), 99u);
    EXPECT_EQ(RestartRootCounter(0), 1);
    EXPECT_EQ(ReadRootCounter(0), 0u);
    EXPECT_EQ(ReadRootCounter(3), 0u);
    EXPECT_EQ(RestartRootCounter(3), 0);
}

TEST_F(RootCounters, VerticalBlankCounterOnlyMasksLineZero)
{
    EXPECT_EQ(StartRootCounter(0xF2000003u, 1, 0x1000), 0);
    // Counter 3 has no timer behind it, but its id still switches bit 0 of the interrupt mask. The
    // return values are uneven: disabling gives 1, while enabling gives 0 even though the bit is
    // set.
    EXPECT_EQ(DisableRootCounterInterrupt(0xF2000003u), 1);
    EXPECT_EQ(GetInterruptMask(), 0u);
    EXPECT_EQ(EnableRootCounterInterrupt(0xF2000003u), 0);
    EXPECT_EQ(GetInterruptMask(), 1u);
    EXPECT_EQ(EnableRootCounterInterrupt(4), 0);
    EXPECT_EQ(DisableRootCounterInterrupt(4), 0);
    EXPECT_EQ(EnableRootCounterInterrupt(2), 1);
    // Bit 0 from the vertical blank and bit 6 from counter 2; the refused id 4 added nothing.
    EXPECT_EQ(GetInterruptMask(), 0x41u);
}

// Without the thread, a vertical blank or a check on an event advances the counters.
TEST_F(RootCounters, PollersAdvanceCountersWhenTheThreadCouldNotStart)
{
    SetInterruptHandler(IRQ_ROOT_COUNTER_2, Mark<'c'>);
    SetVblankCallbackSlot(0, Mark<'v'>);
    uint32_t d = RegisterEvent(EVENT_ROOT_COUNTER_2, 2, EVENT_MODE_FLAG, nullptr);
    ActivateEvent(d);
    StartRootCounter(2, 35280, ROOT_MODE_INTERRUPT);
    EXPECT_EQ(CheckEvent(d), 0);
    g_fake_now += 8333;
    EXPECT_EQ(CheckEvent(d), 0); // this check ran the update
    // The check that ran the update had answered 0, so the event it fired shows up one check
    // later. A caller that polls in a loop loses nothing by this.
    EXPECT_EQ(CheckEvent(d), 1);
    g_fake_now += 8333;
    Quon_RaiseVblank();
    // The first c came from the check above. The vertical blank brings the counters up to date
    // before it runs its own callbacks, so the second c precedes v.
    EXPECT_EQ(g_trace, "ccv");
    g_fake_now += 8334;
    VerticalSync(0);
    EXPECT_EQ(g_trace, "ccvcv");
}

// The start-up calls of the program: vertical-blank counter and tick, counter
// 1 read and restarted, handlers on lines 0 and 3, events, vertical blanks.
TEST_F(KernelTest, NormalStartUpStartsNoInterruptThread)
{
    BeginCriticalSection();
    SetInterruptHandler(0, nullptr);
    SetInterruptHandler(0, Mark<'t'>);
    EndCriticalSection();
    SetDmaChannelCallback(4, Mark<'d'>);
    RestartRootCounter(0xF2000003u);
    StartRootCounter(0xF2000003u, 1, 0x1000);
    EnableRootCounterInterrupt(0xF2000003u);
    ActivateEvent(RegisterEvent(EVENT_SOUND_TRANSFER, 0x20, EVENT_MODE_FLAG, nullptr));
    ActivateEvent(RegisterEvent(EVENT_VBLANK, 2, EVENT_MODE_HANDLER, Mark<'g'>));
    RestartRootCounter(1);
    ReadRootCounter(1);
    for (int i = 0; i < 3; i++) VerticalSync(0);
    EXPECT_EQ(g_trace, "gtgtgt");
    EXPECT_EQ(g_irq_thread_state.load(), IRQ_THREAD_NEVER);
}
