/*
 * Fills video memory with the textures and palettes play needs. load_startup_graphics reads each
 * listed TIM into one shared load buffer, uploads it before the next read overwrites it, then
 * copies a palette row downwards. The two upload functions turn a header or a TIM record into a
 * texture page and run the frame hook before they return the page word.
 */
#include "game/flow/startup_graphics.h"

#include "game/cabinet/rom_files.h"
#include "game/main/ram_layout.h"
#include "game/present/panels.h"
#include "game/stage/background.h"
#include "port/board_memory.h"
#include "port/frame_hook.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/tim.h"
#include "sdklib/uploads.h"

#include <cstring>

const StartupImage StartupImageList[4] = {
    {"TIM/BLOK.TIM", 320, 0, 0x7E01},
    {"TIM/SNOW.TIM", 320, 100, 0x2014},
    {"TIM/SPIRAL.TIM", 320, 130, 0x2B94},
    {"", 0, 0, 0},
};

// The row that holds the block palettes, and the rows below it that get its copies.
constexpr int16_t BLOCK_PALETTE_ROW = 504;
constexpr int16_t BLOCK_PALETTE_WIDTH = 176;
constexpr int BLOCK_PALETTE_COPIES = 5;

uint16_t upload_sprite_image(const SpriteImageHeader *image, int x, int y)
{
    uint16_t page = UploadTexturePage(image + 1, image->mode, 0, x, y, image->width, image->height);
    PortFrameHook(0);
    return page;
}

uint16_t upload_tim_record(const void *tim, uint32_t size, int x, int y, uint16_t clut)
{
    TimInfo info;
    if (get_tim_addr(tim, size, &info) < 0 || !(info.flags & TIM_HAS_CLUT)) return 0;
    int mode = static_cast<int>(info.flags & 3);
    // Widths count 16-bit video memory words here and are turned into pixels below: 64 words make
    // 256 pixels at 4 bits or 128 at 8 bits.
    int width = info.imageRect->w;
    if (mode < 2) {
        uint32_t block = 0;
        // The palette block's length word lies 12 bytes before its colours and counts those 12
        // bytes too, so a length of 44 gives (44 - 12) / 2 = 16 colours.
        memcpy(&block, static_cast<const uint8_t *>(info.clutPixels) - 12, 4);
        int colours = static_cast<int>((block - 12) / 2);
        // A palette wider than video memory is no palette this game could use.
        if (colours > GPU_VRAM_WIDTH) return 0;
        RECT palette = {static_cast<int16_t>((clut & 0x3F) * 16), static_cast<int16_t>(clut >> 6),
                        static_cast<int16_t>(colours), 1};
        LoadImage(&palette, info.clutPixels);
        width *= mode == 0 ? 4 : 2;
    }
    uint16_t page = UploadTexturePage(info.imagePixels, mode, 0, x, y, width, info.imageRect->h);
    PortFrameHook(0);
    return page;
}

void load_startup_graphics(void)
{
    uint8_t *buffer = ConsoleRamImage + RAM_LOAD_BUFFER;
    for (const StartupImage *row = StartupImageList; row->name[0]; row++) {
        int32_t size = load_rom_file(buffer, row->name);
        if (size > 0) upload_tim_record(buffer, static_cast<uint32_t>(size), row->x, row->y, row->clut);
    }
    // The copies must follow the file loads: the first image's CLUT word 0x7E01 puts its palette
    // at x 16, y 504, inside the row read back here. Rows 505 to 509 then receive it.
    void *scratch = ConsoleRamImage + RAM_NAME_ENTRY_0;
    RECT row = {0, BLOCK_PALETTE_ROW, BLOCK_PALETTE_WIDTH, 1};
    StoreImage(&row, scratch);
    for (int i = 1; i <= BLOCK_PALETTE_COPIES; i++) {
        row.y = static_cast<int16_t>(BLOCK_PALETTE_ROW + i);
        LoadImage(&row, scratch);
    }
}

void reset_play_graphics(void)
{
    load_stage_background(-1);
    init_number_sprites();
}

void load_base_graphics(void)
{
    load_startup_graphics();
    reset_play_graphics();
}
