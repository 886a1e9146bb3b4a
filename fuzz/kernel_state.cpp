// The kernel block: a load that is accepted leaves a kernel whose next dispatch and counter
// update end, whose state saves, loads and saves to the same bytes, and which stays loadable.
#include "fuzz/fuzz_support.h"
#include "platform/sdl3_os.h"
#include "quon/kernel/kernel.h"

#include <cstring>

static uint64_t g_now = 5000000;
static uint8_t g_start[KERNEL_STATE_SIZE];
static int g_calls;

static uint64_t fake_clock(void)
{
    return g_now;
}

static void count_call(void)
{
    g_calls++;
}

static void raise_from_handler(void)
{
    Quon_KernelRaise(EVENT_CARD, 0x4);
}

static void save(void *block)
{
    Quon_KernelStateSave(static_cast<uint8_t *>(block));
}

static bool load(const void *block)
{
    return Quon_KernelStateLoad(static_cast<const uint8_t *>(block)) == 1;
}

// Every kind of slot holds a callback the kernel was given; counters run on the fake clock.
static void install_everything(void)
{
    uint32_t flag = RegisterEvent(EVENT_SOUND_TRANSFER, 0x20, EVENT_MODE_FLAG, nullptr);
    ActivateEvent(flag);
    ActivateEvent(RegisterEvent(EVENT_VBLANK, 2, EVENT_MODE_HANDLER, count_call));
    ActivateEvent(RegisterEvent(EVENT_ROOT_COUNTER_2, 2, EVENT_MODE_HANDLER, raise_from_handler));
    ActivateEvent(RegisterEvent(EVENT_CARD, 0x4, EVENT_MODE_HANDLER, count_call));
    SetVblankCallbackSlot(3, count_call);
    SetDmaChannelCallback(4, count_call);
    SetInterruptHandler(9, count_call);
}

void FuzzSetUp(void)
{
    Quon_OsSetClock(fake_clock);
    install_everything();
    Quon_KernelStateSave(g_start);
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    Quon_KernelStateLoad(g_start);
    seeds.emplace_back(g_start, g_start + KERNEL_STATE_SIZE);
    // Running timed counters, pending lines and queued events.
    StartRootCounter(2, 35280, ROOT_MODE_INTERRUPT);
    StartRootCounter(0, 100, ROOT_MODE_INTERRUPT | ROOT_MODE_SYSTEM_CLOCK);
    EnableRootCounterInterrupt(2);
    BeginCriticalSection();
    Quon_KernelRaise(0x111, 0x22);
    Quon_DmaChannelDone(4);
    Quon_RaiseVblank();
    FuzzBytes block(KERNEL_STATE_SIZE);
    Quon_KernelStateSave(block.data());
    seeds.push_back(block);
    EndCriticalSection();
    StopInterrupts();
    Quon_KernelStateSave(block.data());
    seeds.push_back(block);
    RestartInterrupts();
    Quon_KernelStateLoad(g_start);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < KERNEL_STATE_SIZE) return 0;
    // The seeds start timed counters, and with them the kernel's interrupt thread: held off for
    // the whole input, it cannot advance a counter between a save and the save it is compared with.
    Quon_KernelLock();
    Quon_KernelStateLoad(g_start);
    if (Quon_KernelStateLoad(data)) {
        FuzzCheckSaveLoadSave(KERNEL_STATE_SIZE, save, load);
        // The kernel's next step: time passes, counters catch up, a vertical blank is dispatched.
        g_now += 1 + data[0] * 997u;
        Quon_UpdateRootCounters(nullptr);
        Quon_RaiseVblank();
        FuzzCheckSaveLoadSave(KERNEL_STATE_SIZE, save, load);
    }
    Quon_KernelUnlock();
    return 0;
}
