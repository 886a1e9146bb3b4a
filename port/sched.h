#pragma once
// The game's cooperative tasks: 62 records in five priority classes, one pass per frame.
#include <cstdint>

#include "port/coro.h"

constexpr int SCHED_TASK_COUNT = 62;
constexpr int SCHED_CLASS_COUNT = 5;
constexpr int SCHED_STATE_SIZE = 4560;

typedef void (*TaskFunction)(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3);

struct TaskRecord {
    TaskFunction function;
    uint64_t a0, a1, a2, a3;
    CoroutineRecord *coroutine;
    TaskRecord *prev; // the next free record while the record is free
    TaskRecord *next;
    int32_t task_class;
    int32_t done;
};
static_assert(sizeof(TaskRecord) == 72, "task record layout");

void PortSchedReset(void);
// Declares one of the program's task functions, so that a state saved by another run that
// had already added it loads here; added functions are known anyway. 0 when the table is full.
int PortSchedKnowTask(TaskFunction function);
int PortSchedAdd(TaskFunction function, int32_t task_class, uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3);
void PortSchedRun(void);
void PortSchedTaskEntry(void *record);
void PortSchedExit(void);
void PortSchedYield(void);
TaskRecord *PortSchedSleep(int32_t passes);

int PortSchedStateSize(void);
void PortSchedStateSave(void *block);
// 0, or -1 with a message and nothing changed when the lists or pointers are impossible, a
// task names a function the program never gave the scheduler, or a coroutine not made for it.
int PortSchedStateLoad(const void *block);
// The load's judgement alone, with the coroutine pool as a restore of `after` would leave it
// (the live pool for null): 0, or -1 with the load's message.
int PortSchedStateCheck(const void *block, const CoroutineSnapshot *after);
