#pragma once
// Where a Shift-JIS glyph lies in a font of the board BIOS layout: 15 x 15 pixels,
// one bit each, 30 bytes per glyph.
#include <cstdint>

constexpr int KANJI_GLYPH_BYTES = 30;
constexpr uint32_t KANJI_FONT_SIZE = 0x1A000;
constexpr uintptr_t KANJI_NO_GLYPH = ~uintptr_t(0);

// The font glyphs are read from; the program's own table until the ROM set's font is set.
extern const uint8_t *KanjiFontBase;
const uint8_t *KanjiBuiltinFont(void);

// Null puts the program's own table back.
void SetKanjiFontBase(const uint8_t *font);

// The glyph's number in the font, or -1 for a code outside it.
int32_t KanjiGlyphIndex(uint32_t code);
// The glyph's address, or KANJI_NO_GLYPH for a code outside the font.
uintptr_t KanjiGlyphAddress(uint32_t code);
