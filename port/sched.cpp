#include "port/sched.h"

#include <cstdio>
#include <cstring>

#include "quon/known_entries.h"
#include "quon/log/log.h"

static const int k_class_first[SCHED_CLASS_COUNT + 1] = {0, 30, 40, 42, 52, SCHED_TASK_COUNT};

static TaskRecord g_tasks[SCHED_TASK_COUNT];
static TaskRecord *g_active[SCHED_CLASS_COUNT];
static TaskRecord *g_free[SCHED_CLASS_COUNT];
static TaskRecord *g_current_task;
static CoroutineRecord *g_sched_context;
// Set when the running task reset the scheduler: its record already sits on a free list.
static bool g_reset_by_task;
// Every function ever added or declared: a restored task runs only one of these.
static KnownEntries<TaskFunction> g_known_tasks;

enum {
    STATE_ACTIVE = SCHED_TASK_COUNT * 72,
    STATE_FREE = STATE_ACTIVE + 8 * SCHED_CLASS_COUNT,
    STATE_CURRENT = STATE_FREE + 8 * SCHED_CLASS_COUNT,
    STATE_CONTEXT = STATE_CURRENT + 8,
};
static_assert(STATE_CONTEXT + 8 == SCHED_STATE_SIZE, "sched block size");

void PortSchedReset(void)
{
    for (int c = 0; c < SCHED_CLASS_COUNT; ++c) {
        g_active[c] = nullptr;
        g_free[c] = nullptr;
        for (int i = k_class_first[c]; i < k_class_first[c + 1]; ++i) {
            TaskRecord *task = &g_tasks[i];
            if (task == g_current_task) {
                // Its coroutine is the running stack; the record forgets it.
                fputs("scheduler reset from inside a task\n", stderr);
                g_reset_by_task = true;
            } else {
                PortCoroFree(task->coroutine);
            }
            task->coroutine = nullptr;
            task->next = nullptr;
            task->done = 0;
            task->task_class = c;
            task->prev = g_free[c];
            g_free[c] = task;
        }
    }
}

int PortSchedKnowTask(TaskFunction function)
{
    if (KnownEntryAdd(g_known_tasks, function)) return 1;
    if (function)
        QUON_LOGW("task %016llx will not survive a restore: too many task functions",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(function)));
    return 0;
}

int PortSchedAdd(TaskFunction function, int32_t task_class, uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3)
{
    if (static_cast<uint32_t>(task_class) >= SCHED_CLASS_COUNT) return 0;
    PortSchedKnowTask(function);
    TaskRecord *task = g_free[task_class];
    if (!task) return 0;
    g_free[task_class] = task->prev;
    task->function = function;
    task->a0 = a0;
    task->a1 = a1;
    task->a2 = a2;
    task->a3 = a3;
    task->done = 0;
    task->prev = nullptr;
    task->next = g_active[task_class];
    if (task->next) task->next->prev = task;
    g_active[task_class] = task;
    return 1;
}

static void retire(int c, TaskRecord *task)
{
    task->done = 0;
    if (task->prev)
        task->prev->next = task->next;
    else
        g_active[c] = task->next;
    if (task->next) task->next->prev = task->prev;
    task->prev = g_free[c];
    g_free[c] = task;
    PortCoroFree(task->coroutine);
    task->coroutine = nullptr;
}

void PortSchedRun(void)
{
    g_sched_context = PortCoroCurrent();
    for (int c = 0; c < SCHED_CLASS_COUNT; ++c) {
        TaskRecord *task = g_active[c];
        while (task) {
            g_current_task = task;
            if (!task->coroutine) task->coroutine = PortCoroCreate(PortSchedTaskEntry, task);
            PortCoroSwitch(task->coroutine);
            g_current_task = nullptr;
            TaskRecord *next = task->next;
            if (g_reset_by_task) {
                // Unlinking it again would put it on its free list twice.
                g_reset_by_task = false;
                task->done = 0;
            } else if (task->done) {
                retire(c, task);
            }
            task = next;
        }
    }
}

void PortSchedTaskEntry(void *record)
{
    TaskRecord *task = static_cast<TaskRecord *>(record);
    task->function(task->a0, task->a1, task->a2, task->a3);
    task->done = 1;
    PortCoroSwitch(g_sched_context);
    // A done task is never resumed.
    PortCoroEntryReturned();
}

void PortSchedExit(void)
{
    if (!g_current_task) return;
    g_current_task->done = 1;
    PortCoroSwitch(g_sched_context);
    PortCoroEntryReturned();
}

void PortSchedYield(void)
{
    if (g_current_task) PortCoroSwitch(g_sched_context);
}

TaskRecord *PortSchedSleep(int32_t passes)
{
    if (g_current_task)
        for (int32_t i = 0; i < passes; ++i) PortCoroSwitch(g_sched_context);
    return g_current_task;
}

int PortSchedStateSize(void)
{
    return SCHED_STATE_SIZE;
}

void PortSchedStateSave(void *block)
{
    uint8_t *b = static_cast<uint8_t *>(block);
    memcpy(b, g_tasks, sizeof g_tasks);
    memcpy(b + STATE_ACTIVE, g_active, sizeof g_active);
    memcpy(b + STATE_FREE, g_free, sizeof g_free);
    memcpy(b + STATE_CURRENT, &g_current_task, 8);
    memcpy(b + STATE_CONTEXT, &g_sched_context, 8);
}

// The record a pointer of the saved lists names, or -1 when it names none of class c.
static int record_of_class(const TaskRecord *pointer, int c)
{
    uintptr_t offset = reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(g_tasks);
    if (offset >= sizeof g_tasks || offset % sizeof(TaskRecord)) return -1;
    int i = static_cast<int>(offset / sizeof(TaskRecord));
    return i >= k_class_first[c] && i < k_class_first[c + 1] ? i : -1;
}

static bool coroutine_sound(const CoroutineRecord *coroutine, const CoroutineSnapshot *after)
{
    int index = PortCoroIndex(coroutine);
    return !coroutine || (index >= 0 && PortCoroRecordAfter(after, index).in_use);
}

// A task's coroutine was made for that very record, so no two tasks can share one and a pass
// never resumes a context that belongs to someone else.
static bool coroutine_of_task(const CoroutineRecord *coroutine, int i, const CoroutineSnapshot *after)
{
    if (!coroutine) return true;
    int index = PortCoroIndex(coroutine);
    if (index < 0) return false;
    const CoroutineRecord pool = PortCoroRecordAfter(after, index);
    return pool.in_use && pool.entry == PortSchedTaskEntry && pool.argument == &g_tasks[i];
}

// The scheduler's state as a block holds it.
struct SchedBlock {
    TaskRecord tasks[SCHED_TASK_COUNT];
    TaskRecord *active[SCHED_CLASS_COUNT];
    TaskRecord *free_heads[SCHED_CLASS_COUNT];
    TaskRecord *current;
    CoroutineRecord *context;
};

// Walks one class's active list (through next) and free list (through prev) in the saved
// records, so that every record is reached at most once and a pass always ends.
static bool class_lists_sound(const SchedBlock &s, int c, bool *seen, const CoroutineSnapshot *after)
{
    const TaskRecord *expected_prev = nullptr;
    for (const TaskRecord *p = s.active[c]; p;) {
        int i = record_of_class(p, c);
        if (i < 0 || seen[i]) return false;
        seen[i] = true;
        const TaskRecord &t = s.tasks[i];
        if (t.prev != expected_prev || !KnownEntryHas(g_known_tasks, t.function) ||
            !coroutine_of_task(t.coroutine, i, after))
            return false;
        expected_prev = p;
        p = t.next;
    }
    // An added record starts on the coroutine it holds: a free one must hold none.
    for (const TaskRecord *p = s.free_heads[c]; p;) {
        int i = record_of_class(p, c);
        if (i < 0 || seen[i] || s.tasks[i].coroutine) return false;
        seen[i] = true;
        p = s.tasks[i].prev;
    }
    return true;
}

static bool records_sound(const TaskRecord *tasks)
{
    for (int c = 0; c < SCHED_CLASS_COUNT; ++c)
        for (int i = k_class_first[c]; i < k_class_first[c + 1]; ++i) {
            const TaskRecord &t = tasks[i];
            // A scheduler never reset still has every record zero.
            if ((t.task_class != c && t.task_class != 0) || (t.done != 0 && t.done != 1)) return false;
        }
    return true;
}

// The block's state, or -1 with a message when a load must refuse it.
static int read_block(const void *block, SchedBlock *s, const CoroutineSnapshot *after)
{
    const uint8_t *b = static_cast<const uint8_t *>(block);
    memcpy(s->tasks, b, sizeof s->tasks);
    memcpy(s->active, b + STATE_ACTIVE, sizeof s->active);
    memcpy(s->free_heads, b + STATE_FREE, sizeof s->free_heads);
    memcpy(&s->current, b + STATE_CURRENT, 8);
    memcpy(&s->context, b + STATE_CONTEXT, 8);

    bool seen[SCHED_TASK_COUNT] = {};
    bool sound =
        records_sound(s->tasks) && !s->current && (s->context == PortCoroMain() || coroutine_sound(s->context, after));
    for (int c = 0; sound && c < SCHED_CLASS_COUNT; ++c) sound = class_lists_sound(*s, c, seen, after);
    if (!sound) {
        QUON_LOGE("sched block refused: its task lists or pointers are impossible");
        return -1;
    }
    return 0;
}

int PortSchedStateCheck(const void *block, const CoroutineSnapshot *after)
{
    SchedBlock s;
    return read_block(block, &s, after);
}

int PortSchedStateLoad(const void *block)
{
    SchedBlock s;
    if (read_block(block, &s, nullptr) != 0) return -1;
    memcpy(g_tasks, s.tasks, sizeof s.tasks);
    memcpy(g_active, s.active, sizeof s.active);
    memcpy(g_free, s.free_heads, sizeof s.free_heads);
    g_current_task = s.current;
    g_sched_context = s.context;
    return 0;
}
