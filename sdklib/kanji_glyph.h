#pragma once
// Where a Shift-JIS glyph lies in the board BIOS font: 15 x 15 pixels, one bit
// each, 30 bytes per glyph.
#include <cstdint>

constexpr int KANJI_GLYPH_BYTES = 30;
constexpr uintptr_t KANJI_NO_GLYPH = ~uintptr_t(0);

// Set by the text printer when the ROM set loads.
extern const uint8_t *KanjiFontBase;

// The glyph's address, or KANJI_NO_GLYPH for a code outside the font.
uintptr_t KanjiGlyphAddress(uint32_t code);
