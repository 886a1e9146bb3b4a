#pragma once
// The game's kernel thread calls, each thread a coroutine in one of four slots.
#include <cstdint>

#include "port/coro.h"

constexpr int THREAD_SLOT_COUNT = 4;
constexpr uint32_t THREAD_HANDLE_MAIN = 0xff000000u;
constexpr uint32_t THREAD_OPEN_FAILED = 0xffffffffu;
constexpr int THREAD_STATE_SIZE = 104;

typedef void (*GameThreadEntry)(void);

// Declares one of the program's thread bodies, so that a state saved by another run that had
// already opened it loads here; opened bodies are known anyway. 0 when the table is full.
int PortThreadKnowEntry(GameThreadEntry entry);
uint32_t OpenTh(GameThreadEntry entry, uint64_t stack_pointer, uint64_t global_pointer);
int ChangeTh(uint32_t handle);
void PortThreadClose(uint32_t handle);
void PortThreadEntry(void *slot);

int PortThreadStateSize(void);
void PortThreadStateSave(void *block);
// 0, or -1 with a message and nothing changed when the block names impossible slots, a body
// the program never opened, or a coroutine not made for its slot.
int PortThreadStateLoad(const void *block);
// The load's judgement alone, with the coroutine pool as a restore of `after` would leave it
// (the live pool for null): 0, or -1 with the load's message.
int PortThreadStateCheck(const void *block, const CoroutineSnapshot *after);
