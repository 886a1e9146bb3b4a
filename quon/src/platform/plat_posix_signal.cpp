// A quit by signal during a call that never returns to the event pump, on POSIX.
#include "platform/plat_signal.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

static volatile sig_atomic_t g_during;
static pid_t g_parent;

static void end_now(int)
{
    _exit(0);
}

// SDL shows its X11 boxes from a forked process: left behind, the box would stay on the
// screen with nobody to take its answer.
static void child_ends_with_parent(void)
{
    if (!g_during) return;
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (getppid() != g_parent) _exit(0);
}

int Plat_QuitOnSignalsDuring(int (*call)(void *data), void *data)
{
    static bool forks_watched;
    if (!forks_watched) forks_watched = pthread_atfork(nullptr, nullptr, child_ends_with_parent) == 0;
    struct sigaction quit = {}, was_int, was_term;
    quit.sa_handler = end_now;
    sigemptyset(&quit.sa_mask);
    g_parent = getpid();
    g_during = 1;
    sigaction(SIGINT, &quit, &was_int);
    sigaction(SIGTERM, &quit, &was_term);
    int result = call(data);
    sigaction(SIGINT, &was_int, nullptr);
    sigaction(SIGTERM, &was_term, nullptr);
    g_during = 0;
    return result;
}

void Plat_FileSizeLimitFailsWrites(void)
{
    signal(SIGXFSZ, SIG_IGN);
}
