// Loads into and read-outs from the data registers: narrowing and widening only.

#include "quon/libgte/gte_internal.h"

#include <cstring>

// Moves values between the caller's memory and g_gte without computing on them. Loads that narrow
// keep the low 16 bits and do not saturate, while reads widen by the register's own signedness.
// Nothing here writes FLAG, so results can be read, or new operands loaded, before the flags of
// the last operation are looked at. The array and multi-value forms hand their work to the simpler
// ones.
void LoadVertex0(const ShortVector *v)
{
    GteLoadVector(0, v);
}

void LoadVertices(const ShortVector *v0, const ShortVector *v1, const ShortVector *v2)
{
    GteLoadVector(0, v0);
    GteLoadVector(1, v1);
    GteLoadVector(2, v2);
}

// V2 keeps its former contents.
void LoadVertexPair(const ShortVector v[2])
{
    GteLoadVector(0, &v[0]);
    GteLoadVector(1, &v[1]);
}

void LoadVertexTriple(const ShortVector v[3])
{
    LoadVertices(&v[0], &v[1], &v[2]);
}

// A component outside 16 bits wraps: 0x18000 becomes -32768.
void LoadVertex0Long(const LongVector *v)
{
    g_gte.v[0].x = (int16_t)v->x;
    g_gte.v[0].y = (int16_t)v->y;
    g_gte.v[0].z = (int16_t)v->z;
}

// IR0 stays, and negative values are kept because no lm limit applies to a load.
void LoadIRLong(const LongVector *v)
{
    g_gte.ir[1] = (int16_t)v->x;
    g_gte.ir[2] = (int16_t)v->y;
    g_gte.ir[3] = (int16_t)v->z;
}

// The bytes are zero-extended, so each register ends up in 0..255.
void LoadIRBytes(uint8_t ir1, uint8_t ir2, uint8_t ir3)
{
    g_gte.ir[1] = ir1;
    g_gte.ir[2] = ir2;
    g_gte.ir[3] = ir3;
}

void LoadIRBytes2(uint8_t ir1, uint8_t ir2)
{
    g_gte.ir[1] = ir1;
    g_gte.ir[2] = ir2;
}

// Overwrites R11, R12, R22, R23 and R33 and keeps the other four elements, so a rotation held in
// the registers must be loaded again afterwards.
void LoadRotationDiagonal(const LongVector *v)
{
    int16_t(&m)[3][3] = g_gte.rotation.m;
    m[0][0] = (int16_t)v->x;
    // The upper half of x spills into the next element: x = 0x00030005 gives R11 = 5 and R12 = 3,
    // and x = -2 gives -2 and -1.
    m[0][1] = (int16_t)(v->x >> 16);
    m[1][1] = (int16_t)v->y;
    m[1][2] = (int16_t)(v->y >> 16);
    m[2][2] = (int16_t)v->z;
}

// x, y, z and pad land on the first four elements of the record.
static void LoadRow0(TransformMatrix &record, const ShortVector *v)
{
    record.m[0][0] = v->x;
    record.m[0][1] = v->y;
    record.m[0][2] = v->z;
    record.m[1][0] = v->pad;
}

// The vector's pad replaces R21, so row 1 has to be loaded after row 0, not before.
void LoadRotationRow0(const ShortVector *v)
{
    LoadRow0(g_gte.rotation, v);
}
void LoadLightRow0(const ShortVector *v)
{
    LoadRow0(g_gte.light, v);
}
void LoadLightColourRow0(const ShortVector *v)
{
    LoadRow0(g_gte.light_colour, v);
}

void LoadFarColourLong(const LongVector *v)
{
    g_gte.light_colour.t[0] = v->x;
    g_gte.light_colour.t[1] = v->y;
    g_gte.light_colour.t[2] = v->z;
}

// Writes the slot in place; the FIFO does not advance.
void LoadScreenXY0(uint32_t xy)
{
    g_gte.sxy[0] = GteUnpackPoint(xy);
}
void LoadScreenXY1(uint32_t xy)
{
    g_gte.sxy[1] = GteUnpackPoint(xy);
}

void LoadScreenXY2(uint32_t xy)
{
    g_gte.sxy[2] = GteUnpackPoint(xy);
    // ReadScreenXY reads sxyp, so without this copy it would return the previous point.
    g_gte.sxyp = g_gte.sxy[2];
}

void LoadScreenXYTriple(uint32_t xy0, uint32_t xy1, uint32_t xy2)
{
    LoadScreenXY0(xy0);
    LoadScreenXY1(xy1);
    LoadScreenXY2(xy2);
}

void LoadScreenXYArray(const uint32_t xy[3])
{
    LoadScreenXYTriple(xy[0], xy[1], xy[2]);
}

uint32_t ReadGeometryFlags()
{
    return g_gte.flag;
}

// sxyp matches sxy[2] after a projection or LoadScreenXY2, but ScreenWindingOfPoints changes
// sxy[2] alone.
void ReadScreenXY(uint32_t *out)
{
    *out = GtePackPoint(g_gte.sxyp);
}
void ReadScreenXY0(uint32_t *out)
{
    *out = GtePackPoint(g_gte.sxy[0]);
}
void ReadScreenXY1(uint32_t *out)
{
    *out = GtePackPoint(g_gte.sxy[1]);
}
void ReadScreenXY2(uint32_t *out)
{
    *out = GtePackPoint(g_gte.sxy[2]);
}

void ReadScreenXYPair(uint32_t *out0, uint32_t *out1)
{
    ReadScreenXY0(out0);
    ReadScreenXY1(out1);
}

void ReadScreenXYPairArray(uint32_t out[2])
{
    ReadScreenXYPair(&out[0], &out[1]);
}

void ReadScreenXYTriple(uint32_t *out0, uint32_t *out1, uint32_t *out2)
{
    ReadScreenXYPair(out0, out1);
    ReadScreenXY2(out2);
}

void ReadScreenXYArray(uint32_t out[3])
{
    ReadScreenXYTriple(&out[0], &out[1], &out[2]);
}

// Vertex i's x and y go to offsets 20 + i * stride and 22 + i * stride.
static void StoreScreenXY(void *packet, int stride)
{
    auto *bytes = static_cast<unsigned char *>(packet);
    // The packet is raw bytes, so memcpy avoids any demand on its alignment.
    for (int i = 0; i < 3; i++) std::memcpy(bytes + 20 + i * stride, &g_gte.sxy[i], 4);
}

// Writes at offsets 20, 28 and 36, so the packet needs at least 40 bytes.
void StoreScreenXYTriangle(void *packet)
{
    StoreScreenXY(packet, 8);
}
// Writes at offsets 20, 24 and 28, so the packet needs at least 32 bytes.
void StoreScreenXYFlat(void *packet)
{
    StoreScreenXY(packet, 4);
}
// Writes at offsets 20, 32 and 44, so the packet needs at least 48 bytes.
void StoreScreenXYShadedTextured(void *packet)
{
    StoreScreenXY(packet, 12);
}

// Depth is unsigned, so the result lies in 0..65535.
void ReadDepth(int32_t *out)
{
    *out = g_gte.sz[3];
}
void ReadDepthQuarter(int32_t *out)
{
    *out = g_gte.sz[3] >> 2;
}

void ReadDepthFifo3(int32_t *sz1, int32_t *sz2, int32_t *sz3)
{
    *sz1 = g_gte.sz[1];
    *sz2 = g_gte.sz[2];
    *sz3 = g_gte.sz[3];
}

// Goes from oldest to newest: after a triple projection sz0 is the depth that was newest before
// it.
void ReadDepthFifo4(int32_t *sz0, int32_t *sz1, int32_t *sz2, int32_t *sz3)
{
    *sz0 = g_gte.sz[0];
    ReadDepthFifo3(sz1, sz2, sz3);
}

void ReadDepthFifo3Array(int32_t out[3])
{
    ReadDepthFifo3(&out[0], &out[1], &out[2]);
}
void ReadDepthFifo4Array(int32_t out[4])
{
    ReadDepthFifo4(&out[0], &out[1], &out[2], &out[3]);
}

void ReadOrderingDepth(int32_t *out)
{
    *out = g_gte.otz;
}
// Depth cueing, depth averaging and screen winding all leave their result in MAC0, so read it
// before the next of them runs.
void ReadMac0(int32_t *out)
{
    *out = g_gte.mac[0];
}

void ReadMacVector(LongVector *out)
{
    out->x = g_gte.mac[1];
    out->y = g_gte.mac[2];
    out->z = g_gte.mac[3];
}

void ReadIR0(int32_t *out)
{
    *out = g_gte.ir[0];
}

// These are the saturated 16-bit results, sign-extended; ReadMacVector gives the unclamped ones.
void ReadIRLong(LongVector *out)
{
    out->x = g_gte.ir[1];
    out->y = g_gte.ir[2];
    out->z = g_gte.ir[3];
}

// The pad of out is left as it was.
void ReadIRShort(ShortVector *out)
{
    out->x = g_gte.ir[1];
    out->y = g_gte.ir[2];
    out->z = g_gte.ir[3];
}

void ReadTranslation(LongVector *out)
{
    out->x = g_gte.rotation.t[0];
    out->y = g_gte.rotation.t[1];
    out->z = g_gte.rotation.t[2];
}
