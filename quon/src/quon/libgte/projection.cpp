// Rotate, translate and project: the single and triple cores, their general command
// forms, the reciprocal division, the depth averages and the screen winding.

#include "quon/libgte/gte_internal.h"

#include <climits>

// Projects vertices to screen points and derives depth values from the results. ProjectVertex
// transforms a vertex, pushes its depth and point into the FIFOs and returns the quotient h /
// depth, which DepthCue turns into MAC0 and IR0. Depth averaging and winding then work on the FIFO
// contents, so they belong after a projection or a load of those registers. The entry points clear
// FLAG before the work and set the summary bit afterwards, so each FLAG value covers one
// operation.
struct ReciprocalEntries {
    uint8_t entry[257];
};

static constexpr ReciprocalEntries BuildReciprocalTable()
{
    ReciprocalEntries table{};
    for (int i = 0; i < 257; i++) {
        // A rounded reciprocal less 0x101, which DivideByDepth adds back. Entry 0 is (1024 + 1) /
        // 2 - 257 = 255; entry 256 comes out as -1 and is raised to 0.
        int value = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
        table.entry[i] = (uint8_t)(value < 0 ? 0 : value);
    }
    return table;
}

static constexpr ReciprocalEntries ReciprocalTable = BuildReciprocalTable();

// H / s with 16 fraction bits by a seeded reciprocal (0 < s <= 0xFFFF, H < 2 s): no divide.
static uint32_t DivideByDepth(uint32_t h, uint32_t s)
{
    // Shifting by z puts the divisor in 0x8000..0xFFFF, and shifting h by the same amount keeps
    // the quotient.
    int z = std::countl_zero((uint16_t)s);
    uint32_t n = h << z;
    uint32_t d = s << z;
    // The index runs from 0 for d = 0x8000 to 256 for d = 0xFFFF, which is why the table has 257
    // entries.
    uint32_t u = ReciprocalTable.entry[(d - 0x7FC0) >> 7] + 0x101u;
    // These two lines refine the seed by one Newton step. For h = 256 and s = 512, d goes from
    // 0x8000 to 0x10000 and then 0x20000, and q is 0x8000, or 0.5.
    d = (0x2000080u - d * u) >> 8;
    d = (0x80u + d * u) >> 8;
    uint64_t q = ((uint64_t)n * d + 0x8000u) >> 16;
    return q > 0x1FFFF ? 0x1FFFFu : (uint32_t)q;
}

static int16_t ScreenCoordinate(int32_t offset, int16_t ir, uint32_t q, uint32_t clamp_bit)
{
    // q has 16 fraction bits and the offset is in whole pixels: ir = 100, q = 0x8000 and offset
    // 160 give 210.
    int32_t c = (int32_t)((int64_t)offset + (((int64_t)ir * q) >> 16));
    if (c < INT16_MIN || c > INT16_MAX) g_gte.flag |= c < 0 ? FLAG_MAC0_NEGATIVE : FLAG_MAC0_POSITIVE;
    // This limit is tighter than the 16-bit test above, so a value such as 2000 sets the axis bit
    // but no MAC0 bit.
    if (c < -1024 || c > 1023) {
        g_gte.flag |= clamp_bit;
        c = c < -1024 ? -1024 : 1023;
    }
    return (int16_t)c;
}

// One vertex through rotation, translation and the divide, pushed into both FIFOs.
// IR3's flag and the depth follow the shifted sum whatever sf and lm say; with sf = 1
// and lm = 0 that is the plain saturation. Returns the quotient for the depth cue.
[[gnu::always_inline]] static inline uint32_t ProjectVertex(const ShortVector &v, int sf, int lm)
{
    const TransformMatrix &r = g_gte.rotation;
    int64_t sum[3];
    for (int i = 0; i < 3; i++) {
        sum[i] =
            (int64_t)r.t[i] * 4096 + (int64_t)r.m[i][0] * v.x + (int64_t)r.m[i][1] * v.y + (int64_t)r.m[i][2] * v.z;
        GteTestMac(i, sum[i]);
        g_gte.mac[i + 1] = GteShiftSum(sum[i], sf);
    }
    g_gte.ir[1] = GteSaturateIR(0, g_gte.mac[1], lm);
    g_gte.ir[2] = GteSaturateIR(1, g_gte.mac[2], lm);
    // Taken from the full sum so that depth stays in whole units even when sf = 0 leaves MAC3
    // unshifted.
    int32_t z = (int32_t)(sum[2] >> 12);
    if (z < INT16_MIN || z > INT16_MAX) g_gte.flag |= FLAG_IR3_SATURATED;
    int32_t lower = lm ? 0 : INT16_MIN;
    g_gte.ir[3] = (int16_t)(g_gte.mac[3] < lower ? lower : g_gte.mac[3] > INT16_MAX ? INT16_MAX : g_gte.mac[3]);

    uint32_t depth = (uint32_t)z;
    if (z < 0 || z > 0xFFFF) {
        g_gte.flag |= FLAG_DEPTH;
        depth = z < 0 ? 0u : 0xFFFFu;
    }
    // The largest quotient, just under 2.0, is kept when h is at least twice the depth. That
    // includes depth 0, so DivideByDepth is not called with a zero divisor.
    uint32_t q = 0x1FFFF;
    if (g_gte.h < 2 * depth)
        q = DivideByDepth(g_gte.h, depth);
    else
        g_gte.flag |= FLAG_DIVIDE;

    ScreenPoint p{ScreenCoordinate(g_gte.ofx, g_gte.ir[1], q, FLAG_SX2),
                  ScreenCoordinate(g_gte.ofy, g_gte.ir[2], q, FLAG_SY2)};
    // The oldest entry drops out. Depths are four deep and points three, so after three vertices
    // sz[1..3] pairs with sxy[0..2].
    g_gte.sz[0] = g_gte.sz[1];
    g_gte.sz[1] = g_gte.sz[2];
    g_gte.sz[2] = g_gte.sz[3];
    g_gte.sz[3] = (uint16_t)depth;
    g_gte.sxy[0] = g_gte.sxy[1];
    g_gte.sxy[1] = g_gte.sxy[2];
    g_gte.sxy[2] = p;
    g_gte.sxyp = p;
    return q;
}

// With dqb = 0x1000000, dqa = -256 and q = 0x8000, d is 8388608 and IR0 becomes 2048, halfway to
// the far colour.
static void DepthCue(uint32_t q)
{
    int64_t d = (int64_t)g_gte.dqb + (int64_t)g_gte.dqa * q;
    if (d > INT32_MAX)
        g_gte.flag |= FLAG_MAC0_POSITIVE;
    else if (d < INT32_MIN)
        g_gte.flag |= FLAG_MAC0_NEGATIVE;
    g_gte.mac[0] = (int32_t)d;
    // Tests the unshifted value, so 0x1000001 is flagged although its factor is still exactly
    // 4096.
    if (d < 0 || d > 0x1000000) g_gte.flag |= FLAG_IR0;
    int64_t factor = d >> 12;
    g_gte.ir[0] = (int16_t)(factor < 0 ? 0 : factor > 4096 ? 4096 : factor);
}

static uint32_t ProjectOne(int sf, int lm)
{
    g_gte.flag = 0;
    DepthCue(ProjectVertex(g_gte.v[0], sf, lm));
    return GteFinishFlag();
}

// FLAG gathers the bits of all three vertices, but the depth cue follows V2 alone.
static uint32_t ProjectThree(int sf, int lm)
{
    g_gte.flag = 0;
    ProjectVertex(g_gte.v[0], sf, lm);
    ProjectVertex(g_gte.v[1], sf, lm);
    DepthCue(ProjectVertex(g_gte.v[2], sf, lm));
    return GteFinishFlag();
}

uint32_t PerspectiveTransformCore()
{
    return ProjectOne(1, 0);
}
uint32_t PerspectiveTransformTripleCore()
{
    return ProjectThree(1, 0);
}

// True for sf = 1 (bit 19 set) and lm = 0 (bit 10 clear), the constants the Core functions pass.
static bool IsPlainProjection(uint32_t command)
{
    return (command & 0x80400u) == 0x80000u;
}

void PerspectiveTransformCommand(uint32_t command)
{
    if (IsPlainProjection(command))
        PerspectiveTransformCore();
    else
        ProjectOne(GteSf(command), GteLm(command));
}

void PerspectiveTransformTripleCommand(uint32_t command)
{
    if (IsPlainProjection(command))
        PerspectiveTransformTripleCore();
    else
        ProjectThree(GteSf(command), GteLm(command));
}

// With a scale of 1365 and three depths of 300, 1228500 >> 12 gives 299. The fraction is dropped,
// not rounded.
static void AverageDepth(int32_t scale, uint32_t depth_sum)
{
    g_gte.flag = 0;
    g_gte.mac[0] = (int32_t)((int64_t)scale * depth_sum);
    int32_t otz = g_gte.mac[0] >> 12;
    if (otz < 0 || otz > 0xFFFF) {
        otz = otz < 0 ? 0 : 0xFFFF;
        // Both bits are assigned directly, since no other flag can be set at this point.
        g_gte.flag = FLAG_SUMMARY | FLAG_DEPTH;
    }
    g_gte.otz = (uint16_t)otz;
}

int32_t AverageDepth3()
{
    AverageDepth(g_gte.zsf3, (uint32_t)g_gte.sz[1] + g_gte.sz[2] + g_gte.sz[3]);
    return g_gte.otz;
}

// Includes sz[0], so four depths must have been pushed or loaded.
int32_t AverageDepth4()
{
    AverageDepth(g_gte.zsf4, (uint32_t)g_gte.sz[0] + g_gte.sz[1] + g_gte.sz[2] + g_gte.sz[3]);
    return g_gte.otz;
}

int32_t AverageDepth3Of(int32_t sz1, int32_t sz2, int32_t sz3)
{
    LoadDepthFifo3(sz1, sz2, sz3);
    AverageDepth3();
    // Returns the average before clamping, so it can be negative or above 0xFFFF where OTZ is not.
    return g_gte.mac[0] >> 12;
}

int32_t AverageDepth4Of(int32_t sz0, int32_t sz1, int32_t sz2, int32_t sz3)
{
    LoadDepthFifo4(sz0, sz1, sz2, sz3);
    AverageDepth4();
    return g_gte.mac[0] >> 12;
}

static void TestMac0Range(int64_t value)
{
    if (value > INT32_MAX)
        g_gte.flag |= FLAG_MAC0_POSITIVE;
    else if (value < INT32_MIN)
        g_gte.flag |= FLAG_MAC0_NEGATIVE;
}

// Computes twice the signed area of the triangle in sxy[0..2]. (0, 0), (10, 0), (0, 10) gives 100,
// swapping two points gives -100, and points on one line give 0.
int64_t ScreenWinding()
{
    const ScreenPoint *p = g_gte.sxy;
    g_gte.flag = 0;
    int64_t partial = (int64_t)p[0].x * (p[1].y - p[2].y) + (int64_t)p[1].x * (p[2].y - p[0].y);
    // The partial sum is tested too, so an overflow that the last term cancels still shows in
    // FLAG.
    TestMac0Range(partial);
    int64_t w = partial + (int64_t)p[2].x * (p[0].y - p[1].y);
    TestMac0Range(w);
    g_gte.mac[0] = (int32_t)w;
    if (g_gte.flag) g_gte.flag |= FLAG_SUMMARY;
    // The return value keeps all 64 bits, while MAC0 holds the low 32.
    return w;
}

int64_t ScreenWindingOfPoints(uint32_t xy0, uint32_t xy1, uint32_t xy2)
{
    g_gte.sxy[0] = GteUnpackPoint(xy0);
    g_gte.sxy[1] = GteUnpackPoint(xy1);
    g_gte.sxy[2] = GteUnpackPoint(xy2);
    return ScreenWinding();
}
