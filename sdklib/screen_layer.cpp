/*
 * Runs double buffering on top of the graphics library, with all its state in ScreenLayer. The
 * Init calls set the display mode, DefineScreenBuffers gives the two buffers their origins, and
 * SwapScreenBuffers shows the finished buffer and turns drawing to the other. After each such
 * change the clip and offset are applied again, as both depend on the active buffer's origin. For
 * each frame a layer table is cleared, filled and drawn; SortClear adds a background fill to it.
 */
#include "sdklib/screen_layer.h"

#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgte/gte.h"

#include <cstring>

ScreenLayerState ScreenLayer;
ScreenOffsetWord ScreenOffset;

static void reset_geometry(void)
{
    InitGeometry();
    SetFarColour(0, 0, 0);
    SetGeometryOffset(0, 0);
    // Keeps the recorded offset equal to the one just set in the geometry engine.
    ScreenLayer.geometryOffset[0] = ScreenLayer.geometryOffset[1] = 0;
}

static void set_display(int width, int height, int flags, int dither, int rgb24)
{
    // Mode 3 needs both bits of 0x30; flags of 0x10 or 0x20 alone still give mode 0.
    ResetGraph((flags & 0x30) == 0x30 ? 3 : 0);
    ScreenLayer.drawEnv.dtd = static_cast<uint8_t>(dither);
    PutDrawEnv(&ScreenLayer.drawEnv);
    DisplayEnvironment &d = ScreenLayer.dispEnv;
    d.disp.w = static_cast<int16_t>(width);
    d.disp.h = static_cast<int16_t>(height);
    // Other video standards leave screen.y and pad0 as they were.
    if (GetVideoStandard() == 1) {
        d.screen.y = 24;
        d.pad0 = 1;
    }
    d.isrgb24 = static_cast<uint8_t>(rgb24);
    d.isinter = static_cast<uint8_t>(flags & 1);
    // Holds 4 or 0 and is only tested for zero. Nonzero sends the screen offset through the
    // drawing environment, zero through the geometry engine.
    ScreenLayer.offsetMode = static_cast<uint16_t>(flags & 4);
}

// Three words follow the header, the ones SortClear fills in; it writes the 0x02 code again with
// the colour.
static void init_clear_packet(uint8_t *packet)
{
    PacketHeader head = {0, 3};
    memcpy(packet, &head, sizeof head);
    packet[19] = 0x02;
}

void InitScreenBuffers(int width, int height, int flags, int dither, int rgb24)
{
    set_display(width, height, flags, dither, rgb24);
    PutDispEnv(&ScreenLayer.dispEnv);
    reset_geometry();
    ScreenLayer.activeBuffer = 0;
    ScreenLayer.width = static_cast<uint32_t>(width);
    ScreenLayer.height = static_cast<uint32_t>(height);
    memset(ScreenLayer.bufferOffsets, 0, sizeof ScreenLayer.bufferOffsets);
    ScreenOffset = {0, 0};
    // The clip is relative to the buffer, so it starts at 0, 0. The origins are not touched here;
    // DefineScreenBuffers sets them.
    ScreenLayer.clipRect = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
    init_clear_packet(ScreenLayer.clearPackets[0]);
    init_clear_packet(ScreenLayer.clearPackets[1]);
    ScreenLayer.frameCount = 1;
    ApplyScreenClip();
    ApplyScreenOffset();
}

DisplayEnvironment *InitScreenDisplay(int width, int height, int flags, int dither, int rgb24)
{
    set_display(width, height, flags, dither, rgb24);
    return PutDispEnv(&ScreenLayer.dispEnv);
}

void InitScreenGeometry(void)
{
    reset_geometry();
}

// Outside offset mode the active buffer's origin is used, as in offset mode and
// the clip; the program keeps both origins at 0, so either choice gives the same.
void ApplyScreenOffset(void)
{
    int b = ScreenLayer.activeBuffer & 1;
    int x = ScreenOffset.x + ScreenLayer.originX[b];
    int y = ScreenOffset.y + ScreenLayer.originY[b];
    // Only one of the two paths carries the offset, or vertices would be shifted twice. With
    // ScreenOffset.y = 120 and an origin of 240, y is 360 on either path.
    if (ScreenLayer.offsetMode) {
        ScreenLayer.drawEnv.ofs[0] = static_cast<int16_t>(x);
        ScreenLayer.drawEnv.ofs[1] = static_cast<int16_t>(y);
        ScreenLayer.geometryOffset[0] = ScreenLayer.geometryOffset[1] = 0;
        PutDrawEnv(&ScreenLayer.drawEnv);
        return;
    }
    SetGeometryOffset(x, y);
    ScreenLayer.geometryOffset[0] = static_cast<uint16_t>(x);
    ScreenLayer.geometryOffset[1] = static_cast<uint16_t>(y);
}

// Moves the clip by the active buffer's origin; clipRect itself stays unshifted, so repeated calls
// do not add up.
void ApplyScreenClip(void)
{
    int b = ScreenLayer.activeBuffer & 1;
    const RECT &c = ScreenLayer.clipRect;
    ScreenLayer.drawEnv.clip = {static_cast<int16_t>(c.x + ScreenLayer.originX[b]),
                                static_cast<int16_t>(c.y + ScreenLayer.originY[b]), c.w, c.h};
    PutDrawEnv(&ScreenLayer.drawEnv);
}

// Call after an Init function has set offsetMode: it decides whether bufferOffsets gets the
// origins or zeros. originX and originY are stored either way.
void DefineScreenBuffers(int x0, int y0, int x1, int y1)
{
    ScreenLayer.originX[0] = static_cast<int16_t>(x0);
    ScreenLayer.originX[1] = static_cast<int16_t>(x1);
    ScreenLayer.originY[0] = static_cast<int16_t>(y0);
    ScreenLayer.originY[1] = static_cast<int16_t>(y1);
    bool zero = ScreenLayer.offsetMode != 0;
    ScreenLayer.bufferOffsets[0] = zero ? 0 : static_cast<int16_t>(x0);
    ScreenLayer.bufferOffsets[1] = zero ? 0 : static_cast<int16_t>(x1);
    ScreenLayer.bufferOffsets[2] = zero ? 0 : static_cast<int16_t>(y0);
    ScreenLayer.bufferOffsets[3] = zero ? 0 : static_cast<int16_t>(y1);
    ApplyScreenClip();
    ApplyScreenOffset();
}

// The active buffer is the one just drawn, so it is displayed before the index flips. From index
// 0, origin 0 is shown and drawing moves to origin 1. The clip and offset must follow the flip, or
// they would still aim at the buffer on show.
void SwapScreenBuffers(void)
{
    int b = ScreenLayer.activeBuffer & 1;
    ScreenLayer.dispEnv.disp.x = ScreenLayer.originX[b];
    ScreenLayer.dispEnv.disp.y = ScreenLayer.originY[b];
    PutDispEnv(&ScreenLayer.dispEnv);
    SetDispMask(1);
    ScreenLayer.frameCount++;
    ScreenLayer.activeBuffer = static_cast<int16_t>(1 - ScreenLayer.activeBuffer);
    ApplyScreenClip();
    ApplyScreenOffset();
}

// Each buffer has its own packet, so filling one leaves the other's alone; a second call before
// the swap rewrites the packet already linked. ClearLayerTable must have set the table's tag
// first.
void SortClear(uint8_t r, uint8_t g, uint8_t b, LayerOrderingTable *table)
{
    int k = ScreenLayer.activeBuffer & 1;
    uint8_t *packet = ScreenLayer.clearPackets[k];
    uint32_t *words = PacketWords(packet);
    uint32_t w = ScreenLayer.width;
    // A 24-bit pixel takes one and a half 16-bit units of video memory, so a width of 320 fills
    // 480.
    if (ScreenLayer.dispEnv.isrgb24) w += w / 2;
    words[0] = r | g << 8 | b << 16 | 0x02u << 24;
    // The casts to uint16_t stop a negative x from spreading its sign into the y half.
    words[1] = static_cast<uint16_t>(ScreenLayer.originX[k]) |
               static_cast<uint32_t>(static_cast<uint16_t>(ScreenLayer.originY[k])) << 16;
    words[2] = (w & 0xFFFF) | (ScreenLayer.height & 0xFFFF) << 16;
    AddPrimitive(table->tag, packet);
}

// The caller sets org and length first, with room for 1 << length entries: a length of 4 clears
// 16. Whatever was linked before is dropped.
OrderingTableEntry *ClearLayerTable(uint32_t offset, uint32_t point, LayerOrderingTable *table)
{
    table->offset = offset;
    table->point = point;
    table->tag = table->org;
    return ClearOTag(table->org, 1 << table->length);
}

void DrawLayerTable(LayerOrderingTable *table)
{
    DrawOTag(table->tag);
}

void SetLayerUserPointer(void *pointer)
{
    ScreenLayer.userPointer = pointer;
}

// The buffer being drawn, not the one on show.
int GetActiveBuffer(void)
{
    return ScreenLayer.activeBuffer;
}

void ScreenLayerIdleA(void) {}

void ScreenLayerIdleB(void) {}

int ScreenLayerReady(void)
{
    return 1;
}
