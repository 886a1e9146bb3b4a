/*
 * Gives the RmlUi renderer an offscreen texture to draw into and supplies pictures for the names
 * used in the markup. LoadTexture makes the pixels in memory, premultiplies them and leaves the
 * upload to GenerateTexture in the base class.
 */
#include "port/ui/controls_renderer.h"

#include "platform/sdl3_video.h"
#include "port/ui/controls_images.h"

Renderer::Renderer(SDL_Window *window) : RenderInterface_SDL_GPU(Quon_VideoGetGpuDevice(), window)
{
    if (!device) {
        SDL_SetError("no GPU device");
        return;
    }
    SDL_GPUTextureCreateInfo info = {};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    // Must be the format the base class built its pipelines for, or they could not draw into this
    // texture.
    info.format = SDL_GetGPUSwapchainTextureFormat(device, window);
    info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    info.width = EDITOR_TARGET_WIDTH;
    info.height = EDITOR_TARGET_HEIGHT;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    target_texture = info.format == SDL_GPU_TEXTUREFORMAT_INVALID ? nullptr : SDL_CreateGPUTexture(device, &info);
}

Renderer::~Renderer()
{
    // Runs before the base destructor.
    if (target_texture) SDL_ReleaseGPUTexture(device, target_texture);
}

// The blend takes premultiplied colour; the icons' soft edges are stored straight.
static void premultiply(PortImage &image)
{
    // Adding 127 rounds the division to nearest: colour 200 at alpha 128 becomes 100, and alpha
    // 255 changes nothing.
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        for (int c = 0; c < 3; c++)
            image.pixels[i + c] = uint8_t((image.pixels[i + c] * image.pixels[i + 3] + 127) / 255);
}

Rml::TextureHandle Renderer::LoadTexture(Rml::Vector2i &dimensions, const Rml::String &source)
{
    PortImage image;
    // The length test keeps names such as "icon10" out.
    if (source.size() == 5 && source.compare(0, 4, "icon") == 0 && source[4] >= '0' && source[4] <= '8')
        image = PortControlIconImage(source[4] - '0');
    else if (source == "marquee")
        image = PortMarqueeImage();
    else
        return 0;
    premultiply(image);
    dimensions = Rml::Vector2i(image.width, image.height);
    return GenerateTexture(Rml::Span<const Rml::byte>(image.pixels.data(), image.pixels.size()), dimensions);
}
