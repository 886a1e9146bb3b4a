// The coroutine snapshot reader: an accepted snapshot writes back byte for byte as read, and
// one that restores comes back unchanged from a capture of the restored pool.
#include "fuzz/fuzz_support.h"
#include "port/coro.h"

#include <SDL3/SDL_iostream.h>

#include <cstdlib>
#include <cstring>

static CoroutineSnapshot *g_read, *g_captured, *g_empty;

static void park(void *)
{
    for (;;) PortCoroSwitch(PortCoroMain());
}

// The snapshot as a file would hold it.
static FuzzBytes written(const CoroutineSnapshot *snapshot)
{
    SDL_IOStream *stream = SDL_IOFromDynamicMem();
    FuzzBytes bytes;
    if (stream && PortCoroSnapshotWrite(snapshot, stream) == 0) {
        bytes.resize(static_cast<size_t>(SDL_TellIO(stream)));
        SDL_SeekIO(stream, 0, SDL_IO_SEEK_SET);
        SDL_ReadIO(stream, bytes.data(), bytes.size());
    }
    if (stream) SDL_CloseIO(stream);
    return bytes;
}

void FuzzSetUp(void)
{
    g_read = PortCoroSnapshotNew();
    g_captured = PortCoroSnapshotNew();
    g_empty = PortCoroSnapshotNew();
    if (!g_read || !g_captured || !g_empty) abort();
    PortCoroSnapshotCapture(g_empty, nullptr, nullptr);
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(written(g_empty));
    // One coroutine never run, two suspended inside their bodies.
    CoroutineRecord *a = PortCoroCreate(park, nullptr);
    PortCoroCreate(park, a);
    CoroutineRecord *c = PortCoroCreate(park, nullptr);
    PortCoroSwitch(a);
    PortCoroSwitch(c);
    PortCoroSnapshotCapture(g_captured, nullptr, nullptr);
    seeds.push_back(written(g_captured));
    PortCoroSnapshotRestore(g_empty);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SDL_IOStream *stream = SDL_IOFromConstMem(data, size);
    if (!stream) return 0;
    int read = PortCoroSnapshotRead(g_read, stream);
    Sint64 used = SDL_TellIO(stream);
    SDL_CloseIO(stream);
    if (read != 0) return 0;
    FuzzBytes again = written(g_read);
    FUZZ_CHECK(static_cast<Sint64>(again.size()) == used && memcmp(again.data(), data, again.size()) == 0);
    if (PortCoroSnapshotRestore(g_read) == 0) {
        PortCoroSnapshotCapture(g_captured, nullptr, nullptr);
        FUZZ_CHECK(written(g_captured) == again);
    }
    PortCoroSnapshotRestore(g_empty);
    return 0;
}
