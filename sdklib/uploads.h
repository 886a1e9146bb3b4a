#pragma once
// Texture-page and colour-table uploads; each loads at once and returns the word
// that textured packets carry.
#include <cstdint>

// Mode 0 (4-bit), 1 (8-bit) or 2 (15-bit); any other mode loads nothing and gives 0.
uint16_t UploadTexturePage(const void *pixels, int mode, int rate, int x, int y, int w, int h);
uint16_t UploadClut16(const void *colours, int x, int y);
uint16_t UploadClut256(const void *colours, int x, int y);
