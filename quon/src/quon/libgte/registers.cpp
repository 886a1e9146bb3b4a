// Control-register setters and getters, fog set-up and the colour and depth loads.

#include "quon/libgte/gte_internal.h"
#include "quon/log/log.h"

#include <cstring>

// Holds the one shared register file, g_gte, which every function below loads or copies out. Its
// matrices do double duty: rotation.t is the translation, light.t the ambient colour and
// light_colour.t the far colour. The matrix setters therefore copy only the m part and leave t
// alone, while the matrix getters hand back the whole struct, t included. Values are narrowed to
// register width on the way in, and SetFogNearFar alone clamps.
GeometryRegisters g_gte;

// Sets only these seven registers; matrices, colours and depths keep what they held.
void InitGeometry()
{
    g_gte.zsf3 = 0x155;
    g_gte.zsf4 = 0x100;
    g_gte.h = 1000;
    g_gte.dqa = -4194;
    g_gte.dqb = 0x140;
    g_gte.ofx = 0;
    g_gte.ofy = 0;
}

void SetGeometryOffset(int32_t ofx, int32_t ofy)
{
    // Narrowed to a signed 16-bit value: 40000 becomes -25536.
    g_gte.ofx = (int16_t)ofx;
    g_gte.ofy = (int16_t)ofy;
}

void SetScreenDistance(int32_t h)
{
    g_gte.h = (uint16_t)h;
}

int32_t ReadScreenDistance()
{
    // The low 16 bits are taken as signed, so a distance set to 50000 reads back as -15536.
    return (int16_t)g_gte.h;
}

void ReadGeometryOffset(int32_t *x, int32_t *y)
{
    *x = g_gte.ofx;
    *y = g_gte.ofy;
}

void SetRotationMatrix(const TransformMatrix *m)
{
    std::memcpy(g_gte.rotation.m, m->m, sizeof m->m);
}
void SetLightMatrix(const TransformMatrix *m)
{
    std::memcpy(g_gte.light.m, m->m, sizeof m->m);
}
void SetLightColourMatrix(const TransformMatrix *m)
{
    std::memcpy(g_gte.light_colour.m, m->m, sizeof m->m);
}

TransformMatrix *ReadRotationMatrix(TransformMatrix *out)
{
    *out = g_gte.rotation;
    return out;
}

TransformMatrix *ReadLightMatrix(TransformMatrix *out)
{
    *out = g_gte.light;
    return out;
}

TransformMatrix *ReadLightColourMatrix(TransformMatrix *out)
{
    *out = g_gte.light_colour;
    return out;
}

void SetTranslation(int32_t x, int32_t y, int32_t z)
{
    g_gte.rotation.t[0] = x;
    g_gte.rotation.t[1] = y;
    g_gte.rotation.t[2] = z;
}

void SetTranslationVector(const TransformMatrix *m)
{
    SetTranslation(m->t[0], m->t[1], m->t[2]);
}
void SetTranslationFromVector(const LongVector *v)
{
    SetTranslation(v->x, v->y, v->z);
}
void SetTranslationX(int32_t value)
{
    g_gte.rotation.t[0] = value;
}
void SetTranslationY(int32_t value)
{
    g_gte.rotation.t[1] = value;
}
void SetTranslationZ(int32_t value)
{
    g_gte.rotation.t[2] = value;
}

// Colours are kept in the registers times 16.
void SetAmbientColour(int32_t r, int32_t g, int32_t b)
{
    g_gte.light.t[0] = GteShl(r, 4);
    g_gte.light.t[1] = GteShl(g, 4);
    g_gte.light.t[2] = GteShl(b, 4);
}

void SetFarColour(int32_t r, int32_t g, int32_t b)
{
    g_gte.light_colour.t[0] = GteShl(r, 4);
    g_gte.light_colour.t[1] = GteShl(g, 4);
    g_gte.light_colour.t[2] = GteShl(b, 4);
}

// The quotients are taken in 64 bits: the same low bits as 32-bit division, without
// the trap of INT_MIN / -1. A zero screen distance would divide by zero: refused.
void SetFogNear(int32_t near_z, int32_t h)
{
    if (h == 0) {
        QUON_LOGW("SetFogNear(%d, 0): screen distance 0, fog left unchanged", near_z);
        return;
    }
    // Unsigned arithmetic wraps where signed would be undefined. With near_z 1000 and h 1000 the
    // slope is -320000 and dqa -320, the result SetFogNearFar gives for a far_z of five times
    // near_z.
    int32_t slope = (int32_t)(0u - (uint32_t)near_z * 320u);
    g_gte.dqa = (int16_t)((int64_t)slope / h);
    g_gte.dqb = 0x1400000;
}

void SetFogNearFar(int32_t near_z, int32_t far_z, int32_t h)
{
    int32_t d = (int32_t)((uint32_t)far_z - (uint32_t)near_z);
    // Short, inverted and wrapped ranges leave the fog as it was, without a message. Past this
    // test d is at least 100, so the divisions by d below can neither trap nor overflow.
    if (d < 100) return;
    if (h == 0) {
        QUON_LOGW("SetFogNearFar(%d, %d, 0): screen distance 0, fog left unchanged", near_z, far_z);
        return;
    }
    // For near_z 1000, far_z 5000 and h 1000: d is 4000, q is -1250, the slope -320000 / 1000 =
    // -320, and dqb (20480000 / 4000) << 12 = 0x1400000.
    int32_t q = (int32_t)(0u - (uint32_t)near_z * (uint32_t)far_z) / d;
    int64_t slope = (int64_t)GteShl(q, 8) / h;
    // A small h pushes the slope past 16 bits: the same range with h 1 gives -320000, held at
    // -32768.
    g_gte.dqa = (int16_t)(slope < -0x8000 ? -0x8000 : slope > 0x7FFF ? 0x7FFF : slope);
    g_gte.dqb = GteShl(GteShl(far_z, 12) / d, 12);
}

static uint32_t ColourWord(const ColourVector *c)
{
    // Red lies in the lowest byte: r 1, g 2, b 3, code 4 pack to 0x04030201.
    return c->r | (uint32_t)c->g << 8 | (uint32_t)c->b << 16 | (uint32_t)c->code << 24;
}

void LoadColourCode(const ColourVector *c)
{
    g_gte.rgbc = ColourWord(c);
}

void LoadColourFifoWords(const uint32_t words[3])
{
    g_gte.rgb[0] = words[0];
    g_gte.rgb[1] = words[1];
    g_gte.rgb[2] = words[2];
    // The newest colour also becomes rgbc, replacing what LoadColourCode put there.
    g_gte.rgbc = words[2];
}

void LoadColourFifo(const ColourVector *c0, const ColourVector *c1, const ColourVector *c2)
{
    const uint32_t words[3] = {ColourWord(c0), ColourWord(c1), ColourWord(c2)};
    LoadColourFifoWords(words);
}

void ReadColour2(uint32_t *out)
{
    *out = g_gte.rgb[2];
}

void ReadColourFifo(uint32_t *c0, uint32_t *c1, uint32_t *c2)
{
    *c0 = g_gte.rgb[0];
    *c1 = g_gte.rgb[1];
    *c2 = g_gte.rgb[2];
}

static void StoreColours(void *packet, int stride)
{
    auto *bytes = static_cast<unsigned char *>(packet);
    // Stride 8 writes at bytes 16, 24 and 32, stride 12 at 16, 28 and 40, so the packet needs at
    // least 36 or 44 bytes.
    for (int i = 0; i < 3; i++) std::memcpy(bytes + 16 + i * stride, &g_gte.rgb[i], 4);
}

void StoreColoursShaded(void *packet)
{
    StoreColours(packet, 8);
}
void StoreColoursShadedTextured(void *packet)
{
    StoreColours(packet, 12);
}

void LoadIR0(int32_t value)
{
    g_gte.ir[0] = (int16_t)value;
}

// Leaves sz[0] alone; LoadDepthFifo4 sets it as well.
void LoadDepthFifo3(int32_t sz1, int32_t sz2, int32_t sz3)
{
    g_gte.sz[1] = (uint16_t)sz1;
    g_gte.sz[2] = (uint16_t)sz2;
    g_gte.sz[3] = (uint16_t)sz3;
}

void LoadDepthFifo4(int32_t sz0, int32_t sz1, int32_t sz2, int32_t sz3)
{
    g_gte.sz[0] = (uint16_t)sz0;
    LoadDepthFifo3(sz1, sz2, sz3);
}

void LoadMatrixColumnToIR(const TransformMatrix *m)
{
    // Only column 0 moves, through ir[1] to ir[3]; ir[0] belongs to LoadIR0.
    for (int i = 0; i < 3; i++) g_gte.ir[i + 1] = m->m[i][0];
}

void StoreIRToMatrixColumn(TransformMatrix *m)
{
    for (int i = 0; i < 3; i++) m->m[i][0] = g_gte.ir[i + 1];
}
