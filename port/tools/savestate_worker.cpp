#include "port/tools/savestate_worker.h"
#include "port/tools/savestate.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

// One save at most under way. The worker reads the job and writes only its verdict; the
// main thread reads that once it has joined the worker.
static struct {
    char *path;
    uint8_t *file;
    uint64_t size;
    bool failed, unreported;
    char reason[4608];
} g_job;
static std::thread g_worker;
static std::atomic<bool> g_written;

static void write_job(void)
{
    const char *why = PortStateImageReplace(g_job.path, g_job.file, g_job.size);
    g_job.failed = why != nullptr;
    if (why) snprintf(g_job.reason, sizeof g_job.reason, "cannot write %s: %s", g_job.path, why);
    g_written.store(true, std::memory_order_release);
}

void PortStateSaveFileWait(void)
{
    if (!g_worker.joinable()) return;
    g_worker.join();
    g_job.unreported = true;
}

// A save pressed for just before the end is on the disk before the process ends.
static void start_thread(void)
{
    static bool waited_at_exit;
    if (!waited_at_exit) waited_at_exit = atexit(PortStateSaveFileWait) == 0;
    g_written.store(false, std::memory_order_relaxed);
    try {
        g_worker = std::thread(write_job);
    } catch (const std::system_error &) {
        // Without a thread the frame waits for the disk, as it did before there was one.
        write_job();
        g_job.unreported = true;
    }
}

int PortStateWorkerStart(const char *path, uint8_t *file, uint64_t size)
{
    PortStateSaveFileWait();
    SDL_free(g_job.path);
    g_job.path = SDL_strdup(path);
    if (!g_job.path) return -1;
    g_job.file = file;
    g_job.size = size;
    g_job.unreported = false;
    start_thread();
    return 0;
}

int PortStateSaveFileDone(int *result)
{
    if (g_worker.joinable() && !g_written.load(std::memory_order_acquire)) return 0;
    PortStateSaveFileWait();
    if (!g_job.unreported) return 0;
    g_job.unreported = false;
    if (g_job.failed) SDL_SetError("%s", g_job.reason);
    *result = g_job.failed ? -1 : 0;
    return 1;
}
