// A quit by signal during a call that never returns to the event pump, on POSIX.
#include "platform/plat_signal.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>
#ifdef __linux__
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#endif

static volatile sig_atomic_t g_during;
static pid_t g_parent;

#ifdef __linux__
// The number a /proc entry is named by, or 0 for any other name.
static pid_t number_of(const char *name)
{
    pid_t n = 0;
    for (; *name >= '0' && *name <= '9'; name++) n = n * 10 + (*name - '0');
    return *name ? 0 : n;
}

// The parent of the process whose /proc entry this is, read from its stat line: the field after
// the state that follows the last ')' (the name before it may hold anything); 0 when unknown.
static pid_t parent_of(int proc, const char *entry)
{
    char path[40] = {}, line[512];
    size_t n = 0;
    while (entry[n] && n < 20) path[n] = entry[n], n++;
    const char tail[] = "/stat";
    for (size_t i = 0; i < sizeof tail; i++) path[n + i] = tail[i];
    int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t got = read(fd, line, sizeof line - 1);
    close(fd);
    if (got <= 0) return 0;
    const char *close_paren = nullptr;
    for (ssize_t i = 0; i < got; i++)
        if (line[i] == ')') close_paren = line + i;
    if (!close_paren || close_paren + 4 >= line + got) return 0;
    pid_t parent = 0;
    for (const char *p = close_paren + 4; p < line + got && *p >= '0' && *p <= '9'; p++)
        parent = parent * 10 + (*p - '0');
    return parent;
}
#endif

// The processes this one started that still run: SDL starts zenity for a box or a dialog
// (posix_spawn, so no fork handler reaches it) and waits for it on a thread that ends with
// this process, and its window would stay on the screen with nobody to take its answer. It
// is killed by SIGKILL, which no process can block or catch. Only what a signal handler may
// call: /proc read with open, getdents64 and read.
static void end_children(void)
{
#ifdef __linux__
    int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return;
    pid_t self = getpid();
    alignas(dirent64) char entries[4096];
    for (ssize_t n; (n = getdents64(proc, entries, sizeof entries)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const dirent64 *e = reinterpret_cast<const dirent64 *>(entries + at);
            at += e->d_reclen;
            pid_t pid = number_of(e->d_name);
            if (pid > 0 && parent_of(proc, e->d_name) == self) kill(pid, SIGKILL);
        }
    }
    close(proc);
#endif
}

static void end_now(int)
{
    end_children();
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
    static const int k_quit_signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction quit = {}, was[3];
    quit.sa_handler = end_now;
    sigemptyset(&quit.sa_mask);
    g_parent = getpid();
    g_during = 1;
    for (int i = 0; i < 3; i++) sigaction(k_quit_signals[i], &quit, &was[i]);
    int result = call(data);
    for (int i = 0; i < 3; i++) sigaction(k_quit_signals[i], &was[i], nullptr);
    g_during = 0;
    return result;
}

// The write that raised the signal fails all the same (EFBIG, EPIPE). Caught rather than
// ignored: exec gives the programs this one starts a caught signal's default.
static void write_failed(int) {}

// Unless something else handles the signal already; an ignoring inherited from whoever started
// this program is replaced too, so that its helpers do not inherit it in turn.
static void writes_fail_on(int signal)
{
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) != 0 || (action.sa_flags & SA_SIGINFO)) return;
    if (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN) return;
    action = {};
    action.sa_handler = write_failed;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void Plat_FileSizeLimitFailsWrites(void)
{
    writes_fail_on(SIGXFSZ);
}

void Plat_BrokenPipesFailWrites(void)
{
    writes_fail_on(SIGPIPE);
}
