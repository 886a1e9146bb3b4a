// SDL starts its helpers with posix_spawnp, the file dialog's from a thread of its own that
// blocks SIGHUP, SIGINT, SIGTERM and more, and offers no way to ask otherwise: a helper would
// keep that mask, a quit's signal pending in it for ever. The program's own definitions of the
// two calls stand before the C library's for SDL too, and start every program with an empty
// mask and each signal at its default, as exec from a fresh shell gives them.
#include "platform/plat_spawn.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <sched.h>
#include <spawn.h>

typedef int (*SpawnCall)(pid_t *, const char *, const posix_spawn_file_actions_t *, const posix_spawnattr_t *,
                         char *const[], char *const[]);

static std::atomic<SpawnCall> g_spawn, g_spawnp;

static SpawnCall system_call(std::atomic<SpawnCall> &call, const char *name)
{
    SpawnCall found = call.load(std::memory_order_acquire);
    if (!found) {
        found = reinterpret_cast<SpawnCall>(dlsym(RTLD_NEXT, name));
        call.store(found, std::memory_order_release);
    }
    return found;
}

void Plat_StartedProgramsTakeDefaults(void)
{
    system_call(g_spawn, "posix_spawn");
    system_call(g_spawnp, "posix_spawnp");
}

// The caller's attributes but for the signals: none blocked, none ignored or caught.
static int take_defaults(const posix_spawnattr_t *given, posix_spawnattr_t *attr)
{
    int failed = posix_spawnattr_init(attr);
    if (failed) return failed;
    short flags = 0;
    if (given) {
        pid_t group = 0;
        int policy = 0;
        sched_param param = {};
        failed = posix_spawnattr_getflags(given, &flags) || posix_spawnattr_getpgroup(given, &group) ||
                 posix_spawnattr_setpgroup(attr, group) || posix_spawnattr_getschedpolicy(given, &policy) ||
                 posix_spawnattr_setschedpolicy(attr, policy) || posix_spawnattr_getschedparam(given, &param) ||
                 posix_spawnattr_setschedparam(attr, &param);
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    failed = failed || posix_spawnattr_setsigmask(attr, &none) || posix_spawnattr_setsigdefault(attr, &all) ||
             posix_spawnattr_setflags(attr, flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (failed) posix_spawnattr_destroy(attr);
    return failed ? EINVAL : 0;
}

static int start(SpawnCall call, pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
                 const posix_spawnattr_t *given, char *const argv[], char *const envp[])
{
    if (!call) return ENOSYS;
    posix_spawnattr_t attr;
    int failed = take_defaults(given, &attr);
    if (failed) return failed;
    failed = call(pid, file, actions, &attr, argv, envp);
    posix_spawnattr_destroy(&attr);
    return failed;
}

extern "C" int posix_spawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
                           const posix_spawnattr_t *attr, char *const argv[], char *const envp[])
{
    return start(system_call(g_spawn, "posix_spawn"), pid, path, actions, attr, argv, envp);
}

extern "C" int posix_spawnp(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
                            const posix_spawnattr_t *attr, char *const argv[], char *const envp[])
{
    return start(system_call(g_spawnp, "posix_spawnp"), pid, file, actions, attr, argv, envp);
}
