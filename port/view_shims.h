#pragma once
// Graphics start-up and matrix helpers the game's program was linked with,
// supplied on top of the geometry engine and the double-buffer layer.
#include "quon/libgte/gte.h"

#include <cstdint>

extern TransformMatrix UnitMatrix;
extern TransformMatrix ScreenScaleMatrix;
extern TransformMatrix ViewMatrix;

struct ViewRecord {
    int32_t eyeX, eyeY, eyeZ;
    int32_t refX, refY, refZ;
    int32_t roll; // 1/4096 degree
    void *parent;
};

void PortGraphicsInit(int width, int height, int flags, int dither, int rgb24);
void PortScreenOffsetCentre(void);
TransformMatrix *PortMultiplyRotation(const TransformMatrix *m, TransformMatrix *out);
void GsSetRefView2L(const ViewRecord *view);
void PortRotateMatrixZ(TransformMatrix *m, int32_t angle);
TransformMatrix *PortScaleMatrix(TransformMatrix *m, const int32_t v[3]);
void PortApplyMatrix(const TransformMatrix *m, int32_t x, int32_t y, int32_t z, int32_t *ox, int32_t *oy, int32_t *oz);
int32_t PortUnitComponent(int32_t a, int32_t b, uint32_t c, int negate);
int32_t PortCordicRoot(int32_t v);
int32_t PortArcSine(int32_t value);
int32_t PortArcCosine(int32_t value);

// The screen size last given to PortGraphicsInit.
uint32_t PortScreenWidth(void);
uint32_t PortScreenHeight(void);
