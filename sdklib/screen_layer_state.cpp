/*
 * Copies the screen layer's state to and from a flat block of GS_STATE_SIZE bytes. The enum fixes
 * each field's byte offset, and save and load must copy the same fields with the same sizes, since
 * nothing in the block describes its contents. The separate global ScreenOffset travels with
 * ScreenLayer. The load takes every value as it stands, so its source has to be a block the save
 * wrote.
 */
#include "sdklib/screen_layer.h"

#include <cstring>

// Offsets of the "gs" block; the two zero fields are written and never read.
enum {
    GS_CLEAR = 0,
    GS_WIDTH = 64,
    GS_HEIGHT = 68,
    GS_GEOMETRY = 72,
    GS_ACTIVE = 76,
    GS_MODE = 78,
    GS_CLIP = 80,
    GS_OFFSET = 88,
    GS_FRAMES = 92,
    GS_ORIGIN_X = 94,
    GS_ORIGIN_Y = 98,
    GS_BUFFER_X = 102,
    GS_BUFFER_Y = 106,
    GS_ZERO1 = 110,
    GS_DRAW = 112,
    GS_DISP_RECTS = 280,
    GS_DISP_FLAGS = 296,
    GS_ZERO2 = 300,
    GS_USER = 304,
};
// The last field takes 8 bytes from offset 304, making the block 312 bytes; a field added or
// resized must move the later offsets too.
static_assert(GS_USER + 8 == GS_STATE_SIZE);

int Quon_GsStateSize(void)
{
    return GS_STATE_SIZE;
}

void Quon_GsStateSave(void *destination)
{
    uint8_t *b = static_cast<uint8_t *>(destination);
    const ScreenLayerState &s = ScreenLayer;
    // Zeroes the gaps at 110 and 300, which would otherwise keep whatever the destination held.
    memset(b, 0, GS_STATE_SIZE);
    memcpy(b + GS_CLEAR, s.clearPackets, 64);
    memcpy(b + GS_WIDTH, &s.width, 4);
    memcpy(b + GS_HEIGHT, &s.height, 4);
    memcpy(b + GS_GEOMETRY, s.geometryOffset, 4);
    memcpy(b + GS_ACTIVE, &s.activeBuffer, 2);
    memcpy(b + GS_MODE, &s.offsetMode, 2);
    memcpy(b + GS_CLIP, &s.clipRect, 8);
    memcpy(b + GS_OFFSET, &ScreenOffset, 4);
    memcpy(b + GS_FRAMES, &s.frameCount, 2);
    memcpy(b + GS_ORIGIN_X, s.originX, 4);
    memcpy(b + GS_ORIGIN_Y, s.originY, 4);
    memcpy(b + GS_BUFFER_X, s.bufferOffsets, 4);
    memcpy(b + GS_BUFFER_Y, s.bufferOffsets + 2, 4);
    // The room here is 280 - 112 = 168 bytes; a larger drawEnv would run into the display
    // rectangles.
    memcpy(b + GS_DRAW, &s.drawEnv, sizeof s.drawEnv);
    memcpy(b + GS_DISP_RECTS, &s.dispEnv, 16);
    memcpy(b + GS_DISP_FLAGS, &s.dispEnv.isinter, 4);
    memcpy(b + GS_USER, &s.userPointer, 8);
}

void Quon_GsStateLoad(const void *source)
{
    const uint8_t *b = static_cast<const uint8_t *>(source);
    ScreenLayerState &s = ScreenLayer;
    memcpy(s.clearPackets, b + GS_CLEAR, 64);
    memcpy(&s.width, b + GS_WIDTH, 4);
    memcpy(&s.height, b + GS_HEIGHT, 4);
    memcpy(s.geometryOffset, b + GS_GEOMETRY, 4);
    memcpy(&s.activeBuffer, b + GS_ACTIVE, 2);
    memcpy(&s.offsetMode, b + GS_MODE, 2);
    memcpy(&s.clipRect, b + GS_CLIP, 8);
    memcpy(&ScreenOffset, b + GS_OFFSET, 4);
    memcpy(&s.frameCount, b + GS_FRAMES, 2);
    memcpy(s.originX, b + GS_ORIGIN_X, 4);
    memcpy(s.originY, b + GS_ORIGIN_Y, 4);
    memcpy(s.bufferOffsets, b + GS_BUFFER_X, 4);
    memcpy(s.bufferOffsets + 2, b + GS_BUFFER_Y, 4);
    memcpy(&s.drawEnv, b + GS_DRAW, sizeof s.drawEnv);
    memcpy(&s.dispEnv, b + GS_DISP_RECTS, 16);
    memcpy(&s.dispEnv.isinter, b + GS_DISP_FLAGS, 4);
    memcpy(&s.userPointer, b + GS_USER, 8);
}
