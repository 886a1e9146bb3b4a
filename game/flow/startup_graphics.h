#pragma once
// The base graphics put into video memory at start-up, and the upload of a
// sprite image the game holds in memory.
#include <cstdint>

// The pixels follow the header.
struct SpriteImageHeader {
    uint16_t unused;
    uint16_t mode;
    uint16_t width;
    uint16_t height;
};

// Uploads the image as a texture page at (x, y), waits for the drawing and
// returns the texture-page word.
uint16_t upload_sprite_image(const SpriteImageHeader *image, int x, int y);

// Waits for the startup graphics issue: does nothing yet.
void load_base_graphics(void);
