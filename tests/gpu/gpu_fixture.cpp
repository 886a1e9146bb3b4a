/*
 * Brings the library to a known state around each test and collects what it prints, logs and
 * queues. Printed, g_log and the queue are shared by the whole process, so a test relies on SetUp
 * and BeginLogCapture to empty them.
 */
#include "gpu_fixture.h"

#include <SDL3/SDL.h>

#include <cstdarg>
#include <cstdio>

std::string Printed;

int CapturePrint(const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Printed += line;
    return n;
}

void GpuTest::SetUp()
{
    Quon_GpuSetKernelHooks(nullptr);
    InstallFakeRenderer();
    GpuPrintHook = CapturePrint;
    ResetGraph(5);
    Quon_GpuFlush();
    for (unsigned c = 0; c < 256; c++) Quon_GpuSetCustomCommand(c, nullptr, nullptr);
    GpuQueue.status = 0;
    // Comes after the reset and the flush, which may record calls of their own.
    Fake.calls.clear();
    Printed.clear();
}

void GpuTest::TearDown()
{
    GpuPrintHook = printf;
    Quon_GpuSetRenderer(nullptr);
    Quon_GpuSetKernelHooks(nullptr);
}

std::vector<uint32_t> QueuedWords(void)
{
    std::vector<uint32_t> words;
    for (int k = 0; k < GpuQueue.count; k++) words.push_back(static_cast<uint32_t>(GpuQueue.slots[k]));
    return words;
}

std::vector<uint64_t> QueuedSlots(void)
{
    return std::vector<uint64_t>(GpuQueue.slots, GpuQueue.slots + GpuQueue.count);
}

static std::string g_log;
static SDL_LogOutputFunction g_saved_output;
static void *g_saved_user;

static void CollectLog(void *, int, SDL_LogPriority, const char *message)
{
    g_log += message;
    g_log += '\n';
}

void BeginLogCapture(void)
{
    g_log.clear();
    // Only one output function is remembered, so captures cannot nest: a second begin would save
    // CollectLog itself.
    SDL_GetLogOutputFunction(&g_saved_output, &g_saved_user);
    SDL_SetLogOutputFunction(CollectLog, nullptr);
}

std::string EndLogCapture(void)
{
    SDL_SetLogOutputFunction(g_saved_output, g_saved_user);
    return g_log;
}
