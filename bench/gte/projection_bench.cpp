// Projected vertices per second: the per-vertex path of the game and the model renderer.

#include "quon/libgte/gte.h"

#include <benchmark/benchmark.h>

#include <vector>

// Each product modulo 601 lies in 0..600, so every coordinate falls in -300..300: i = 10 gives
// (70, 9, 230). The values are fixed, so the benchmarks here all project the same 4096 points.
static std::vector<ShortVector> MakeVertices()
{
    std::vector<ShortVector> v(4096);
    for (size_t i = 0; i < v.size(); i++)
        v[i] =
            ShortVector{(int16_t)(i * 37 % 601 - 300), (int16_t)(i * 91 % 601 - 300), (int16_t)(i * 53 % 601 - 300), 0};
    return v;
}

static void SetUpView()
{
    InitGeometry();
    ShortVector angles{100, 200, 300, 0};
    TransformMatrix m;
    MatrixFromAnglesXYZ(&angles, &m);
    // The matrix starts uninitialized, so its translation is filled in here before
    // SetTranslationVector reads it. A rotated vertex lies at most about 520 from the origin, so a
    // z of 1500 keeps depths between roughly 980 and 2020, in front of the viewer.
    m.t[0] = 10, m.t[1] = -20, m.t[2] = 1500;
    SetRotationMatrix(&m);
    SetTranslationVector(&m);
    SetGeometryOffset(160, 120);
    SetScreenDistance(330);
}

// LoadVertex0, PerspectiveTransformCore, ReadScreenXY, ReadDepthQuarter per vertex.
static void BM_RotTransPersCore(benchmark::State &state)
{
    std::vector<ShortVector> vertices = MakeVertices();
    SetUpView();
    uint32_t xy = 0;
    int32_t depth = 0;
    for (auto _ : state) {
        for (const ShortVector &v : vertices) {
            LoadVertex0(&v);
            PerspectiveTransformCore();
            ReadScreenXY(&xy);
            ReadDepthQuarter(&depth);
            // Without these two the compiler could drop reads whose results nothing uses.
            benchmark::DoNotOptimize(xy);
            benchmark::DoNotOptimize(depth);
        }
    }
    state.counters["vertices/s"] =
        benchmark::Counter((double)state.iterations() * vertices.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RotTransPersCore);

// The one-call composite.
static void BM_PerspectiveTransform(benchmark::State &state)
{
    std::vector<ShortVector> vertices = MakeVertices();
    SetUpView();
    uint32_t xy = 0, flag = 0;
    int32_t p = 0;
    for (auto _ : state) {
        for (const ShortVector &v : vertices) benchmark::DoNotOptimize(PerspectiveTransform(&v, &xy, &p, &flag));
    }
    state.counters["vertices/s"] =
        benchmark::Counter((double)state.iterations() * vertices.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerspectiveTransform);

// Triangles as the model renderer projects them: three vertices, flags, winding, average.
static void BM_TriangleTripleCore(benchmark::State &state)
{
    std::vector<ShortVector> vertices = MakeVertices();
    SetUpView();
    uint32_t xy[3];
    int32_t otz = 0;
    for (auto _ : state) {
        // 4096 vertices make 1365 whole triangles; the last vertex is left over, and the rate
        // below counts 4095 to match.
        for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
            LoadVertices(&vertices[i], &vertices[i + 1], &vertices[i + 2]);
            PerspectiveTransformTripleCore();
            // Both tests come after the transform, since they judge its results. A triangle they
            // drop skips the remaining reads but still counts in the rate, because its three
            // vertices were projected.
            if (ReadGeometryFlags() & (FLAG_DIVIDE | FLAG_DEPTH)) continue;
            if (ScreenWinding() <= 0) continue;
            ReadScreenXYTriple(&xy[0], &xy[1], &xy[2]);
            AverageDepth3();
            ReadOrderingDepth(&otz);
            benchmark::DoNotOptimize(otz);
        }
    }
    state.counters["vertices/s"] =
        benchmark::Counter((double)state.iterations() * (vertices.size() / 3 * 3), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TriangleTripleCore);
BENCHMARK_MAIN();
