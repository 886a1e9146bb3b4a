#pragma once
// The SDK's double-buffer layer: screen start-up, the screen offset, per-buffer
// background fills, layer ordering tables and the layer's save-state block.
#include "quon/libgpu/packet.h"

#include <cstdint>

struct ScreenLayerState {
    DrawEnvironment drawEnv;
    DisplayEnvironment dispEnv;
    uint16_t offsetMode;
    uint16_t geometryOffset[2];
    int16_t activeBuffer;
    uint32_t width, height;
    int16_t bufferOffsets[4]; // x0, x1, y0, y1
    RECT clipRect;
    alignas(8) uint8_t clearPackets[2][32];
    uint16_t frameCount;
    int16_t originX[2], originY[2];
    void *userPointer;
};

struct ScreenOffsetWord {
    int16_t x, y;
};

extern ScreenLayerState ScreenLayer;
// Added to the active buffer's origin; the port centres it.
extern ScreenOffsetWord ScreenOffset;

struct LayerOrderingTable {
    uint8_t length; // log2 of the entry count
    uint8_t spare[7];
    OrderingTableEntry *org;
    uint32_t offset;
    uint32_t point;
    OrderingTableEntry *tag;
};

void InitScreenBuffers(int width, int height, int flags, int dither, int rgb24);
void ApplyScreenOffset(void);
void ApplyScreenClip(void);
DisplayEnvironment *InitScreenDisplay(int width, int height, int flags, int dither, int rgb24);
void InitScreenGeometry(void);
void DefineScreenBuffers(int x0, int y0, int x1, int y1);
void SwapScreenBuffers(void);
void SortClear(uint8_t r, uint8_t g, uint8_t b, LayerOrderingTable *table);
OrderingTableEntry *ClearLayerTable(uint32_t offset, uint32_t point, LayerOrderingTable *table);
void DrawLayerTable(LayerOrderingTable *table);
void SetLayerUserPointer(void *pointer);
int GetActiveBuffer(void);
// The layer's entries without effect: two that do nothing, one that answers 1.
void ScreenLayerIdleA(void);
void ScreenLayerIdleB(void);
int ScreenLayerReady(void);

constexpr int GS_STATE_SIZE = 312;
int Quon_GsStateSize(void);
void Quon_GsStateSave(void *destination);
void Quon_GsStateLoad(const void *source);
