/*
 * Turns a Shift-JIS code into a glyph number and then into an address in the current font. Symbols
 * go through a table of code rows, kanji through a formula.
 */
#include "sdklib/kanji_glyph.h"

// Both ends are included; base is the glyph number of first.
struct GlyphRow {
    uint16_t first, last, base;
};

static const GlyphRow k_rows[] = {
    {0x8140, 0x817E, 0},   {0x8180, 0x81AC, 63},  {0x81B8, 0x81BF, 108}, {0x81C8, 0x81CE, 116}, {0x81DA, 0x81E8, 123},
    {0x81F0, 0x81F7, 138}, {0x81FC, 0x81FC, 146}, {0x824F, 0x8258, 147}, {0x8260, 0x8279, 157}, {0x8281, 0x829A, 183},
    {0x829F, 0x82F1, 209}, {0x8340, 0x837E, 292}, {0x8380, 0x8396, 355}, {0x839F, 0x83B6, 378}, {0x83BF, 0x83D6, 402},
    {0x8440, 0x8460, 426}, {0x8470, 0x847E, 459}, {0x8480, 0x8491, 474}, {0x849F, 0x84BE, 492},
};

// The gaps inside the symbol rows map to glyph 0.
int32_t KanjiGlyphIndex(uint32_t full_code)
{
    uint16_t code = static_cast<uint16_t>(full_code);
    if (code >= 0x889F && code <= 0x9872) {
        int low = code & 0xFF;
        // Each lead byte has 188 trail codes, and 0x7F is not one of them, hence the 1 taken off
        // above 0x7E. 0x889F gives 136 * 188 + 159 - 1 - 25202 = 524, right after the last symbol,
        // 523.
        return (code >> 8) * 188 + low - (low > 0x7E ? 1 : 0) - 25202;
    }
    if (code < 0x8140 || code > 0x84BE) return -1;
    for (const GlyphRow &r : k_rows)
        if (code >= r.first && code <= r.last) return code - r.first + r.base;
    return 0;
}

uintptr_t KanjiGlyphAddress(uint32_t code)
{
    int32_t index = KanjiGlyphIndex(code);
    // Tested before the cast, which would turn -1 into a huge offset. Code 0x8180 is glyph 63,
    // 1890 bytes into the font.
    if (index < 0) return KANJI_NO_GLYPH;
    return reinterpret_cast<uintptr_t>(KanjiFontBase) + static_cast<uintptr_t>(index) * KANJI_GLYPH_BYTES;
}
