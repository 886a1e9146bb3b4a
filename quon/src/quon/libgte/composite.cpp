// Whole-vertex transforms in one call, built only from the register-level operations.
// flag always carries the projection's FLAG; later steps clear and set FLAG themselves.

#include "quon/libgte/gte_internal.h"

// Projects one, three or four vertices and hands back packed screen points, the IR0 factor, FLAG
// and a depth, with optional winding test and lighting. Each public function loads the V
// registers, runs a projection core, then copies results out of g_gte before a later step replaces
// them. The small passes at the top hold the shared steps, and the Core functions take switches
// that their thin wrappers fix. FLAG is taken from the projection's return value, so it must be
// saved before winding, averaging or lighting runs. Registers are left changed, so a caller cannot
// count on earlier V, FIFO or IR contents.
static uint32_t ProjectThree(const ShortVector *v0, const ShortVector *v1, const ShortVector *v2)
{
    g_gte.v[0] = *v0;
    g_gte.v[1] = *v1;
    g_gte.v[2] = *v2;
    return PerspectiveTransformTripleCore();
}

static uint32_t OneVertexPass(const ShortVector *vert, uint32_t *sxy, int32_t *p)
{
    g_gte.v[0] = *vert;
    uint32_t flag = PerspectiveTransformCore();
    // The newest point sits in the last screen FIFO slot, which is why a single vertex is read
    // from slot 2.
    ReadScreenXY2(sxy);
    *p = g_gte.ir[0];
    return flag;
}

static uint32_t ThreeVertexPass(const ShortVector *v0, const ShortVector *v1, const ShortVector *v2, uint32_t *sxy0,
                                uint32_t *sxy1, uint32_t *sxy2, int32_t *p)
{
    uint32_t flag = ProjectThree(v0, v1, v2);
    // One IR0 value is returned for the whole triangle, not one for each vertex.
    ReadScreenXYTriple(sxy0, sxy1, sxy2);
    *p = g_gte.ir[0];
    return flag;
}

// Uses only the newest depth, that of the last vertex projected, not a mean: a depth of 4000 gives
// 1000.
static int32_t DepthQuarter()
{
    return g_gte.sz[3] >> 2;
}

// The winding of the three points just projected; they lie within -1024..1023, so it fits MAC0.
static int32_t Winding()
{
    // This replaces FLAG, so callers store the projection's FLAG first.
    ScreenWinding();
    return g_gte.mac[0];
}

int32_t PerspectiveTransform(const ShortVector *vert, uint32_t *sxy, int32_t *p, uint32_t *flag)
{
    *flag = OneVertexPass(vert, sxy, p);
    return DepthQuarter();
}

int32_t PerspectiveTransformTriple(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                   uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, uint32_t *flag)
{
    *flag = ThreeVertexPass(vert0, vert1, vert2, sxy0, sxy1, sxy2, p);
    return DepthQuarter();
}

static uint32_t FourVertexPass(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                               const ShortVector *vert3, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, uint32_t *sxy3,
                               int32_t *p)
{
    uint32_t flag = ThreeVertexPass(vert0, vert1, vert2, sxy0, sxy1, sxy2, p);
    // The first three points have already been copied out, because this projection shifts the
    // screen FIFO. The two FLAG values are merged, so a limit hit by any of the four vertices
    // shows; p ends as the fourth vertex's factor.
    return flag | OneVertexPass(vert3, sxy3, p);
}

int32_t PerspectiveTransformQuad(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                 const ShortVector *vert3, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                 uint32_t *sxy3, int32_t *p, uint32_t *flag)
{
    *flag = FourVertexPass(vert0, vert1, vert2, vert3, sxy0, sxy1, sxy2, sxy3, p);
    // The fourth vertex alone decides this depth; PerspectiveTransformAverage4 is the form that
    // weighs all four.
    return DepthQuarter();
}

int32_t PerspectiveTransformAverage3(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                     uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, uint32_t *flag)
{
    *flag = ThreeVertexPass(vert0, vert1, vert2, sxy0, sxy1, sxy2, p);
    // The average works on the depths the projection left in the FIFO, so nothing that pushes a
    // depth may come between.
    return AverageDepth3();
}

int32_t PerspectiveTransformAverage4(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                     const ShortVector *vert3, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                     uint32_t *sxy3, int32_t *p, uint32_t *flag)
{
    *flag = FourVertexPass(vert0, vert1, vert2, vert3, sxy0, sxy1, sxy2, sxy3, p);
    return AverageDepth4();
}

// A triangle whose winding is 0 or below writes only flag and returns the winding.
int32_t PerspectiveTransformCullAverage3(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                         uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, int32_t *otz,
                                         uint32_t *flag)
{
    *flag = ProjectThree(vert0, vert1, vert2);
    // Points (0,0), (10,0), (0,10) give a winding of 100 and go on; swapping the last two gives
    // -100 and stops here. A triangle collapsed to a line gives 0 and stops as well.
    if (Winding() <= 0) return g_gte.mac[0];
    ReadScreenXYTriple(sxy0, sxy1, sxy2);
    *p = g_gte.ir[0];
    *otz = AverageDepth3();
    return g_gte.mac[0];
}

int32_t PerspectiveTransformCullAverage4(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                         const ShortVector *vert3, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                         uint32_t *sxy3, int32_t *p, int32_t *otz, uint32_t *flag)
{
    // Only the first three vertices decide the cull. When they fail, vert3 is never projected and
    // flag covers three vertices.
    uint32_t first = ProjectThree(vert0, vert1, vert2);
    *flag = first;
    if (Winding() <= 0) return g_gte.mac[0];
    uint32_t xy0, xy1, xy2;
    // Read before the fourth projection shifts the FIFO, but held in locals so that sxy0-sxy2 are
    // written only after vert3 has been read.
    ReadScreenXYTriple(&xy0, &xy1, &xy2);
    *flag = first | OneVertexPass(vert3, sxy3, p);
    *sxy0 = xy0;
    *sxy1 = xy1;
    *sxy2 = xy2;
    *otz = AverageDepth4();
    return g_gte.mac[0];
}

// Reports the winding instead of acting on it: all outputs are written even when nclip is 0 or
// negative, and the caller decides whether to draw. A nonzero average selects the three-vertex
// mean for otz, zero a quarter of the last depth.
void PerspectiveTransformWinding3Core(ShortVector vert0, const ShortVector *vert1, const ShortVector *vert2,
                                      uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, int32_t *otz,
                                      uint32_t *flag, int32_t *nclip, int average)
{
    *flag = ThreeVertexPass(&vert0, vert1, vert2, sxy0, sxy1, sxy2, p);
    *nclip = Winding();
    *otz = average ? AverageDepth3() : DepthQuarter();
}

// Fixes average at 0, so otz is a quarter of vert2's depth.
void PerspectiveTransformWinding3(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                  uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, int32_t *otz,
                                  uint32_t *flag, int32_t *nclip)
{
    PerspectiveTransformWinding3Core(*vert0, vert1, vert2, sxy0, sxy1, sxy2, p, otz, flag, nclip, 0);
}

// Fixes average at 1, so otz is the mean over the three vertices.
void PerspectiveTransformWindingAverage3(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                         uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, int32_t *otz,
                                         uint32_t *flag, int32_t *nclip)
{
    PerspectiveTransformWinding3Core(*vert0, vert1, vert2, sxy0, sxy1, sxy2, p, otz, flag, nclip, 1);
}

// Normals replace the vertices' x, y and z; the V registers keep the vertices' pads.
uint32_t PerspectiveTransformLit(const ShortVector *vert, const ShortVector *normal, const ColourVector *colour,
                                 uint32_t *sxy, uint32_t *rgb, uint32_t *flag, int32_t *otz)
{
    g_gte.v[0] = *vert;
    *flag = PerspectiveTransformCore();
    ReadScreenXY2(sxy);
    // The normal takes over V0 once the vertex is projected; loading it earlier would project the
    // normal instead.
    LoadVertex0(normal);
    LoadColourCode(colour);
    // The word has opcode 0x13 with sf and lm both set. The depth cue uses the IR0 that the
    // projection left, so IR0 must not be reloaded between the two.
    NormalColourDepthCommand(0xE80413);
    ReadColour2(rgb);
    *otz = DepthQuarter();
    return *rgb;
}

// Shared body of the three lit triangle forms. The winding switch does two jobs: it turns on nclip
// and also changes otz from a quarter of the last depth to the three-vertex average.
void PerspectiveTransformLitTripleCore(ShortVector vert0, const ShortVector *vert1, const ShortVector *vert2,
                                       const ShortVector *norm0, const ShortVector *norm1, const ShortVector *norm2,
                                       const ColourVector *colour, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                       uint32_t *rgb0, uint32_t *rgb1, uint32_t *rgb2, int32_t *otz, uint32_t *flag,
                                       int32_t *nclip, int winding, int lighting)
{
    *flag = ProjectThree(&vert0, vert1, vert2);
    ReadScreenXYTriple(sxy0, sxy1, sxy2);
    // nclip is touched only here, so it may be null when winding is 0.
    if (winding) *nclip = Winding();
    LoadVertices(norm0, norm1, norm2);
    LoadColourCode(colour);
    // Both words set sf and lm. The first branch lights without a depth cue; the second also
    // blends toward the far colour, using the single IR0 left by the triple projection for all
    // three normals.
    if (lighting)
        NormalColourColourTripleCommand(0x118043F);
    else
        NormalColourDepthTripleCommand(0xF80416);
    ReadColourFifo(rgb0, rgb1, rgb2);
    *otz = winding ? AverageDepth3() : DepthQuarter();
}

// This form takes flag before otz, while the core takes otz before flag; the call swaps them. With
// winding off, a null nclip is never written.
void PerspectiveTransformLitTriple(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                   const ShortVector *norm0, const ShortVector *norm1, const ShortVector *norm2,
                                   const ColourVector *colour, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                   uint32_t *rgb0, uint32_t *rgb1, uint32_t *rgb2, uint32_t *flag, int32_t *otz)
{
    PerspectiveTransformLitTripleCore(*vert0, vert1, vert2, norm0, norm1, norm2, colour, sxy0, sxy1, sxy2, rgb0, rgb1,
                                      rgb2, otz, flag, nullptr, 0, 0);
}

// Depth-cued lighting with winding reported and an averaged otz; a back-facing triangle is still
// lit and written out.
void PerspectiveTransformLitWindingAverage3(const ShortVector *vert0, const ShortVector *vert1,
                                            const ShortVector *vert2, const ShortVector *norm0,
                                            const ShortVector *norm1, const ShortVector *norm2,
                                            const ColourVector *colour, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                            uint32_t *rgb0, uint32_t *rgb1, uint32_t *rgb2, int32_t *otz,
                                            uint32_t *flag, int32_t *nclip)
{
    PerspectiveTransformLitTripleCore(*vert0, vert1, vert2, norm0, norm1, norm2, colour, sxy0, sxy1, sxy2, rgb0, rgb1,
                                      rgb2, otz, flag, nclip, 1, 0);
}

// Same outputs as the form above, but the lighting switch leaves out the far colour blend.
void PerspectiveTransformLitColourWindingAverage3(const ShortVector *vert0, const ShortVector *vert1,
                                                  const ShortVector *vert2, const ShortVector *norm0,
                                                  const ShortVector *norm1, const ShortVector *norm2,
                                                  const ColourVector *colour, uint32_t *sxy0, uint32_t *sxy1,
                                                  uint32_t *sxy2, uint32_t *rgb0, uint32_t *rgb1, uint32_t *rgb2,
                                                  int32_t *otz, uint32_t *flag, int32_t *nclip)
{
    PerspectiveTransformLitTripleCore(*vert0, vert1, vert2, norm0, norm1, norm2, colour, sxy0, sxy1, sxy2, rgb0, rgb1,
                                      rgb2, otz, flag, nclip, 1, 1);
}
