#pragma once
// Screenshots: video memory read back and written as 8-bit RGB PNG files.
#include "quon/libgpu/packet.h"

#include <cstddef>
#include <cstdint>

// Each 5-bit component moved to the top of its byte; the mask bit is dropped.
void PortShotPixels(const uint16_t *pixels, size_t count, uint8_t *rgb);
// A PNG of the image in a malloc'd buffer the caller frees; null when it cannot be made.
uint8_t *PortPngEncode(const uint8_t *rgb, int width, int height, size_t *size);
// Reads the rectangle back and writes it to the path, replacing the name whole; false (and
// nothing written) on any failure, with *why saying what failed.
bool PortScreenshotWrite(const RECT *area, const char *path, const char **why);
