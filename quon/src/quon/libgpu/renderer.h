#pragma once
// The renderer of video memory as the GPU queue and driver see it: one table
// of operations, installed by the renderer (or by a test's recording fake).
// Every field must be set.
#include "quon/libgpu/packet.h"

#include <cstdint>

struct GpuRenderer {
    // Stages the primitive at `slot`; returns the slots it occupies (1 to left).
    int (*pushPrim)(const uint64_t *slot, int left);
    void (*resetStaging)(void);
    void (*flushBuffer)(void);
    void (*fillImage)(const RECT *rect, uint8_t r, uint8_t g, uint8_t b);
    void (*moveImage)(const RECT *source, int x, int y);
    void (*loadImage)(const RECT *rect, const void *pixels);
    // Records a read-back; `buffer` is written at the next exequeSync.
    void (*storeImage)(const RECT *rect, void *buffer);
    int (*exequeSync)(void);
    void (*setDrawMode)(uint32_t word);
    void (*setTextureWindow)(int mask_x, int mask_y, int offset_x, int offset_y);
    void (*setAreaStart)(int x, int y);
    void (*setAreaEnd)(int x, int y);
    void (*setOffset)(int x, int y);
    void (*setMaskMode)(int set_mask, int check_mask);
    void (*resetDisplay)(void);
    void (*setDisplayEnable)(int enabled);
    void (*setDisplayStart)(int x, int y);
    void (*setHorizontalRange)(int x1, int x2);
    void (*setVerticalRange)(int y1, int y2);
    void (*setDisplayMode)(uint32_t mode);
    int (*setHorizontalScale)(int first, int second);
};

// The installed renderer; never null.
extern const GpuRenderer *GpuDraw;

// Installs `renderer` (null: none, every operation does nothing); returns the previous one.
const GpuRenderer *Quon_GpuSetRenderer(const GpuRenderer *renderer);
