// A frame's worth of packets through the queue: an ordering table of textured
// quads and sprites with an environment, enqueued and flushed. No renderer is
// installed, so the figure is the queue's own walking, widening and copying.
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgpu/packet.h"

#include <benchmark/benchmark.h>

namespace {

struct Quad {
    PacketHeader head;
    uint32_t words[9];
};

struct Sprite {
    PacketHeader head;
    uint32_t words[4];
};

constexpr int k_depth = 256;
OrderingTableEntry g_table[k_depth];
Quad g_quads[1000];
Sprite g_sprites[800];
DrawEnvironment g_env;

void BuildFrame(void)
{
    ClearOTagR(g_table, k_depth);
    for (int k = 0; k < 1000; k++) {
        InitTexturedQuad(&g_quads[k]);
        AddPrimitive(&g_table[k % k_depth], &g_quads[k]);
    }
    for (int k = 0; k < 800; k++) {
        InitSprite(&g_sprites[k]);
        AddPrimitive(&g_table[(k * 7) % k_depth], &g_sprites[k]);
    }
}

void BM_EnqueueFrame(benchmark::State &state)
{
    ResetGraph(5);
    g_env.clip = {0, 0, 320, 240};
    for (auto _ : state) {
        BuildFrame();
        PutDrawEnv(&g_env);
        DrawOTag(&g_table[k_depth - 1]);
        DrawSync(0);
    }
    state.SetItemsProcessed(state.iterations() * 1800);
}

} // namespace

BENCHMARK(BM_EnqueueFrame);
BENCHMARK_MAIN();
