#include "platform/plat_log.h"

#include <SDL3/SDL.h>

#include <cstdio>

// SDL on Windows writes its log to a console it attaches to, or only to the debugger, and keeps
// the handle it found.
static void to_standard_error(void *, int, SDL_LogPriority, const char *message)
{
    fprintf(stderr, "%s\n", message);
}

void Plat_LogToStandardError(void)
{
    SDL_LogOutputFunction output = nullptr;
    SDL_GetLogOutputFunction(&output, nullptr);
    if (output == SDL_GetDefaultLogOutputFunction()) SDL_SetLogOutputFunction(to_standard_error, nullptr);
}
