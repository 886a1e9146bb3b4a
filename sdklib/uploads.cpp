/*
 * Copies texture pixels or a one-row colour table into video memory with LoadImage, then builds
 * the packet word from the same position, so the two agree.
 */
#include "sdklib/uploads.h"

#include "quon/libgpu/libgpu.h"
#include "quon/log/log.h"

uint16_t UploadTexturePage(const void *pixels, int mode, int rate, int x, int y, int w, int h)
{
    // Texels per 16-bit video memory pixel, by mode: a 256-texel width becomes 64 pixels in mode
    // 0, 128 in mode 1 and 256 in mode 2.
    static const int k_divisor[3] = {4, 2, 1};
    if (mode < 0 || mode > 2) {
        QUON_LOGE("texture mode %d is not 0, 1 or 2; nothing loaded", mode);
        return 0;
    }
    RECT r = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w / k_divisor[mode]),
              static_cast<int16_t>(h)};
    LoadImage(&r, pixels);
    return MakeTexturePageWord(mode, rate, x, y);
}

static uint16_t upload_clut(const void *colours, int x, int y, int count)
{
    RECT r = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(count), 1};
    LoadImage(&r, colours);
    return MakeClutWord(x, y);
}

uint16_t UploadClut16(const void *colours, int x, int y)
{
    return upload_clut(colours, x, y, 16);
}

uint16_t UploadClut256(const void *colours, int x, int y)
{
    return upload_clut(colours, x, y, 256);
}
