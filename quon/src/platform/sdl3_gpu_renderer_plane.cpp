#include "platform/sdl3_gpu_renderer.h"

#include <cstdlib>
#include <limits>
#include <numeric>

static bool FitsInt32(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The two gradient terms of one value over the triangle's edges, before dividing by the area.
static void Gradient(int64_t d1, int64_t d2, int64_t ex1, int64_t ey1, int64_t ex2, int64_t ey2, int64_t *out)
{
    out[0] = d1 * ey2 - d2 * ey1;
    out[1] = d2 * ex1 - d1 * ex2;
}

TrianglePlane TrianglePlaneOf(const RendererVertex &a, const RendererVertex &b, const RendererVertex &c)
{
    int64_t ex1 = b.x - a.x, ey1 = b.y - a.y, ex2 = c.x - a.x, ey2 = c.y - a.y;
    enum { U, V, R, G, B, AREA, TERMS = 2 * AREA + 1 };
    int64_t t[TERMS];
    // Texel coordinates are 16-bit sums (a rectangle's u + w), so differences are taken in 16 bits.
    Gradient(int16_t(b.u - a.u), int16_t(c.u - a.u), ex1, ey1, ex2, ey2, t + 2 * U);
    Gradient(int16_t(b.v - a.v), int16_t(c.v - a.v), ex1, ey1, ex2, ey2, t + 2 * V);
    Gradient(b.r - a.r, c.r - a.r, ex1, ey1, ex2, ey2, t + 2 * R);
    Gradient(b.g - a.g, c.g - a.g, ex1, ey1, ex2, ey2, t + 2 * G);
    Gradient(b.b - a.b, c.b - a.b, ex1, ey1, ex2, ey2, t + 2 * B);
    t[2 * AREA] = ex1 * ey2 - ex2 * ey1;
    if (t[2 * AREA] == 0) return {};
    // Most shaded triangles have no common factor, so the search stops at the first 1.
    int64_t g = 0;
    for (int k = 0; k < TERMS && g != 1; k++) g = std::gcd(g, t[k]);
    if (t[2 * AREA] < 0) g = -g;
    int32_t n[TERMS];
    for (int k = 0; k < TERMS; k++) {
        int64_t v = t[k] / g;
        // Only a rectangle whose corners wrapped past 16 bits gets here; it keeps one texel.
        if (!FitsInt32(v)) return {{0, 0}, {0, 0}, 1, {0, 0}, {0, 0}, {0, 0}};
        n[k] = int32_t(v);
    }
    return {{n[0], n[1]}, {n[2], n[3]}, n[10], {n[4], n[5]}, {n[6], n[7]}, {n[8], n[9]}};
}
