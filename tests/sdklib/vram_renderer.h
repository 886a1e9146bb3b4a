#pragma once
// A renderer of video memory held in a plain array: loads and stores reach it
// pixel for pixel, and each staged primitive's command byte is recorded.
#include "quon/libgpu/renderer.h"

#include <cstdint>
#include <vector>

struct VramRenderer {
    uint16_t pixels[512][1024];
    std::vector<uint8_t> primitives;
};

extern VramRenderer Vram;

// Installs it with cleared memory and no recorded primitives.
void InstallVramRenderer(void);
