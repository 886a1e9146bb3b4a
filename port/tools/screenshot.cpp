/*
 * Makes a PNG file from a rectangle of video memory. The pixels come back as 16-bit words, are
 * widened to RGB bytes and encoded in memory, and only a finished PNG goes to the file layer, so
 * an earlier failure leaves the path untouched.
 */
#include "port/tools/screenshot.h"

#include "platform/plat_file_user.h"
#include "port/frame_hook.h"
#include "quon/libgpu/libgpu.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

void PortShotPixels(const uint16_t *pixels, size_t count, uint8_t *rgb)
{
    for (size_t i = 0; i < count; i++) {
        // Red is in the low bits: 0x0C41 holds 1, 2 and 3, and gives the bytes 8, 16 and 24.
        unsigned p = pixels[i];
        rgb[3 * i] = static_cast<uint8_t>(p * 8);
        rgb[3 * i + 1] = static_cast<uint8_t>((p / 4) & 0xF8);
        rgb[3 * i + 2] = static_cast<uint8_t>((p / 128) & 0xF8);
    }
}

uint8_t *PortPngEncode(const uint8_t *rgb, int width, int height, size_t *size)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t bytes = 0;
    // With no buffer this call only works out the size, which the malloc needs; the second call
    // encodes. A row stride of 0 means rows without gaps.
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgb, 0, nullptr)) return nullptr;
    uint8_t *png = static_cast<uint8_t *>(malloc(bytes));
    if (png && !png_image_write_to_memory(&image, png, &bytes, 0, rgb, 0, nullptr)) {
        free(png);
        png = nullptr;
    }
    png_image_free(&image);
    *size = bytes;
    return png;
}

static uint8_t *read_back(const RECT *area, size_t count)
{
    uint16_t *pixels = static_cast<uint16_t *>(calloc(count, 2));
    uint8_t *rgb = static_cast<uint8_t *>(malloc(count * 3));
    if (pixels && rgb) {
        // StoreImage is given a copy, because the caller's rectangle is const.
        RECT r = *area;
        StoreImage(&r, pixels);
        PortFrameHook(0);
        PortShotPixels(pixels, count, rgb);
    } else {
        free(rgb);
        rgb = nullptr;
    }
    free(pixels);
    return rgb;
}

// Null when the buffers cannot be had or the encoder fails.
static uint8_t *png_of(const RECT *area, size_t *size)
{
    size_t count = static_cast<size_t>(area->w) * static_cast<size_t>(area->h);
    uint8_t *rgb = read_back(area, count);
    if (!rgb) return nullptr;
    uint8_t *png = PortPngEncode(rgb, area->w, area->h, size);
    free(rgb);
    return png;
}

bool PortScreenshotWrite(const RECT *area, const char *path, const char **why)
{
    // Tested before png_of, where a negative side would become a huge size_t.
    if (area->w <= 0 || area->h <= 0) {
        *why = "the picture is empty";
        return false;
    }
    size_t size = 0;
    uint8_t *png = png_of(area, &size);
    // Written new and renamed into place: a reader never sees half a picture, and a link
    // planted at the name is replaced, never written through.
    *why = png ? Quon_UserFileReplaceName(path, png, size) : "the PNG could not be made";
    free(png);
    return !*why;
}
