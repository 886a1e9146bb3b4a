/*
 * Gives the kernel tests a common start: SetUp reloads the state block saved at program start,
 * clears the trace, installs a fake clock that stands still until g_fake_now is changed, and
 * removes the hooks, while TearDown checks the lock and drops the clock. The Get and Put helpers
 * access little-endian fields of such a block.
 */
#include "tests/kernel/kernel_fixture.h"

std::string g_trace;
std::atomic<uint64_t> g_fake_now;

static uint64_t FakeClock(void)
{
    return g_fake_now.load();
}

// The tables as the kernel starts, taken before any test changes them.
static uint8_t g_start_block[KERNEL_STATE_SIZE];
// The comma runs the save and then yields true, which SetUp tests.
static const bool g_start_taken = (Quon_KernelStateSave(g_start_block), true);

uint32_t Get32(const uint8_t *block, uint32_t offset)
{
    // The top byte is cast first: as an int, 0x80 << 24 would not fit.
    return block[offset] | block[offset + 1] << 8 | block[offset + 2] << 16 | (uint32_t)block[offset + 3] << 24;
}

void Put32(uint8_t *block, uint32_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++) block[offset + i] = (uint8_t)(value >> 8 * i);
}

uint64_t Get64(const uint8_t *block, uint32_t offset)
{
    return Get32(block, offset) | (uint64_t)Get32(block, offset + 4) << 32;
}

void Put64(uint8_t *block, uint32_t offset, uint64_t value)
{
    Put32(block, offset, (uint32_t)value);
    Put32(block, offset + 4, (uint32_t)(value >> 32));
}

uint64_t Address(QuonCallback fn)
{
    return (uint64_t)(uintptr_t)fn;
}

void KernelTest::SetUp()
{
    ASSERT_TRUE(g_start_taken);
    ASSERT_EQ(Quon_KernelStateLoad(g_start_block), 1);
    g_trace.clear();
    g_fake_now = 1000000;
    Quon_OsSetClock(FakeClock);
    SetVideoStandard(0);
    Quon_SetPreVblankHook(nullptr);
    Quon_SetWaitVerticalBlank(nullptr);
    Quon_SetPadVsyncHooks(nullptr, nullptr);
}

void KernelTest::TearDown()
{
    EXPECT_FALSE(KernelOwnsLock()) << "a test left the kernel lock held";
    Quon_OsSetClock(nullptr);
}
