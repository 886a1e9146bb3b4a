/*
 * Keeps the table of drawing operations that the queue and driver call through GpuDraw. Until a
 * renderer is installed, a table of do-nothing functions stands in, so callers need no null test.
 */
#include "quon/libgpu/renderer.h"

// Without a renderer nothing can tell where a primitive ends, so the rest of
// the batch goes with it.
static int NoPushPrim(const uint64_t *, int left)
{
    return left;
}
static void NoOp(void) {}
static void NoFill(const RECT *, uint8_t, uint8_t, uint8_t) {}
static void NoMove(const RECT *, int, int) {}
static void NoLoad(const RECT *, const void *) {}
static void NoStore(const RECT *, void *) {}
static int NoSync(void)
{
    return 0;
}
static void NoWord(uint32_t) {}
static void NoFour(int, int, int, int) {}
static void NoPair(int, int) {}
static void NoOne(int) {}
static int NoScale(int, int)
{
    return 0;
}

// Entries follow the field order of GpuRenderer. Many share a signature, so a swapped pair would
// still compile.
static const GpuRenderer k_no_renderer = {
    NoPushPrim, NoOp,   NoOp,   NoFill, NoMove, NoLoad, NoStore, NoSync, NoWord, NoFour,  NoPair,
    NoPair,     NoPair, NoPair, NoOp,   NoOne,  NoPair, NoPair,  NoPair, NoWord, NoScale,
};

const GpuRenderer *GpuDraw = &k_no_renderer;

const GpuRenderer *Quon_GpuSetRenderer(const GpuRenderer *renderer)
{
    // The built-in table is reported as null, and passing that null back later selects it again.
    const GpuRenderer *previous = GpuDraw == &k_no_renderer ? nullptr : GpuDraw;
    GpuDraw = renderer ? renderer : &k_no_renderer;
    return previous;
}
