/*
 * Checks the step from a two-byte character code to the address of its 30-byte glyph, at the edges
 * of the code ranges.
 */
#include "sdklib/kanji_glyph.h"

#include <gtest/gtest.h>

#include <vector>

TEST(KanjiGlyph, CodesMapToTheirGlyphs)
{
    std::vector<uint8_t> font(0x1A000);
    SetKanjiFontBase(font.data());
    const uintptr_t base = reinterpret_cast<uintptr_t>(font.data());
    struct Case {
        uint32_t code;
        int64_t index; // -1: no glyph
    } cases[] = {
        {0x8140, 0},   {0x8141, 1},   {0x817E, 62},   {0x817F, 0},  {0x8180, 63},   {0x81FC, 146}, {0x81FD, 0},
        {0x82A0, 210}, {0x84BE, 523}, {0x84BF, -1},   {0x8000, -1}, {0x813F, -1},   {0x889F, 524}, {0x8940, 618},
        {0x897F, 680}, {0x8980, 681}, {0x9872, 3488}, {0x9873, -1}, {0x1889F, 524},
    };
    // Code 0x8141 has index 1 and so lies at base + 30. The last case shows that bits above the
    // low sixteen are ignored.
    for (const Case &c : cases) {
        uintptr_t want = c.index < 0 ? KANJI_NO_GLYPH : base + uintptr_t(c.index) * 30;
        EXPECT_EQ(KanjiGlyphAddress(c.code), want) << std::hex << c.code;
        if (c.index >= 0) {
            EXPECT_LE(uintptr_t(c.index) * 30 + 30, font.size()) << "inside the font";
        }
    }
    // Null selects the built-in font again, before the vector is freed.
    SetKanjiFontBase(nullptr);
    EXPECT_EQ(KanjiFontBase, KanjiBuiltinFont());
}
