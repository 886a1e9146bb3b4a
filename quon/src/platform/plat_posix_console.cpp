#include "platform/plat_console.h"

#include <csignal>

static void (*g_request_quit)(void);

static void on_quit_signal(int)
{
    g_request_quit();
}

// SDL's own handlers would raise a quit event that only its pump takes, which no wait outside
// the pump sees, and would leave SIGHUP to end the process with no exit work done. A signal
// ignored by whoever started the program stays ignored, as SDL's rule has it.
void Plat_ConsoleQuitInstall(void (*request_quit)(void))
{
    static const int k_quit_signals[] = {SIGINT, SIGTERM, SIGHUP};
    g_request_quit = request_quit;
    struct sigaction quit = {};
    quit.sa_handler = on_quit_signal;
    quit.sa_flags = SA_RESTART;
    sigemptyset(&quit.sa_mask);
    for (int signal : k_quit_signals) {
        struct sigaction was;
        if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_DFL) sigaction(signal, &quit, nullptr);
    }
}
