// The font glyphs are read from. Until a ROM set's font is set it is the program's own,
// every glyph an empty box, so text printed that early still shows where it would be.
#include "sdklib/kanji_glyph.h"

#include <array>

static constexpr std::array<uint8_t, KANJI_FONT_SIZE> box_font(void)
{
    std::array<uint8_t, KANJI_FONT_SIZE> font{};
    for (uint32_t glyph = 0; glyph + KANJI_GLYPH_BYTES <= KANJI_FONT_SIZE; glyph += KANJI_GLYPH_BYTES)
        for (uint32_t row = 0; row < 15; row++) {
            bool edge = row == 0 || row == 14;
            font[glyph + 2 * row] = edge ? 0xFF : 0x80;
            font[glyph + 2 * row + 1] = edge ? 0xFE : 0x02;
        }
    return font;
}

static constexpr std::array<uint8_t, KANJI_FONT_SIZE> k_box_font = box_font();

constinit const uint8_t *KanjiFontBase = k_box_font.data();

const uint8_t *KanjiBuiltinFont(void)
{
    return k_box_font.data();
}

void SetKanjiFontBase(const uint8_t *font)
{
    KanjiFontBase = font ? font : k_box_font.data();
}
