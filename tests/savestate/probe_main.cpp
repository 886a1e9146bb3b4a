// skv-state-probe save|load PATH: one side of a state file passed between two processes
// whose images lie at different addresses. "save" runs a coroutine that keeps pointers
// into the image on its stack and leaves pointers in the game's data, then writes the
// file; "load" reads it, restores it and checks that every pointer names its own image's
// objects and that the coroutine carries on. Both print the image base and the build hash.
#include "platform/plat_image.h"
#include "tests/savestate/fake_owners.h"
#include "tests/savestate/fake_sections.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

static uint64_t g_resumed_count;

static uint64_t *shared_counter(void)
{
    return reinterpret_cast<uint64_t *>(FakeGameBss + 128);
}

// The counter is reached through a pointer kept on this coroutine's stack.
static void probe_body(void *argument)
{
    uint64_t *counter = static_cast<uint64_t *>(argument);
    uint64_t own = 0;
    for (;;) {
        ++*counter;
        g_resumed_count = ++own;
        PortCoroSwitch(PortCoroMain());
    }
}

static void marker(void) {}

struct GamePointers {
    void *data_object;
    void (*function)(void);
};

static GamePointers *pointers(void)
{
    return reinterpret_cast<GamePointers *>(FakeGameData + 32);
}

static int save(const char *path)
{
    CoroutineRecord *coroutine = PortCoroCreate(probe_body, shared_counter());
    for (int i = 0; i < 3; ++i) PortCoroSwitch(coroutine);
    *pointers() = {FakeGameBss + 512, marker};
    FakeCurrentThread = FakeGameBss + 64;
    if (PortStateSaveFile(path) != 0) {
        fprintf(stderr, "save: %s\n", SDL_GetError());
        return 1;
    }
    return 0;
}

static int check(bool ok, const char *what)
{
    if (!ok) fprintf(stderr, "load: %s\n", what);
    return ok ? 0 : 1;
}

static int load(const char *path)
{
    if (PortStateLoadFile(path) != 0) {
        fprintf(stderr, "load: %s\n", SDL_GetError());
        return 1;
    }
    int faults = check(pointers()->data_object == FakeGameBss + 512, "data pointer not moved") +
                 check(pointers()->function == marker, "function pointer not moved") +
                 check(FakeCurrentThread == FakeGameBss + 64, "current-thread pointer not moved") +
                 check(*shared_counter() == 3, "game data not restored");
    CoroutineRecord *coroutine = PortCoroPoolRecord(0);
    faults += check(coroutine->in_use == 1 && coroutine->argument == shared_counter(), "coroutine not restored");
    if (faults) return 1;
    PortCoroSwitch(coroutine);
    return check(*shared_counter() == 4 && g_resumed_count == 4, "coroutine did not carry on");
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: skv-state-probe save|load PATH\n", stderr);
        return 2;
    }
    printf("base=%llx\n", static_cast<unsigned long long>(Plat_ImageBase()));
    printf("hash=%llx\n", static_cast<unsigned long long>(PortBuildHash()));
    fflush(stdout);
    FakeReset();
    if (strcmp(argv[1], "save") == 0) return save(argv[2]);
    if (strcmp(argv[1], "load") == 0) return load(argv[2]);
    return 2;
}
