// One frame of 2000 mixed primitives (flat and shaded triangles and quads, textured quads
// and sprites of every depth, lines, tiles, some semi-transparent) dispatched, drawn into
// video memory and read back whole, under a private X server with the software Vulkan.
// Textures sit beside the drawing area, as a game keeps them, so no primitive reads what
// the batch draws.
#include "platform/sdl3_gpu_renderer.h"
#include "quon/libgpu/driver.h"
#include "quon/libgpu/queue.h"
#include "tests/support/xvfb.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

namespace {

std::vector<uint64_t> g_frame;
std::vector<uint16_t> g_pixels(1024 * 512);

// Packs y above x, 11 bits each, so negative values wrap within their field: Pos(600, 460) is
// 0x01CC0258 and Pos(-1, 0) is 0x7FF.
uint32_t Pos(int x, int y)
{
    return static_cast<uint32_t>((x & 0x7FF) | (y & 0x7FF) << 16);
}

void Add(std::initializer_list<uint32_t> words)
{
    g_frame.insert(g_frame.end(), words.begin(), words.end());
}

void BuildFrame(void)
{
    // A fixed seed gives the same frame on every run. The low 8 bits are shifted out because in a
    // generator of this kind they repeat after short periods.
    uint32_t seed = 1;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    // Sets the draw mode, then a drawing area from (0, 0) to (639, 479) and a zero offset. Shapes
    // can reach below row 479, and the area's edge keeps them off the palette in row 480.
    Add({0xE1000000 | 0x200 | 10, 0xE3000000, 0xE4000000 | 639 | (479 << 10), 0xE5000000});
    for (int k = 0; k < 2000; k++) {
        // The colour stays within 24 bits, so it never disturbs the command byte it is combined
        // with.
        int x = next(600), y = next(460), c = next(0xFFFFFF);
        uint32_t semi = k % 5 == 0 ? 0x02000000u : 0;
        uint32_t tex = static_cast<uint32_t>(next(256) | next(256) << 8 | (480 << 6) << 16);
        // Page 10 or 11 starts at x = 640 or 704, right of the drawing area; k % 3 picks 4, 8 or
        // 15 bits per texel.
        uint32_t page = static_cast<uint32_t>((10 + k % 2) | (k % 3) << 7) << 16;
        switch (k % 8) {
        case 0: Add({0x20000000u | semi | c, Pos(x, y), Pos(x + 30, y), Pos(x, y + 30)}); break;
        case 1:
            Add({0x38000000u | semi | c, Pos(x, y), 0x00FF00, Pos(x + 20, y), 0xFF, Pos(x, y + 20), 0xFF00FF,
                 Pos(x + 20, y + 20)});
            break;
        case 2:
            Add({0x2C000000u | semi | c, Pos(x, y), tex, Pos(x + 24, y), page, Pos(x, y + 24), 0, Pos(x + 24, y + 24),
                 0});
            break;
        case 3: Add({0x64000000u | semi | c, Pos(x, y), tex, 16u | 16u << 16}); break;
        case 4: Add({0x40000000u | semi | c, Pos(x, y), Pos(x + next(40), y + next(40))}); break;
        case 5: Add({0x60000000u | semi | c, Pos(x, y), 12u | 8u << 16}); break;
        case 6: Add({0x7C000000u | c, Pos(x, y), tex}); break;
        default: Add({0x34000000u | c, Pos(x, y), tex, 0x80, Pos(x + 16, y), page, 0x8000, Pos(x, y + 16), 0}); break;
        }
    }
}

bool StartRenderer(void)
{
    // The benchmark library may call the function several times while it settles on an iteration
    // count. A renderer that is already up is kept, and BuildFrame, which appends to g_frame, does
    // not run again and double the frame.
    if (Renderer.ready) return true;
    if (TestXvfbStart() < 0 || !SDL_Init(SDL_INIT_VIDEO)) return false;
    SDL_GPUDevice *device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
    if (!device || !CreateGpuResources(device)) return false;
    // Installed before the upload below, so that the texels go to this renderer.
    Quon_GpuSetRenderer(&RendererTable);
    std::vector<uint16_t> texels(1024 * 512);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    RECT all = {0, 0, 1024, 512};
    Quon_GpuLoadImage(&all, texels.data());
    BuildFrame();
    return true;
}

void BM_FrameOf2000Primitives(benchmark::State &state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no GPU device");
        return;
    }
    RECT all = {0, 0, 1024, 512};
    for (auto _ : state) {
        ResetStaging();
        DispatchPackets(g_frame.data(), static_cast<int>(g_frame.size()));
        // Primitives still held in the batch are submitted before the read back, so that the
        // copied pixels include them.
        Draw_FlushBuffer();
        Quon_GpuStoreImage(&all, g_pixels.data());
        GpuFullFlush();
        benchmark::DoNotOptimize(g_pixels.data());
    }
    // A plain count per frame, not a rate.
    state.counters["primitives"] = 2000;
}

} // namespace

BENCHMARK(BM_FrameOf2000Primitives)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
