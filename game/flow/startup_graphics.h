#pragma once
// The base graphics put into video memory at start-up and at each game's start:
// the block texture, two effect textures and their palettes, copies of the block
// palette row, the stage background reset and the number sprites; and the uploads
// of images the game holds in memory.
#include <cstdint>

// The pixels follow the header.
struct SpriteImageHeader {
    uint16_t unused;
    uint16_t mode;
    uint16_t width;
    uint16_t height;
};

struct StartupImage {
    char name[19];
    uint16_t x, y;
    uint16_t clut; // palette at x = (clut & 0x3F) * 16, y = clut >> 6
};
// An empty name ends the list.
extern const StartupImage StartupImageList[4];

void load_base_graphics(void);
void load_startup_graphics(void);
void reset_play_graphics(void);

// Uploads a TIM of `size` bytes to (x, y) with its palette at the CLUT word, and waits
// for the drawing; the texture-page word, or 0 with nothing sent for a TIM without a
// palette or one whose blocks do not fit what was loaded.
uint16_t upload_tim_record(const void *tim, uint32_t size, int x, int y, uint16_t clut);

// Uploads the image as a texture page at (x, y), waits for the drawing and
// returns the texture-page word.
uint16_t upload_sprite_image(const SpriteImageHeader *image, int x, int y);
