#include "platform/sdl3_gpu_renderer.h"

#include <cstdlib>
#include <limits>
#include <numeric>

static bool FitsInt32(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

TexelPlane TexelPlaneOf(const RendererVertex &a, const RendererVertex &b, const RendererVertex &c)
{
    int64_t ex1 = b.x - a.x, ey1 = b.y - a.y, ex2 = c.x - a.x, ey2 = c.y - a.y;
    // Texel coordinates are 16-bit sums (a rectangle's u + w), so differences are taken in 16 bits.
    int64_t du1 = int16_t(b.u - a.u), du2 = int16_t(c.u - a.u);
    int64_t dv1 = int16_t(b.v - a.v), dv2 = int16_t(c.v - a.v);
    int64_t t[5] = {du1 * ey2 - du2 * ey1, du2 * ex1 - du1 * ex2, dv1 * ey2 - dv2 * ey1, dv2 * ex1 - dv1 * ex2,
                    ex1 * ey2 - ex2 * ey1};
    if (t[4] == 0) return {};
    int64_t g = 0;
    for (int64_t v : t) g = std::gcd(g, v);
    if (t[4] < 0) g = -g;
    for (int64_t &v : t) {
        v /= g;
        // Only a rectangle whose corners wrapped past 16 bits gets here; it keeps one texel.
        if (!FitsInt32(v)) return {{0, 0}, {0, 0}, 1};
    }
    return {{int32_t(t[0]), int32_t(t[1])}, {int32_t(t[2]), int32_t(t[3])}, int32_t(t[4])};
}
