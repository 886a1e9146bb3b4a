#pragma once
// The X server's own copy of a window's pixels, as 0xRRGGBB; on Windows the window's
// picture as GDI has it.
#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct Screenshot {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const
    {
        return rgb[(size_t)y * w + x];
    }
};

Screenshot GrabWindow(SDL_Window *window);
