#include "game/flow/startup_graphics.h"

#include "port/frame_hook.h"
#include "sdklib/uploads.h"

uint16_t upload_sprite_image(const SpriteImageHeader *image, int x, int y)
{
    uint16_t page = UploadTexturePage(image + 1, image->mode, 0, x, y, image->width, image->height);
    PortFrameHook(0);
    return page;
}

void load_base_graphics(void) {}
