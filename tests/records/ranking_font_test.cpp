// The ranking font: cells, advances, colours, the banks' bounds and the flush order.
#include "game/present/fonts.h"
#include "tests/records/records_fixture.h"

#include <string>

// Draws text and grade symbols through the ranking font and reads the written sprites back to
// check position, cell and colour. Letters and symbols go to separate banks, one pair for each
// display buffer, and wait there until flush_ranking_sprites links them for drawing and sets the
// counts to zero. A test that draws several texts therefore resets the font between them, and the
// flush test changes buffers twice to come back to the bank it used.
class RankingFontTest : public RecordsTest {};

// xs, ys and cells have one entry for each sprite, not for each character: "a-A" expects a single
// one.
struct TextCase {
    const char *text;
    int colour;
    std::vector<int> xs;
    std::vector<int> ys;
    std::vector<std::pair<int, int>> cells;
};

TEST_F(RankingFontTest, EachCharacterLandsAtItsPenWithItsCell)
{
    // A character moves the pen 12 and a colon 8, or 10 and 6 with RANKING_NARROW, so the wide
    // "00:" ends at 100 + 12 + 12 + 8 = 132. A newline returns to the starting x and goes down 12.
    // A row of cells holds 21 letters: U is at u 240 and V starts the next row.
    const TextCase table[] = {
        {"00:00:00",
         0,
         {100, 112, 124, 132, 144, 156, 164, 176},
         {50, 50, 50, 50, 50, 50, 50, 50},
         {{0, 36}, {0, 36}, {121, 36}, {0, 36}, {0, 36}, {121, 36}, {0, 36}, {0, 36}}},
        {"12:34:56",
         RANKING_NARROW,
         {100, 110, 120, 126, 136, 146, 152, 162},
         {50, 50, 50, 50, 50, 50, 50, 50},
         {{12, 36}, {24, 36}, {121, 36}, {36, 36}, {48, 36}, {121, 36}, {60, 36}, {72, 36}}},
        {"A B", 3, {100, 124}, {50, 50}, {{0, 0}, {12, 0}}},
        {"AB\n\nC", 3, {100, 112, 100}, {50, 50, 74}, {{0, 0}, {12, 0}, {24, 0}}},
        {"UVZ", 1, {100, 112, 124}, {50, 50, 50}, {{240, 0}, {0, 12}, {48, 12}}},
        {"yz_#9", 1, {100, 112, 124, 136, 148}, {50, 50, 50, 50, 50}, {{60, 12}, {72, 12}, {108, 24}, {0, 24}, {108, 36}}},
        // Characters without a cell cost no sprite but move the pen.
        {"a-A", 0, {124}, {50}, {{0, 0}}},
        {"\n", 0, {}, {}, {}},
    };
    for (const TextCase &c : table) {
        SCOPED_TRACE(c.text);
        init_ranking_font();
        draw_ranking_text(100, 50, c.text, c.colour);
        std::vector<SpriteView> got = written_text();
        ASSERT_EQ(got.size(), c.xs.size());
        // RANKING_NARROW is passed in place of a colour and draws with palette entry 0.
        uint16_t clut = ranking_palette[c.colour == RANKING_NARROW ? 0 : c.colour];
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].x, c.xs[i]) << i;
            EXPECT_EQ(got[i].y, c.ys[i]) << i;
            EXPECT_EQ(got[i].u, c.cells[i].first) << i;
            EXPECT_EQ(got[i].v, c.cells[i].second) << i;
            EXPECT_EQ(got[i].clut, clut) << i;
            EXPECT_EQ(got[i].w, 12);
            EXPECT_EQ(got[i].h, 12);
            EXPECT_EQ(got[i].code, 0x64) << "colour-modulated, not raw";
        }
    }
}

TEST_F(RankingFontTest, CellLookupNamesEveryCharacterOfTheFont)
{
    const struct {
        char c;
        int found, u, v;
    } table[] = {{'A', 1, 0, 0},    {'U', 1, 240, 0},  {'V', 1, 0, 12},  {'Z', 1, 48, 12},   {'y', 1, 60, 12},
                 {'z', 1, 72, 12},  {'#', 1, 0, 24},   {'\'', 1, 48, 24}, {'*', 1, 96, 24},  {'_', 1, 108, 24},
                 {'0', 1, 0, 36},   {'9', 1, 108, 36}, {':', 1, 121, 36}, {' ', 0, 0, 0},    {'a', 0, 0, 0},
                 {'x', 0, 0, 0},    {'@', 0, 0, 0},    {'\0', 0, 0, 0}};
    for (const auto &c : table) {
        // Starting at -1 shows that a failed lookup also writes both outputs, as 0.
        int u = -1, v = -1;
        EXPECT_EQ(font_cell_of_char(c.c, &u, &v), c.found) << c.c;
        EXPECT_EQ(u, c.u) << c.c;
        EXPECT_EQ(v, c.v) << c.c;
    }
}

TEST_F(RankingFontTest, GradeSymbolsAdvanceSixteenAndSkipOtherCharacters)
{
    // Symbols a to j lie 16 apart, so j is at u 9 * 16 = 144. After the newline the pen is back at
    // x 40, and k moves it to 56 for the c.
    draw_grade_symbols(40, 20, "aj\nkc", 8);
    std::vector<SpriteView> got = written_symbols();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].x, 40);
    EXPECT_EQ(got[0].u, 0);
    EXPECT_EQ(got[1].x, 56);
    EXPECT_EQ(got[1].u, 144);
    EXPECT_EQ(got[1].v, 48);
    EXPECT_EQ(got[2].x, 56) << "k has no symbol but moves the pen";
    EXPECT_EQ(got[2].y, 32);
    EXPECT_EQ(got[2].u, 32);
    for (const SpriteView &s : got) {
        EXPECT_EQ(s.w, 16);
        EXPECT_EQ(s.h, 12);
        EXPECT_EQ(s.clut, ranking_palette[8]);
    }
    EXPECT_TRUE(written_text().empty());
}

TEST_F(RankingFontTest, PaletteTakesTheTextRowsAndTheFirstFontsRow)
{
    EXPECT_EQ(ranking_palette[0], font_clut_row(0, 0));
    for (int i = 1; i < RANKING_COLOURS; i++) {
        // Entries 8 and 15 take rows 16 and 17; the others up to the end use the row of their own
        // number.
        int row = i == 8 ? 16 : i == 15 ? 17 : i;
        EXPECT_EQ(ranking_palette[i], MakeClutWord(992, row)) << i;
    }
    // A colour the palette does not hold draws with its first entry.
    draw_ranking_text(0, 0, "A", 16);
    draw_ranking_text(0, 0, "A", -3);
    for (const SpriteView &s : written_text()) EXPECT_EQ(s.clut, ranking_palette[0]);
}

TEST_F(RankingFontTest, FullBanksDropTheRestAndWriteNothingPastThem)
{
    // Both strings are longer than their banks, so the counts must stop at the room and the
    // remaining characters are dropped.
    draw_ranking_text(0, 0, std::string(RANKING_FONT_ROOM + 20, 'Q').c_str(), 1);
    draw_grade_symbols(0, 0, "abcdefghijabcd", 1);
    EXPECT_EQ(RankingFont[0].font_count, RANKING_FONT_ROOM);
    EXPECT_EQ(RankingFont[0].symbol_count, GRADE_SYMBOL_ROOM);
    EXPECT_EQ(RankingFont[1].font_count, 0) << "the other buffer's bank is its own";
    // The two buffers' banks are neighbours in one array, where a write past the first could land;
    // an untouched sprite still has x 0.
    EXPECT_EQ(sprite_of(reinterpret_cast<const uint8_t *>(&RankingFont[1].font[0])).x, 0);
}

TEST_F(RankingFontTest, FlushLinksThePageThenSymbolsThenLettersLastWrittenFirst)
{
    draw_ranking_text(10, 10, "AB", 0);
    draw_grade_symbols(30, 10, "a", 8);
    flush_ranking_sprites();
    std::vector<LinkedPacket> drawn = entry_packets(current_display_buffer, OT_RANKING);
    ASSERT_EQ(drawn.size(), 4u);
    // The page packet must come before the sprites, as it sets the texture page they are drawn
    // from.
    EXPECT_EQ(drawn[0].packet, reinterpret_cast<const uint8_t *>(&RankingPage.block[0].font_page));
    EXPECT_EQ(drawn[0].words()[0] & 0xFFFFu, 0x200u | font_tpage(1)) << "dither on, display area off";
    EXPECT_EQ(drawn[1].packet, reinterpret_cast<const uint8_t *>(&RankingFont[0].symbol[0]));
    // B was written after A and is linked before it.
    EXPECT_EQ(drawn[2].packet, reinterpret_cast<const uint8_t *>(&RankingFont[0].font[1]));
    EXPECT_EQ(drawn[3].packet, reinterpret_cast<const uint8_t *>(&RankingFont[0].font[0]));
    EXPECT_EQ(RankingFont[0].font_count, 0);
    EXPECT_EQ(RankingFont[0].symbol_count, 0);
    // The next frame of this buffer shows only what it writes again.
    next_frame();
    // The second change returns to the buffer drawn above.
    next_frame();
    flush_ranking_sprites();
    // With both counts at zero, the page packet is all that the flush links.
    ASSERT_EQ(entry_packets(current_display_buffer, OT_RANKING).size(), 1u);
}

TEST_F(RankingFontTest, ModeWordIsReadWithMinusOneAndStoredOtherwise)
{
    // The call returns the word in either case: 7 is stored and read back, then 0 is stored like
    // any other value, since -1 is what asks for a read.
    EXPECT_EQ(ranking_text_mode(7), 7);
    EXPECT_EQ(ranking_text_mode(-1), 7);
    EXPECT_EQ(ranking_text_mode(0), 0);
    EXPECT_EQ(ranking_text_mode(-1), 0);
}
