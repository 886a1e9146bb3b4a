/*
 * Schedules three cooperative threads by the state word of their records. run_game_threads visits
 * the slots in order and changes to each one that is ready or due for a restart; the body gives
 * control back through sleep_frames, restart_thread or exit_game_thread, which work on
 * CurrentGameThread and change to the main thread. Between frames, the vertical blank handler
 * makes sleepers ready again. A body that doesn't yield stops the whole frame loop.
 */
#include "game/main/game_threads.h"

#include "game/attract/title.h"
#include "game/flow/boot.h"
#include "game/flow/credits.h"
#include "game/flow/game_flow.h"
#include "game/operator/debug_menu.h"
#include "game/operator/test_menu.h"
#include "game/play/play_seams.h"
#include "game/present/palette_cycle.h"
#include "game/present/view.h"
#include "port/board_memory.h"
#include "port/sched.h"
#include "quon/kernel/kernel.h"

#include <cstring>

// Saved as a block of its own, so it stays out of the game's two data sections.
__attribute__((section(".skvthread"))) GameThreadRecord *CurrentGameThread;

// The tops lie 0x800 bytes apart, so slots 1 and 2 have 2 KB each before they reach the top of the
// slot below.
static const uint32_t k_stack_tops[GAME_THREAD_COUNT] = {0x1fe400u, 0x1fec00u, 0x1ff400u};
enum { KERNEL_THREAD_RECORD = 192, KERNEL_STATUS_WORD = 148 };

GameThreadRecord *game_thread_record(int slot)
{
    return reinterpret_cast<GameThreadRecord *>(ConsoleRamImage + GAME_THREAD_TABLE) + slot;
}

void init_thread_table(void)
{
    for (int i = 0; i < GAME_THREAD_COUNT; i++) {
        GameThreadRecord *r = game_thread_record(i);
        r->state = THREAD_FREE;
        r->stack_top = reinterpret_cast<uint64_t>(ConsoleRamImage + k_stack_tops[i]);
    }
    const uint32_t status = 0x40000401u;
    // Patches kernel records 1 to 3 and leaves record 0 alone; for k = 1 the word lies at byte 192
    // + 148 = 340.
    for (int k = 1; k <= 3; k++) memcpy(KernelThreadArea + k * KERNEL_THREAD_RECORD + KERNEL_STATUS_WORD, &status, 4);
    // A state saved by another run may hold any of these before this run has reached it.
    static const GameThreadEntry k_bodies[] = {boot_thread,      test_mode_thread,     title_thread,
                                               game_flow_thread, game_thread_launcher, credits_thread};
    for (GameThreadEntry body : k_bodies) PortThreadKnowEntry(body);
    static const TaskFunction k_tasks[] = {idle_flag_watch_task, palette_cycle_task, debug_menu_task, field_editor};
    for (TaskFunction task : k_tasks) PortSchedKnowTask(task);
}

static int32_t open_thread(GameThreadRecord *r, GameThreadEntry entry)
{
    BeginCriticalSection();
    uint32_t handle = OpenTh(entry, r->stack_top, r->global_pointer);
    EndCriticalSection();
    return static_cast<int32_t>(handle);
}

static void close_thread(GameThreadRecord *r)
{
    BeginCriticalSection();
    PortThreadClose(static_cast<uint32_t>(r->handle));
    EndCriticalSection();
}

// Expects a slot without an open thread, as nothing is closed first. The body doesn't run here but
// when run_game_threads next reaches the slot.
void start_game_thread(int slot, GameThreadEntry entry)
{
    if (slot < 0 || slot >= GAME_THREAD_COUNT) return;
    GameThreadRecord *r = game_thread_record(slot);
    r->state = THREAD_READY;
    r->handle = open_thread(r, entry);
}

void run_game_threads(void)
{
    for (CurrentGameThread = game_thread_record(0); CurrentGameThread < game_thread_record(GAME_THREAD_COUNT);
         CurrentGameThread++) {
        GameThreadRecord *r = CurrentGameThread;
        // The states are compared whole, so a suspended ready thread (0x12) matches neither case
        // and is passed over.
        if (r->state == THREAD_READY) {
            // Set before the switch, because the body stores its own next state before control
            // returns; setting it afterwards would wipe out a sleep or a restart.
            r->state = THREAD_RUNNING;
            ChangeTh(static_cast<uint32_t>(r->handle));
        } else if (r->state == THREAD_RESTART) {
            // The old thread closed itself in restart_thread, so its successor is opened here, on
            // the main thread.
            r->handle = open_thread(r, r->entry);
            r->state = THREAD_RUNNING;
            ChangeTh(static_cast<uint32_t>(r->handle));
        }
    }
}

void sleep_frames(uint16_t n)
{
    // The count goes in before the state: a blank between the two writes would otherwise count
    // down a stale value. A count of 1 wakes at the next blank, while 0 wraps to 65535 on the
    // first countdown and sleeps for 65536 blanks.
    CurrentGameThread->sleep_count = n;
    CurrentGameThread->state = THREAD_SLEEPING;
    ChangeTh(THREAD_HANDLE_MAIN);
}

// For the running thread only. It closes itself and leaves, so code after a call to this is not
// reached; the new entry starts from its beginning on the next pass.
void restart_thread(GameThreadEntry entry)
{
    GameThreadRecord *r = CurrentGameThread;
    r->state = THREAD_RESTART;
    r->entry = entry;
    close_thread(r);
    ChangeTh(THREAD_HANDLE_MAIN);
}

void kill_game_thread(int slot)
{
    if (slot < 0 || slot >= GAME_THREAD_COUNT) return;
    GameThreadRecord *r = game_thread_record(slot);
    // A free slot's handle is stale, and this return keeps it from being closed a second time.
    if (r->state == THREAD_FREE) return;
    r->state = THREAD_FREE;
    close_thread(r);
}

void exit_game_thread(void)
{
    GameThreadRecord *r = CurrentGameThread;
    r->state = THREAD_FREE;
    close_thread(r);
    ChangeTh(THREAD_HANDLE_MAIN);
}

void suspend_game_thread(int slot)
{
    // The bit is added to the state instead of replacing it. A sleeper becomes 0x11, which
    // count_down_sleepers skips, so its remaining count is kept until the resume.
    if (slot >= 0 && slot < GAME_THREAD_COUNT) game_thread_record(slot)->state |= THREAD_SUSPENDED;
}

void resume_game_thread(int slot)
{
    if (slot >= 0 && slot < GAME_THREAD_COUNT)
        game_thread_record(slot)->state &= static_cast<uint16_t>(~THREAD_SUSPENDED);
}

void game_thread_launcher(void)
{
    init_view_matrices();
    AttractActive = 0;
    PromptHold = 1;
    // State and sleep count go in one write, as one 32-bit word.
    const uint32_t sleep_one = THREAD_SLEEPING | 1u << 16;
    // The single write makes 0x00010001, state in the low half and count in the high, so no blank
    // can see one without the other. After that frame the slot is handed to game_flow_thread.
    memcpy(CurrentGameThread, &sleep_one, 4);
    ChangeTh(THREAD_HANDLE_MAIN);
    restart_thread(game_flow_thread);
    for (;;) sleep_frames(1);
}

void idle_flag_watch_task(uint64_t, uint64_t, uint64_t, uint64_t)
{
    // Each round waits for bit 0x40 to clear, then for it to be set with bit 0x01 clear: 0x41
    // keeps waiting, 0x40 starts the next round.
    for (;;) {
        while (GameFlags & 0x40) PortSchedYield();
        while ((GameFlags & 0x41) != 0x40) PortSchedYield();
    }
}
