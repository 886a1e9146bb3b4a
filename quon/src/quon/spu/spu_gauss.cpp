#include "quon/spu/spu.h"

// The interpolation kernel, built at compile time. A 512-entry half kernel h
// (rising edge, centre at 511.5) gives row r = h[255-r], h[511-r], h[256+r], h[r].
// Base shape: a unit box convolved with the bump (1 - (t/a)^2)^3, a = 1.35
// sample periods, which sums to one over any four taps. A natural cubic spline
// through the residuals at the fixed rows pulls it onto them, and the inner
// half is derived from pair sums so that every row sums to 32639..32641.

namespace {

constexpr double k_width = 1.35;
constexpr double k_scale = 32640.0;

constexpr double BumpCdf(double x)
{
    double y = x / k_width;
    if (y <= -1.0) return 0.0;
    if (y >= 1.0) return 1.0;
    double y2 = y * y;
    double antiderivative = y * (1.0 - y2 + 3.0 * y2 * y2 / 5.0 - y2 * y2 * y2 / 7.0);
    return (antiderivative + 16.0 / 35.0) / (32.0 / 35.0);
}

constexpr double Kernel(double index)
{
    double u = (index - 511.5) / 256.0;
    return k_scale * (BumpCdf(u + 0.5) - BumpCdf(u - 0.5));
}

constexpr int Round(double x)
{
    return x >= 0 ? (int)(x + 0.5) : -(int)(-x + 0.5);
}

// Natural cubic spline through n knots (n <= 8).
struct Spline {
    int n;
    double x[8], y[8], m[8];

    constexpr Spline(int count, const double *xs, const double *ys) : n(count), x{}, y{}, m{}
    {
        double b[8] = {}, c[8] = {}, d[8] = {};
        for (int i = 0; i < n; i++) x[i] = xs[i], y[i] = ys[i];
        b[0] = b[n - 1] = 1.0;
        for (int i = 1; i < n - 1; i++) {
            double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
            double a = h0;
            b[i] = 2.0 * (h0 + h1);
            c[i] = h1;
            d[i] = 6.0 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
            double w = a / b[i - 1];
            b[i] -= w * c[i - 1];
            d[i] -= w * d[i - 1];
        }
        m[n - 1] = 0.0;
        for (int i = n - 2; i >= 0; i--) m[i] = (d[i] - c[i] * m[i + 1]) / b[i];
    }

    constexpr double operator()(double t) const
    {
        int k = 0;
        while (k < n - 2 && t > x[k + 1]) k++;
        double h = x[k + 1] - x[k];
        double a = (x[k + 1] - t) / h, b = (t - x[k]) / h;
        return a * y[k] + b * y[k + 1] + ((a * a * a - a) * m[k] + (b * b * b - b) * m[k + 1]) * h * h / 6.0;
    }
};

// The fixed rows 0, 1, 64 and 127 (and their mirrors) as the outer half's
// entries and as the pair sums h[r] + h[256+r].
constexpr double k_outer_at[8] = {0, 1, 64, 127, 128, 191, 254, 255};
constexpr int k_outer[8] = {-1, -1, 39, 412, 424, 1756, 4744, 4807};
constexpr double k_pair_at[4] = {0, 1, 64, 127};
constexpr int k_pair[4] = {4870, 4934, 9940, 16267};
constexpr int k_pair_128 = 16372; // row 127 sums to 32639

struct HalfKernel {
    int16_t h[512];
};

constexpr HalfKernel BuildHalfKernel()
{
    double outer_residual[8] = {}, pair_x[8] = {}, pair_residual[8] = {};
    for (int i = 0; i < 8; i++) outer_residual[i] = k_outer[i] - Kernel(k_outer_at[i]);
    for (int i = 0; i < 4; i++) {
        double r = k_pair_at[i];
        double residual = k_pair[i] - (Kernel(r) + Kernel(r + 256));
        pair_x[i] = r, pair_residual[i] = residual;
        pair_x[7 - i] = 255 - r, pair_residual[7 - i] = -residual; // pair sums mirror around 16320
    }
    Spline outer(8, k_outer_at, outer_residual), pair(8, pair_x, pair_residual);
    int out[256] = {}, sums[256] = {};
    for (int r = 0; r < 256; r++) out[r] = Round(Kernel(r) + outer(r));
    for (int r = 0; r < 128; r++) {
        sums[r] = Round(Kernel(r) + Kernel(r + 256) + pair(r));
        sums[255 - r] = 32640 - sums[r];
    }
    for (int i = 0; i < 8; i++) out[(int)k_outer_at[i]] = k_outer[i];
    for (int i = 0; i < 4; i++) sums[(int)k_pair_at[i]] = k_pair[i];
    sums[128] = k_pair_128;
    HalfKernel k{};
    for (int r = 0; r < 256; r++) {
        k.h[r] = (int16_t)out[r];
        k.h[256 + r] = (int16_t)(sums[r] - out[r]);
    }
    return k;
}

constexpr SpuGaussRows BuildRows()
{
    HalfKernel k = BuildHalfKernel();
    SpuGaussRows g{};
    for (int r = 0; r < 256; r++) {
        g.rows[r][0] = k.h[255 - r];
        g.rows[r][1] = k.h[511 - r];
        g.rows[r][2] = k.h[256 + r];
        g.rows[r][3] = k.h[r];
    }
    return g;
}

} // namespace

constinit const SpuGaussRows SpuGaussTable = BuildRows();
