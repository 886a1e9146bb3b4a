// The ranking page: the opening animation's timeline on both display buffers, the
// finished page's bars, the rows' texts and their name rules, the all-clear marks.
#include "game/cabinet/sound_requests.h"
#include "game/present/fonts.h"
#include "game/present/numbers.h"
#include "game/records/rankings.h"
#include "tests/records/records_fixture.h"

#include <cstring>
#include <set>
#include <string>

// The tests drive the ranking page through its drawing calls and read back the packets and sprites
// it wrote. Display buffers alternate: frame() makes one call, takes the glow packets, flushes the
// sprites and then moves on, so call numbers decide which buffer is being looked at. bar_of()
// decodes coloured quads, while on_line() and cells_text() turn font sprites back into text. Sound
// goes to a recorder that appends to this list, which SetUp empties, so a test can tell on which
// call a note was struck.
static std::vector<int> g_notes;
// Packs program, tone and note into one number in the same layout as note_of_effect(), so a
// recorded note compares directly with a row of the effect table. The other arguments are dropped.
static int record_note(int, int, int program, int tone, int note, int, int, int)
{
    g_notes.push_back(program << 16 | tone << 8 | note);
    return 0;
}

static int note_of_effect(int effect)
{
    const SoundEffectRow &row = SoundEffects.rows[effect];
    return row.program << 16 | row.tone << 8 | row.note;
}

struct Bar {
    int x0, y0, x1, y1;
    uint32_t upper, lower;
    bool semi;
};

// Skips the 16 bytes ahead of the drawing words. Word 0 holds the first corner's colour under the
// command byte, word 1 its position, word 4 the third corner's colour and word 7 the fourth
// corner's position. The int16_t casts keep the sign, which matters for bars that start off screen
// at x = -267. Byte 19 is the command byte, whose bit 1 selects semi-transparency.
static Bar bar_of(const uint8_t *packet)
{
    const uint32_t *w = reinterpret_cast<const uint32_t *>(packet + 16);
    return {int16_t(w[1]), int16_t(w[1] >> 16), int16_t(w[7]), int16_t(w[7] >> 16),
            w[0] & 0xFFFFFF, w[4] & 0xFFFFFF, (packet[19] & 2) != 0};
}

static Bar bar_of(const GouraudQuadRecord &q)
{
    return bar_of(reinterpret_cast<const uint8_t *>(&q));
}

// SoundLib is a global, so it is saved before the recorder replaces its contents and put back
// afterwards. Without that, later tests would call into the recorder.
class RankingPageTest : public RecordsTest {
  protected:
    SoundLibrary saved_lib{};
    void SetUp() override
    {
        RecordsTest::SetUp();
        reset_rankings(-1);
        // The animation's progress outlives a test: once finished it stays finished until it is
        // reset, so each test has to rewind it here.
        reset_ranking_animation();
        saved_lib = SoundLib;
        SoundLib = {};
        SoundLib.play_note = record_note;
        SoundBankSlots[0].effects = &SoundEffects;
        g_notes.clear();
    }
    void TearDown() override
    {
        SoundLib = saved_lib;
        SoundBankSlots[0].effects = nullptr;
    }
    // One frame of the page on the buffer being built, then the next buffer.
    int frame(std::vector<LinkedPacket> *glow = nullptr)
    {
        int running = ranking_screen();
        // The glow entry has to be read before next_frame(), because current_display_buffer names
        // the other buffer after it.
        if (glow) *glow = entry_packets(current_display_buffer, OT_RANKING_GLOW);
        flush_ranking_sprites();
        flush_number_sprites();
        next_frame();
        return running;
    }
};

// Counts calls until the page reports 0. Call 1 links no glow, calls 2 to 333 link one blend
// packet and six bars, and call 334 ends the run. The loop breaks before its checks on that last
// call.
TEST_F(RankingPageTest, OpeningRunsItsPhasesAndEndsOnTheThreeHundredThirtyFourthCall)
{
    std::vector<LinkedPacket> glow;
    ASSERT_EQ(frame(&glow), 1);
    EXPECT_TRUE(glow.empty()) << "the first call only colours the glow bars";
    // The fixture starts on buffer 0, so block[1] is the buffer the first call was not building.
    EXPECT_EQ(bar_of(RankingPage.block[1].glow[0]).upper, grey_word(30)) << "in both buffers";
    int call = 1;
    for (;;) {
        int running = frame(&glow);
        call++;
        if (!running) break;
        // Stops a timeline that never ends from hanging the test.
        ASSERT_LT(call, 1000);
        ASSERT_EQ(glow.size(), 7u) << call;
        // Call 1 builds buffer 0 and call 2 buffer 1, so call n builds buffer (n + 1) & 1, and n &
        // 1 is the other one.
        const RankingBlend &blend = RankingPage.glow_blend[(call + 1) & 1];
        // The bars darken what lies behind them up to call 204 and brighten it from call 205 on.
        EXPECT_EQ(glow[0].packet, reinterpret_cast<const uint8_t *>(call < 205 ? &blend.subtract : &blend.add))
            << call;
        // Bars are linked in reverse row order behind the blend packet: glow[6] is table A's first
        // row and glow[1] table B's last. A comes in from the right and B from the left; 327 to 30
        // and -267 to 30 are both 297 pixels over the 99 calls from 2 to 101, three a call on
        // average.
        Bar a = bar_of(glow[6].packet), b = bar_of(glow[1].packet);
        if (call == 2) {
            EXPECT_EQ(a.x0, 327);
            EXPECT_EQ(a.y0, 63);
            EXPECT_EQ(a.x1, 327 + 266);
            EXPECT_EQ(a.y1, 75);
            EXPECT_EQ(b.x0, -267);
            EXPECT_EQ(b.y0, 162);
        }
        if (call == 100) {
            EXPECT_TRUE(g_notes.empty());
        }
        if (call == 101) {
            EXPECT_EQ(a.x0, 30);
            EXPECT_EQ(b.x0, 30);
            // The sound belongs to the call on which the slide arrives. The count is checked again
            // after the loop, so a repeat later in the animation would fail.
            ASSERT_EQ(g_notes.size(), 1u);
            EXPECT_EQ(g_notes[0], note_of_effect(3));
            // The other buffer holds the slide's end too.
            EXPECT_EQ(bar_of(RankingPage.block[call & 1].glow[2]).x0, 30);
        }
        if (call == 141) {
            // glow[2] is table B's second row, whose own place is y = 179; 162 is the first row's
            // line.
            EXPECT_EQ(bar_of(glow[2].packet).y0, 162) << "the pause keeps the bars stacked";
        }
        // The spread is counted from call 141, so 158 - 141 = 17, one row's height. The third rows
        // have two heights to travel: A's is at 63 + 17 = 80 and B's at 162 + 17 = 179.
        if (call == 158) {
            // Spread k = 17: A row 2 has arrived, A row 3 is on its way.
            EXPECT_EQ(bar_of(glow[5].packet).x0, 35);
            EXPECT_EQ(bar_of(glow[5].packet).y0, 80);
            EXPECT_EQ(bar_of(glow[4].packet).x0, 40);
            EXPECT_EQ(bar_of(glow[4].packet).y0, 80);
            EXPECT_EQ(bar_of(glow[2].packet).x0, 25);
            EXPECT_EQ(bar_of(glow[1].packet).y0, 179);
        }
        // At 175 - 141 = 34 the third rows have covered both row heights, so the bars must lie on
        // their final places. Both buffers are checked because a bar updated in just one would
        // flicker between two positions.
        if (call == 175)
            for (int r = 0; r < RANKING_PAGE_ROWS; r++)
                for (int buffer = 0; buffer < 2; buffer++) {
                    Bar at = bar_of(RankingPage.block[buffer].glow[r]);
                    EXPECT_EQ(at.x0, RankingRowPlaces[r].x) << r;
                    EXPECT_EQ(at.y0, RankingRowPlaces[r].y) << r;
                }
        // The upper edge loses 4 a call and reaches 0 at m = 63, since 251 - 252 is clamped. The
        // lower edge loses 2 a call and reaches 0 at m = 127, which is call 333, the last one that
        // still runs.
        if (call >= 206) {
            int m = call - 206;
            EXPECT_EQ(a.upper, grey_word(std::max(251 - 4 * m, 0))) << call;
            EXPECT_EQ(a.lower, grey_word(std::max(253 - 2 * m, 0))) << call;
            EXPECT_TRUE(a.semi);
        }
    }
    EXPECT_EQ(call, 334);
    EXPECT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(frame(&glow), 0) << "without a reset it stays finished";
    EXPECT_TRUE(glow.empty());
    // frame() has already moved to the next buffer, so the page just drawn is in the other one.
    EXPECT_FALSE(entry_packets(display_buffer(current_display_index ^ 1), OT_RANKING_BARS).empty())
        << "and draws the finished page";
}

// Call 206 is also the first on which the bars' colours start to fall. The count is read before
// next_frame(), as it belongs to the buffer being built.
TEST_F(RankingPageTest, TextsAppearWithTheGlowFade)
{
    for (int call = 1; call <= 205; call++) {
        ranking_screen();
        ASSERT_EQ(RankingFont[current_display_index].font_count, 0) << call;
        flush_ranking_sprites();
        next_frame();
    }
    ranking_screen();
    EXPECT_GT(RankingFont[current_display_index].font_count, 0);
}

// The eleven packets are one texture page, six headings, two lines and two titles. The page must
// come first, because rectangle sprites carry no texture page and use the one set last.
TEST_F(RankingPageTest, FrameLinksTitlesLinesAndHeadingsAfterTheirPage)
{
    link_ranking_frame();
    std::vector<LinkedPacket> drawn = entry_packets(current_display_buffer, OT_RANKING);
    ASSERT_EQ(drawn.size(), 11u);
    EXPECT_EQ(drawn[0].packet, reinterpret_cast<const uint8_t *>(&RankingPage.block[0].title_page));
    EXPECT_EQ(drawn[0].words()[0], 0xE1000200u | font_tpage(1));
    // Each entry is x, y and width. Table B's three headings at y = 152 come before table A's at y
    // = 52, and the lines and titles below follow the same B, A order.
    const int headings[6][3] = {{235, 152, 22}, {135, 152, 28}, {78, 152, 26}, {235, 52, 22}, {135, 52, 28}, {78, 52, 26}};
    for (int h = 0; h < 6; h++) {
        SpriteView s = sprite_of(drawn[1 + h].packet);
        EXPECT_EQ(s.x, headings[h][0]);
        EXPECT_EQ(s.y, headings[h][1]);
        EXPECT_EQ(s.w, headings[h][2]);
        EXPECT_EQ(s.h, 6);
        EXPECT_EQ(s.code, 0x65) << "raw texture";
    }
    EXPECT_EQ(bar_of(drawn[7].packet).y0, 145);
    EXPECT_EQ(bar_of(drawn[8].packet).y0, 45);
    EXPECT_EQ(bar_of(drawn[8].packet).upper, grey_word(128));
    EXPECT_EQ(bar_of(drawn[8].packet).lower, grey_word(255));
    SpriteView b = sprite_of(drawn[9].packet), a = sprite_of(drawn[10].packet);
    EXPECT_EQ(b.x, 150);
    EXPECT_EQ(b.v, 60);
    EXPECT_EQ(b.w, 152);
    EXPECT_EQ(a.x, 20);
    EXPECT_EQ(a.v, 76);
    EXPECT_EQ(a.w, 208);
    EXPECT_EQ(a.clut, ranking_palette[0]);
}

// Grey bars are drawn under the subtracting blend and green ones under the adding blend, so the
// order of the list decides how each bar looks. Both blend packets are linked even when no row is
// green, which keeps the total at 2 + 6 = 8.
TEST_F(RankingPageTest, RowsOfTheLastLevelLieOnGreenBarsTheOthersOnGrey)
{
    for (int green_row : {-1, 0, 4}) {
        SCOPED_TRACE(green_row);
        reset_rankings(-1);
        if (green_row == 0) ranking_table_a[0].level = 999;
        // Page rows 3 to 5 are table B's, so its index 1 is page row 4. Levels 999 and 1000 both
        // have to give green, while the defaults, at most 300, stay grey.
        if (green_row == 4) ranking_table_b[1].level = 1000;
        draw_ranking_page();
        std::vector<LinkedPacket> drawn = entry_packets(current_display_buffer, OT_RANKING_BARS);
        const RankingBlend &blend = RankingPage.bar_blend[current_display_index];
        ASSERT_EQ(drawn.size(), 8u);
        EXPECT_EQ(drawn[0].packet, reinterpret_cast<const uint8_t *>(&blend.subtract));
        int greys = green_row < 0 ? 6 : 5;
        for (int i = 1; i <= greys; i++) {
            Bar bar = bar_of(drawn[i].packet);
            EXPECT_EQ(bar.upper, grey_word(8));
            EXPECT_EQ(bar.lower, grey_word(128));
            EXPECT_TRUE(bar.semi);
        }
        // The adding blend follows the last grey: drawn[7] with six greys, drawn[6] with five,
        // which leaves drawn[7] for the green bar.
        EXPECT_EQ(drawn[greys + 1].packet, reinterpret_cast<const uint8_t *>(&blend.add));
        if (green_row >= 0) {
            Bar bar = bar_of(drawn[7].packet);
            EXPECT_EQ(bar.upper, rgb_word(0, 16, 0));
            EXPECT_EQ(bar.lower, rgb_word(0, 128, 0));
            EXPECT_EQ(bar.x0, RankingRowPlaces[green_row].x);
            EXPECT_EQ(bar.y0, RankingRowPlaces[green_row].y);
        }
        flush_ranking_sprites();
        flush_number_sprites();
        // Moving on gives the next pass the other buffer, so both get checked.
        next_frame();
    }
}

// The sprites written on one line of the page, left to right as written.
static std::vector<SpriteView> on_line(const std::vector<SpriteView> &all, int y)
{
    std::vector<SpriteView> out;
    for (const SpriteView &s : all)
        if (s.y == y) out.push_back(s);
    return out;
}

// Reads text backwards from the sprites: each cell's u and v are compared with the cell of every
// character in the list. The x range includes from_x and leaves out to_x, so neighbouring columns
// do not mix. A cell matching no listed character adds nothing.
static std::string cells_text(const std::vector<SpriteView> &line, int from_x, int to_x)
{
    std::string out;
    for (const SpriteView &s : line) {
        if (s.x < from_x || s.x >= to_x) continue;
        for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:?")) {
            int u, v;
            font_cell_of_char(c, &u, &v);
            if (u == s.u && v == s.v) out += c;
        }
    }
    return out;
}

TEST_F(RankingPageTest, DefaultRowsShowPlaceNameGradeAndTime)
{
    draw_ranking_rows();
    std::vector<SpriteView> text = written_text(), symbols = written_symbols();
    // The default times count 3600 to a minute: 32400 / 3600 = 9 gives "09:00:00", and 14400 gives
    // "04:00:00".
    const char *times[6] = {"09:00:00", "08:00:00", "07:00:00", "06:00:00", "05:00:00", "04:00:00"};
    for (int r = 0; r < RANKING_PAGE_ROWS; r++) {
        SCOPED_TRACE(r);
        int x = RankingRowPlaces[r].x, y = RankingRowPlaces[r].y + 1;
        std::vector<SpriteView> line = on_line(text, y);
        EXPECT_EQ(cells_text(line, x, x + 12), std::to_string(r % 3 + 1));
        EXPECT_EQ(cells_text(line, x + 40, x + 76), std::string(ranking_page_row(r).name));
        EXPECT_EQ(cells_text(line, x + 177, x + 300), times[r]);
        for (const SpriteView &s : line) EXPECT_EQ(s.clut, ranking_palette[0]);
        // Table B's grades are digits counting down from 9, so 6, 5 and 4 show as 3, 4 and 5.
        // Table A's grades from 9 up are single symbols 16 texels apart: grade 11 lies at u = 32.
        if (r >= 3) {
            EXPECT_EQ(cells_text(line, x + 110, x + 122), std::to_string(9 - ranking_page_row(r).grade));
        } else {
            std::vector<SpriteView> mark = on_line(symbols, y);
            ASSERT_EQ(mark.size(), 1u);
            EXPECT_EQ(mark[0].x, x + 110);
            EXPECT_EQ(mark[0].u, 16 * (ranking_page_row(r).grade - 9)) << "S3, S2, S1";
            EXPECT_EQ(mark[0].clut, ranking_palette[8]);
        }
    }
    EXPECT_EQ(symbols.size(), 3u);
    // The time's sprites of table A's first row: 207, 219, 231 (":"), 239, 251, 263, 271, 283.
    std::vector<SpriteView> first = on_line(text, 64);
    // One place digit, three letters and eight time characters make 12, so the time starts at
    // index 4. A digit advances 12 pixels and a colon 8, as in 231 to 239.
    ASSERT_EQ(first.size(), 12u);
    const int xs[8] = {207, 219, 231, 239, 251, 263, 271, 283};
    for (int i = 0; i < 8; i++) EXPECT_EQ(first[4 + i].x, xs[i]);
}

TEST_F(RankingPageTest, GradesAndNamesFollowTheirRules)
{
    // The three rows cover the grade rule's ends: 18 gives the symbol at 16 * (18 - 9) = 144, 0
    // gives the digit 9, and 40 lies beyond the known grades and gives a question mark.
    ranking_table_a[0].grade = 18;
    ranking_table_a[1].grade = 0;
    ranking_table_a[2].grade = 40;
    memcpy(ranking_table_b[0].name, "ZEN", 4); // highlighted
    memcpy(ranking_table_b[1].name, "ZE\0", 4); // two letters of a highlighted name
    memcpy(ranking_table_b[2].name, "B.S", 4);  // replaced
    memcpy(ranking_table_a[1].name, "ABCDEFG", 7); // no NUL in the field
    std::set<int> blinks;
    // Bit 2 of the frame counter flips every four frames, so eight calls in a row meet both
    // colours wherever the counter started.
    for (int call = 1; call <= 8; call++) {
        SCOPED_TRACE(call);
        draw_ranking_rows();
        // The blink counter runs on from earlier showings: four frames of each colour.
        int blink = RankingPage.text_frames & 4 ? 8 : 15;
        blinks.insert(blink);
        std::vector<SpriteView> text = written_text(), symbols = written_symbols();
        std::vector<SpriteView> vt = on_line(symbols, 64);
        ASSERT_EQ(vt.size(), 1u);
        EXPECT_EQ(vt[0].u, 144) << "VT";
        EXPECT_EQ(vt[0].clut, ranking_palette[blink]);
        EXPECT_EQ(cells_text(on_line(text, 81), 145, 157), "9");
        EXPECT_EQ(cells_text(on_line(text, 98), 150, 162), "?");
        EXPECT_EQ(cells_text(on_line(text, 81), 75, 120), "ABC");
        std::vector<SpriteView> zen = on_line(text, 163);
        EXPECT_EQ(cells_text(zen, 70, 106), "ZEN");
        for (const SpriteView &s : zen) {
            if (s.x >= 70 && s.x < 106) {
                EXPECT_EQ(s.clut, ranking_palette[blink]);
            }
        }
        for (const SpriteView &s : on_line(text, 180)) EXPECT_EQ(s.clut, ranking_palette[0]);
        EXPECT_EQ(cells_text(on_line(text, 197), 60, 96), "ANO");
        init_ranking_font();
    }
    EXPECT_EQ(blinks.size(), 2u);
    EXPECT_STREQ(ranking_table_b[2].name, "B.S") << "the table keeps its name";
}

TEST_F(RankingPageTest, NameCheckHighlightsReplacesOrLeavesANameAlone)
{
    // Each entry is the name given, the expected result (1 for a highlighted name) and the name
    // afterwards. The check rewrites its argument in place, hence the fresh zeroed copy per case.
    const char *table[][3] = {{"ZEN", "1", "ZEN"}, {"K07", "1", "K07"}, {"ZE", "0", "ZE"},   {"BUM", "0", "ANO"},
                              {"S X", "0", "ANO"}, {"B.S", "0", "ANO"}, {"QEN", "0", "QEN"}, {"", "0", ""}};
    for (const auto &c : table) {
        char name[8] = {};
        strcpy(name, c[0]);
        EXPECT_EQ(check_ranking_name(name), c[1][0] - '0') << c[0];
        EXPECT_STREQ(name, c[2]);
    }
}

TEST_F(RankingPageTest, AllClearCountsGetAnIconAndDigits)
{
    draw_all_clear_marks();
    EXPECT_TRUE(entry_packets(current_display_buffer, OT_RANKING).empty()) << "no count, no icon, no page";
    EXPECT_EQ(Digits.small_count[0], 0);
    // Row 1 of table B is page row 4, placed at (25, 179), which the expected positions below
    // build on. A count of 12 needs two digits, the second 8 pixels further right.
    ranking_table_b[1].all_clears = 12;
    draw_all_clear_marks();
    std::vector<LinkedPacket> drawn = entry_packets(current_display_buffer, OT_RANKING);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].packet, reinterpret_cast<const uint8_t *>(&RankingPage.icon_page[0]));
    // The mask drops the command byte. The icon lies on font page 0 while the titles use page 1,
    // so it needs a page packet of its own ahead of it.
    EXPECT_EQ(drawn[0].words()[0] & 0xFFFFu, 0x200u | font_tpage(0));
    SpriteView icon = sprite_of(drawn[1].packet);
    EXPECT_EQ(icon.x, 25 + 135);
    EXPECT_EQ(icon.y, 180);
    EXPECT_EQ(icon.u, 16);
    EXPECT_EQ(icon.v, 207);
    EXPECT_EQ(icon.w, 12);
    EXPECT_EQ(icon.clut, font_clut_row(0, 0));
    ASSERT_EQ(Digits.small_count[0], 2);
    // x sits in the low half of the word and y in the high half.
    EXPECT_EQ(int16_t(Digits.small[0][0].xy), 25 + 148);
    EXPECT_EQ(int16_t(Digits.small[0][0].xy >> 16), 179 + 4);
    EXPECT_EQ(int16_t(Digits.small[0][1].xy), 25 + 156);
}
