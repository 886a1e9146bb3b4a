/*
 * Turns PNG data into RGBA pictures for the editor's action icons. PortControlIconImage picks the
 * embedded data or the override set by PortSetIconSource, passes it to PortDecodePng and checks
 * the size of the result. Whatever fails, the caller still gets a picture of the icon size, a
 * transparent one, so the layout does not change.
 */
#include "port/ui/controls_images.h"

#include <SDL3/SDL.h>
#include <png.h>

#include <cstring>

extern const unsigned char skv_icon0_png[], skv_icon1_png[], skv_icon2_png[], skv_icon3_png[], skv_icon4_png[],
    skv_icon5_png[], skv_icon6_png[], skv_icon7_png[], skv_icon8_png[];
extern const std::size_t skv_icon0_png_size, skv_icon1_png_size, skv_icon2_png_size, skv_icon3_png_size,
    skv_icon4_png_size, skv_icon5_png_size, skv_icon6_png_size, skv_icon7_png_size, skv_icon8_png_size;

// The size is held by address because its value is defined in another source file, while its
// address can be put in a constant table.
struct IconData {
    const unsigned char *data;
    const std::size_t *size;
};
static const IconData k_icons[ICON_COUNT] = {
    {skv_icon0_png, &skv_icon0_png_size}, {skv_icon1_png, &skv_icon1_png_size}, {skv_icon2_png, &skv_icon2_png_size},
    {skv_icon3_png, &skv_icon3_png_size}, {skv_icon4_png, &skv_icon4_png_size}, {skv_icon5_png, &skv_icon5_png_size},
    {skv_icon6_png, &skv_icon6_png_size}, {skv_icon7_png, &skv_icon7_png_size}, {skv_icon8_png, &skv_icon8_png_size},
};

// Pictures larger than this are refused before any pixel memory is taken.
constexpr png_uint_32 PNG_MAX_SIDE = 4096;

// `out` is written only once decoding has succeeded, so a failed call leaves the caller's picture
// as it was.
int PortDecodePng(const void *data, size_t size, PortImage *out)
{
    png_image image;
    // libpng requires a zeroed structure with the version set before reading begins.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        SDL_SetError("%s", image.message);
        return 0;
    }
    if (image.width > PNG_MAX_SIDE || image.height > PNG_MAX_SIDE) {
        // The header has been read by now, so libpng holds memory that must be freed on this early
        // return.
        png_image_free(&image);
        SDL_SetError("picture of %ux%u is too large", (unsigned)image.width, (unsigned)image.height);
        return 0;
    }
    // Must be set before PNG_IMAGE_SIZE, which depends on it. libpng converts grey or palette
    // pictures to these four bytes per pixel, so an 84 x 76 icon takes 25536 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top first, as PortImage expects.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        SDL_SetError("%s", image.message);
        png_image_free(&image);
        return 0;
    }
    out->width = (int32_t)image.width;
    out->height = (int32_t)image.height;
    out->pixels = std::move(pixels);
    return 1;
}

static PortImage transparent_icon(void)
{
    PortImage image;
    image.width = ICON_WIDTH;
    image.height = ICON_HEIGHT;
    image.pixels.assign((size_t)ICON_WIDTH * ICON_HEIGHT * 4, 0);
    return image;
}

// A test's own PNG in place of an embedded one; null data restores the embedded pictures.
static const void *g_icon_override;
static size_t g_icon_override_size;

// Only the pointer is kept, so the data must stay alive until another source is set.
void PortSetIconSource(const void *data, size_t size)
{
    g_icon_override = data;
    g_icon_override_size = size;
}

PortImage PortControlIconImage(int index)
{
    PortImage icon = transparent_icon();
    // A bad index gives the transparent icon without a log line.
    if (index < 0 || index >= ICON_COUNT) return icon;
    const void *data = g_icon_override ? g_icon_override : k_icons[index].data;
    size_t size = g_icon_override ? g_icon_override_size : *k_icons[index].size;
    PortImage decoded;
    if (!PortDecodePng(data, size, &decoded)) {
        SDL_Log("Failed to load control icon %d: %s", index, SDL_GetError());
        return icon;
    }
    // A picture that decodes well but has other dimensions is refused too, not scaled.
    if (decoded.width != ICON_WIDTH || decoded.height != ICON_HEIGHT) {
        SDL_SetError("picture is %dx%d, not %dx%d", decoded.width, decoded.height, ICON_WIDTH, ICON_HEIGHT);
        SDL_Log("Failed to load control icon %d: %s", index, SDL_GetError());
        return icon;
    }
    return decoded;
}
