/*
 * Performs a vertical sync through functions installed from outside: one waits for the blank, one
 * polls input and two update the pads, and those not installed are skipped. VerticalSync brings
 * the root counters up to date, waits, runs the hooks and then raises the blanks. The video
 * standard is kept here too.
 */
#include "quon/kernel/vsync.h"

#include "quon/kernel/kernel.h"
#include "quon/log/log.h"

#include <atomic>

// Only a save-state restore changes it; root counter 1's clock reads it from any thread.
static std::atomic<uint32_t> g_video_standard;

// These are plain pointers without a lock, so installing one must not overlap a VerticalSync on
// another thread.
static QuonPreVblankHook g_pre_vblank_hook;
static QuonWaitVblankFn g_wait_vertical_blank;
static QuonPadVsyncFn g_pad_mark_stale;
static QuonPadVsyncFn g_pad_copy_frames;

uint32_t GetVideoStandard(void)
{
    return g_video_standard.load(std::memory_order_relaxed);
}

uint32_t SetVideoStandard(uint32_t standard)
{
    return g_video_standard.exchange(standard, std::memory_order_relaxed);
}

QuonPreVblankHook Quon_SetPreVblankHook(QuonPreVblankHook hook)
{
    QuonPreVblankHook previous = g_pre_vblank_hook;
    g_pre_vblank_hook = hook;
    return previous;
}

QuonWaitVblankFn Quon_SetWaitVerticalBlank(QuonWaitVblankFn wait)
{
    QuonWaitVblankFn previous = g_wait_vertical_blank;
    g_wait_vertical_blank = wait;
    return previous;
}

void Quon_SetPadVsyncHooks(QuonPadVsyncFn mark_stale, QuonPadVsyncFn copy_frames)
{
    g_pad_mark_stale = mark_stale;
    g_pad_copy_frames = copy_frames;
}

static int WaitVerticalBlank(int mode)
{
    return g_wait_vertical_blank ? g_wait_vertical_blank(mode) : 0;
}

int VerticalSync(int mode)
{
    Quon_PollRootCounters();
    if (mode < 0) return WaitVerticalBlank(-1);
    if (mode == 1) return WaitVerticalBlank(1);
    // Mode 0 raises one blank and mode 3 waits once but raises three; negative modes and mode 1
    // have already returned without running hooks or raising any.
    int blanks = mode == 0 ? 1 : mode;
    int elapsed = WaitVerticalBlank(mode);
    if (g_pad_mark_stale) g_pad_mark_stale();
    // The input poll fills the board's bytes before the game's handler samples them below.
    if (g_pre_vblank_hook) g_pre_vblank_hook();
    if (g_pad_copy_frames) g_pad_copy_frames();
    for (int i = 0; i < blanks; i++) Quon_RaiseVblank();
    return elapsed;
}

void SystemError(char letter, int code)
{
    // Only logs; control returns to the caller.
    QUON_LOGE("SystemError('%c', 0x%X)", letter, (unsigned)code);
}
