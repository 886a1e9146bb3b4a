#pragma once
// The editor's renderer: an offscreen target on the layer's GPU device and the editor's own
// pictures by name.
#include "port/ui/render_interface_sdl_gpu.h"

constexpr int EDITOR_TARGET_WIDTH = 1440, EDITOR_TARGET_HEIGHT = 1320;

class Renderer : public RenderInterface_SDL_GPU {
  public:
    explicit Renderer(SDL_Window *window);
    ~Renderer() override;
    // "icon0".."icon8" and "marquee"; any other name has no texture.
    Rml::TextureHandle LoadTexture(Rml::Vector2i &texture_dimensions, const Rml::String &source) override;

    SDL_GPUTexture *Target() const
    {
        return target_texture;
    }
    SDL_GPUDevice *Device() const
    {
        return device;
    }

  private:
    SDL_GPUTexture *target_texture = nullptr;
};
