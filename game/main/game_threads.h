/*
 * Defines the record a game thread is scheduled by and the calls that change its state. A started
 * slot is ready, then running once served; from there its body moves it to sleeping, restart or
 * free.
 */
#pragma once
// The game's three cooperative thread records in the console RAM image, served
// once per frame, and the operations their bodies call.
#include "game/main/ram_layout.h"
#include "port/thread.h"

#include <cstdint>

enum GameThreadState : uint16_t {
    THREAD_FREE = 0,
    THREAD_SLEEPING = 1,
    THREAD_READY = 2,
    THREAD_RESTART = 3,
    THREAD_RUNNING = 4,
    // A flag added to one of the states above, so taking it away restores that state.
    THREAD_SUSPENDED = 0x10,
};

struct GameThreadRecord {
    // State and sleep count must stay first and side by side, since game_thread_launcher writes
    // both as one 32-bit word.
    uint16_t state;
    uint16_t sleep_count;
    int32_t handle;
    uint64_t stack_top;
    GameThreadEntry entry;
    uint32_t global_pointer;
    uint8_t reserved[52];
    uint16_t words[28];
};
// With 8-byte pointers the fields add up to 2 + 2 + 4 + 8 + 8 + 4 + 52 + 56 = 136.
static_assert(sizeof(GameThreadRecord) == 136, "thread record layout");

constexpr int GAME_THREAD_COUNT = 3;

extern GameThreadRecord *CurrentGameThread;

GameThreadRecord *game_thread_record(int slot);
void init_thread_table(void);
void start_game_thread(int slot, GameThreadEntry entry);
void run_game_threads(void);
void sleep_frames(uint16_t n);
void restart_thread(GameThreadEntry entry);
void kill_game_thread(int slot);
void exit_game_thread(void);
void suspend_game_thread(int slot);
void resume_game_thread(int slot);
void game_thread_launcher(void);
void idle_flag_watch_task(uint64_t, uint64_t, uint64_t, uint64_t);
