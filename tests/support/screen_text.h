#pragma once
// Pictures the program saved, read as lines of the built-in menu font.
#include "game/present/font_glyphs.h"
#include "tests/tools/png_read.h"

#include <cstdint>
#include <string>
#include <vector>

struct Shot {
    PngPicture picture;
    bool lit(int x, int y) const
    {
        const uint8_t *p = at(x, y);
        return p[0] || p[1] || p[2];
    }
    const uint8_t *at(int x, int y) const
    {
        return &picture.rgb[(size_t(y) * picture.width + size_t(x)) * 3];
    }
};

// What lines of the menu font cover: bodies that must show, and every texel of a glyph
// (bodies and shadows) outside which the screen stays black. A glyph moves the pen 8
// pixels on, a space 6.
struct TextMask {
    std::vector<uint8_t> body, any;
    int width, height;
    TextMask(int w, int h) : body(size_t(w) * h), any(size_t(w) * h), width(w), height(h) {}
    void add(int x, int y, const std::string &text)
    {
        for (size_t k = 0; k < text.size(); x += text[k] == ' ' ? 6 : 8, k++) {
            uint8_t c = uint8_t(text[k]);
            if (c == ' ') continue;
            for (int j = 0; j < 8; j++)
                for (int i = 0; i < 8; i++) {
                    int index = font_texel(MenuFont.texels[8 * (c / 16 % 8) + j], 8 * (c % 16) + i);
                    int px = x + i, py = y + j;
                    if (!index || px >= width || py >= height) continue;
                    any[size_t(py) * width + px] = 1;
                    if (index >= 8) body[size_t(py) * width + px] = 1;
                }
        }
    }
    // The pixels of the shot that differ from the text: a body not lit, or a pixel lit
    // outside every glyph; the bodies are counted into *bodies.
    int mismatches(const Shot &s, int *bodies) const
    {
        int wrong = 0;
        *bodies = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                size_t i = size_t(y) * width + x;
                if (body[i]) {
                    ++*bodies;
                    if (!s.lit(x, y)) wrong++;
                } else if (!any[i] && s.lit(x, y)) {
                    wrong++;
                }
            }
        return wrong;
    }
};
