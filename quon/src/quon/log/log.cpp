#include "quon/log/log.h"

#include "platform/plat_log.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

// Set from whichever thread logs first.
static std::atomic<unsigned char> g_log_priority_set;

static const SDL_LogPriority k_log_priority[4] = {SDL_LOG_PRIORITY_DEBUG, SDL_LOG_PRIORITY_INFO, SDL_LOG_PRIORITY_WARN,
                                                  SDL_LOG_PRIORITY_ERROR};

void Quon_Log(int level, const char *file, int line, const char *function, const char *format, ...)
{
    if ((unsigned)level > 3u) return;
    char message[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0) message[0] = 0;
    if (!g_log_priority_set.load(std::memory_order_relaxed)) {
        // D lines are hidden by SDL's default priority; SDL's own prefixes would
        // come before the line's own level letter.
        SDL_SetLogPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
        for (SDL_LogPriority p : k_log_priority) SDL_SetLogPriorityPrefix(p, "");
        g_log_priority_set.store(1, std::memory_order_relaxed);
    }
    Plat_LogToStandardError();
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, k_log_priority[level], "[%c][%s:%d][%s] %s", "DIWE"[level], file, line,
                   function, message);
}
