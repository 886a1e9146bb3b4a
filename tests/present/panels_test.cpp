// Number displays and the play panel: digits, the time format, the grade
// mark, the counters, and the level clamp with its gauge.
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/fonts.h"
#include "game/present/numbers.h"
#include "game/present/panels.h"
#include "game/versus/versus_state.h"
#include "tests/present/ot_walk.h"
#include "tests/present/present_fixture.h"

#include <cstring>
#include <string>

// Starts each test with zeroed players, no streak and fresh digit banks, so a test sets just what
// it is about.
class Panels : public PresentTest {
  protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        reset_play_seams();
        memset(PlayerRecords, 0, sizeof PlayerRecords);
        // The memset leaves both indices at 0, which is right for player 1 alone.
        PlayerRecords[1].index = 1;
        VersusStreak = 0;
        init_number_sprites();
    }
};

struct Sprite {
    int x, y, u, v, w, h;
    uint16_t clut;
};

// Each packed word holds two halves: xy 0x0014000A gives x 10 and y 20. The int16_t casts keep
// positions left of or above the screen negative.
static Sprite sprite_of(const SpriteRecord &s)
{
    return {int16_t(s.xy),      int16_t(s.xy >> 16), int(s.uv_clut & 0xFF),    int((s.uv_clut >> 8) & 0xFF),
            int(s.wh & 0xFFFF), int(s.wh >> 16),     uint16_t(s.uv_clut >> 16)};
}

// Reads the current display's bank in writing order. Call it before flush_number_sprites, which
// sets the counts back to 0.
static std::vector<Sprite> small_digits()
{
    std::vector<Sprite> out;
    for (int i = 0; i < Digits.small_count[current_display_index]; i++)
        out.push_back(sprite_of(Digits.small[current_display_index][i]));
    return out;
}

static std::vector<Sprite> big_digits()
{
    std::vector<Sprite> out;
    for (int i = 0; i < Digits.big_count[current_display_index]; i++)
        out.push_back(sprite_of(Digits.big[current_display_index][i]));
    return out;
}

// The x of each digit sprite, in the order written.
static std::vector<int> xs(const std::vector<Sprite> &sprites)
{
    std::vector<int> out;
    for (const Sprite &s : sprites) out.push_back(s.x);
    return out;
}

TEST(TimeFormat, MinutesSecondsAndHundredthsOfAnHourThatWraps)
{
    struct Time {
        uint32_t frames;
        const char *text;
    };
    // Hundredths are the leftover frames times 100 / 60, rounded down, so 59 gives 98. 216000
    // frames are one hour and wrap to zero. The largest count leaves 23295 after whole hours,
    // which is 388 seconds and 15 frames: 06:28:25.
    for (Time t : {Time{0, "00:00:00"}, Time{59, "00:00:98"}, Time{61, "00:01:01"}, Time{3600, "01:00:00"},
                   Time{216000, "00:00:00"}, Time{215999, "59:59:98"}, Time{0xFFFFFFFFu, "06:28:25"}})
        EXPECT_STREQ(format_frame_time(t.frames), t.text) << t.frames;
}

TEST_F(Panels, SmallDigitsDrawDigitsAndQuestionMarksOnly)
{
    // The 'a' makes no sprite but still moves the pen by 8, so '2' lands at 10 + 2 * 8 = 26. The
    // newline returns x to 10 and lowers y by 9.
    draw_small_digits(10, 20, "1a2\n?", nullptr);
    std::vector<Sprite> d = small_digits();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].x, 10);
    EXPECT_EQ(d[1].x, 26);
    EXPECT_EQ(d[1].u, 16);
    EXPECT_EQ(d[1].v, 123);
    EXPECT_EQ(d[2].x, 10);
    EXPECT_EQ(d[2].y, 29);
    EXPECT_EQ(d[2].u, 80);
    // Width and height in one number: 8 * 100 + 9. Position checks pack x and y the same way with
    // a factor of 1000.
    EXPECT_EQ(d[0].w * 100 + d[0].h, 809);
    EXPECT_EQ(d[0].clut, font_clut(0));
}

TEST_F(Panels, BigDigitsAdvanceTenAndEightAfterAColon)
{
    draw_big_digits(100, 50, "12:3x4\n5", nullptr);
    std::vector<Sprite> d = big_digits();
    // The pen goes 100, 110, 120 for the colon, then only 8 on to '3' at 128. The 'x' takes its 10
    // without a sprite, which puts '4' at 148, and the newline starts '5' at 100 again, 14 lines
    // lower.
    EXPECT_EQ(xs(d), (std::vector<int>{100, 110, 120, 128, 148, 100}));
    EXPECT_EQ(d[2].u, 101);
    EXPECT_EQ(d[2].w, 8);
    EXPECT_EQ(d[3].u, 30);
    EXPECT_EQ(d[3].v, 109);
    EXPECT_EQ(d[3].w, 10);
    EXPECT_EQ(d[3].h, 13);
    EXPECT_EQ(d[5].y, 64);
}

TEST_F(Panels, APlayerIn20GHasItsOwnDigitColour)
{
    PlayerRecord &p = PlayerRecords[0];
    struct Case {
        uint16_t level;
        uint32_t flags;
        uint16_t clut;
    };
    // 499 and 500 stand on either side of the level where the colour changes; the flag alone gives
    // it too, even at level 0.
    for (Case c : {Case{499, 0, font_clut(0)}, Case{500, 0, CLUT_20G}, Case{0, PF_MODE_20G, CLUT_20G}}) {
        init_digit_banks();
        p.level = c.level;
        p.flags = c.flags;
        draw_small_digits(0, 0, "7", &p);
        draw_big_digits(0, 0, "7", &p);
        EXPECT_EQ(small_digits()[0].clut, c.clut) << c.level;
        EXPECT_EQ(big_digits()[0].clut, c.clut) << c.level;
    }
}

TEST_F(Panels, DigitsPastABanksRoomAreDropped)
{
    std::string many(SMALL_DIGIT_ROOM + 10, '8');
    draw_small_digits(0, 0, many.c_str(), nullptr);
    draw_big_digits(0, 0, many.c_str(), nullptr);
    EXPECT_EQ(Digits.small_count[0], SMALL_DIGIT_ROOM);
    EXPECT_EQ(Digits.big_count[0], BIG_DIGIT_ROOM);
    // The surplus must not run on into the other display's banks.
    EXPECT_EQ(Digits.small_count[1] + Digits.big_count[1], 0);
}

TEST_F(Panels, TheFlushLinksBothBanksIntoEntry68)
{
    draw_small_digits(0, 0, "12", nullptr);
    draw_big_digits(0, 0, "3", nullptr);
    flush_number_sprites();
    std::vector<LinkedPacket> order = entry_packets(current_display_buffer, OT_DIGITS);
    // This is the linking order backwards: small digits 0 and 1, their draw mode, the big digit,
    // its draw mode. A mode is linked after its sprites so that the GPU meets it before them.
    const void *want[] = {&Digits.big_mode[0], &Digits.big[0][0], &Digits.small_mode[0], &Digits.small[0][1],
                          &Digits.small[0][0]};
    ASSERT_EQ(order.size(), std::size(want));
    for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(order[i].packet, want[i]) << i;
    EXPECT_EQ(order[0].words()[0], MakeDrawModeWord(0, 1, font_tpage(0)));
    EXPECT_EQ(Digits.small_count[0] + Digits.big_count[0], 0);
}

static size_t linked_count(int entry)
{
    return entry_packets(current_display_buffer, entry).size();
}

static const SpriteRecord *panel_sprite(int player, int i)
{
    return &Panel.sprite[player][current_display_index][i];
}

struct GradeMark {
    uint16_t grade;
    uint32_t flags;
    int u, v;
    uint16_t clut;
};

TEST_F(Panels, TheGradeMarkFollowsTheGrade)
{
    // The marks up to grade 17 fit two rows of nine, each 28 wide: grade 12 is at u (12 - 9) * 28
    // = 84, v 26, with colour row 487 + 3 = 490. The second row takes its colours from x 192, and
    // PF_MODE_20G moves the first row there too. From 18 on, one fixed mark ignores the flag.
    const GradeMark table[] = {
        {0, 0, 0, 0, MakeClutWord(0, 487)},
        {5, 0, 140, 0, MakeClutWord(0, 492)},
        {8, 0, 224, 0, MakeClutWord(0, 495)},
        {9, 0, 0, 26, MakeClutWord(192, 487)},
        {17, 0, 224, 26, MakeClutWord(192, 495)},
        {18, 0, 190, 65, 0x7C0C},
        {40, 0, 190, 65, 0x7C0C},
        {5, PF_MODE_20G, 140, 0, MakeClutWord(192, 492)},
        {12, PF_MODE_20G, 84, 26, MakeClutWord(192, 490)},
        {18, PF_MODE_20G, 190, 65, 0x7C0C},
    };
    for (const GradeMark &g : table) {
        PlayerRecords[0].grade = g.grade;
        PlayerRecords[0].flags = g.flags;
        draw_grade_panel(0);
        Sprite s = sprite_of(*panel_sprite(0, 2));
        EXPECT_EQ(s.u, g.u) << g.grade;
        EXPECT_EQ(s.v, g.v) << g.grade;
        EXPECT_EQ(s.clut, g.clut) << g.grade;
        EXPECT_EQ(s.w * 100 + s.h, 2826);
    }
}

TEST_F(Panels, TheSinglePanelLinksItsShownSpritesTenLinesDown)
{
    draw_grade_panel(0);
    std::vector<LinkedPacket> linked = entry_packets(current_display_buffer, OT_PANEL);
    // The draw mode first, then sprites 9 .. 0 of those shown: 7, 6, 5, 4, 2, 0.
    ASSERT_EQ(linked.size(), 7u);
    EXPECT_EQ(linked[0].code(), 0xE1);
    EXPECT_EQ(linked[6].packet, reinterpret_cast<const uint8_t *>(panel_sprite(0, 0)));
    EXPECT_EQ(linked[1].packet, reinterpret_cast<const uint8_t *>(panel_sprite(0, 7)));
    Sprite s = sprite_of(*panel_sprite(0, 0));
    EXPECT_EQ(s.x, 113);
    EXPECT_EQ(s.y, 24);
    EXPECT_EQ(s.u * 1000 + s.v, 68);
    Sprite grade = sprite_of(*panel_sprite(0, 2));
    EXPECT_EQ(grade.x * 1000 + grade.y, 83032);
    // A reversed field moves the top sprite down to the bottom.
    PlayerRecords[0].flags = PF_MODE_REV;
    // This fills the same display's records again, so only the sprite is read afterwards and the
    // table is not walked again.
    draw_grade_panel(0);
    EXPECT_EQ(sprite_of(*panel_sprite(0, 0)).y, 14 + 195);
}

TEST_F(Panels, PlayerTwoAloneTakesTheSecondHalf)
{
    *PlayWords.game_flags = GF_PLAYING_P2;
    PlayerRecords[1].grade = 3;
    PlayerRecords[1].score = 4321;
    draw_grade_panel(0);
    draw_player_panel(0);
    Sprite grade = sprite_of(*panel_sprite(1, 2));
    EXPECT_EQ(grade.x * 1000 + grade.y, 210032);
    EXPECT_EQ(grade.u, 84);
    EXPECT_EQ(linked_count(OT_PANEL), 7u);
    // Numbers start at their place while player 1 is not playing.
    std::vector<Sprite> d = small_digits();
    ASSERT_GE(d.size(), 5u);
    // Sprite 0 is the zero of player 2's next_grade_score, so the score 4321 begins at index 1.
    EXPECT_EQ(d[1].x * 1000 + d[1].y, 210143);
}

TEST_F(Panels, PlayerOnesNumbersEndAtTheirPlaceInTheSinglePanel)
{
    *PlayWords.game_flags = GF_PLAYING_P1;
    PlayerRecord &p = PlayerRecords[0];
    p.next_grade_score = 400;
    p.score = 12;
    p.play_time = 3661;
    draw_player_panel(0);
    std::vector<Sprite> d = small_digits();
    // Both numbers end at x 110 in steps of 8: 400 starts at 110 - 24 = 86 and 12 at 110 - 16 =
    // 94.
    EXPECT_EQ(xs(d), (std::vector<int>{86, 94, 102, 94, 102}));
    EXPECT_EQ(d[0].y, 77);
    EXPECT_EQ(d[3].y, 143);
    std::vector<Sprite> t = big_digits();
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[0].x * 1000 + t[0].y, 121213);
    EXPECT_EQ(t[1].u, 10);
    // From grade 17 the points read "???"; a reversed field moves the time up.
    init_digit_banks();
    p.grade = 17;
    p.flags = PF_MODE_REV;
    draw_player_panel(0);
    d = small_digits();
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].u, 80);
    EXPECT_EQ(d[0].x, 110 - 24);
    EXPECT_EQ(big_digits()[0].y, 203 - 187);
}

TEST_F(Panels, TwoFieldLayoutsDrawBothPlayersNumbers)
{
    PlayerRecords[0].score = 5;
    PlayerRecords[1].score = 77;
    PlayerRecords[1].next_grade_score = 9;
    draw_player_panel(2);
    std::vector<Sprite> d = small_digits();
    // Player 1 starts at its places, player 2 ends at them.
    EXPECT_EQ(xs(d), (std::vector<int>{108, 108, 205, 197, 205}));
    EXPECT_EQ(big_digits().size(), 16u);
    init_digit_banks();
    // Layout 1 draws a single time and no points or scores.
    draw_player_panel(1);
    EXPECT_TRUE(small_digits().empty());
    EXPECT_EQ(big_digits().size(), 8u);
}

TEST_F(Panels, TheStreakCounterSitsLeftOfItsIcon)
{
    VersusStreak = 1;
    draw_player_panel(1);
    draw_grade_panel(1);
    Sprite icon = sprite_of(Panel.counter_icon[0]);
    EXPECT_EQ(icon.x * 1000 + icon.y, 30217);
    EXPECT_EQ(icon.u, 40);
    // The number ends 3 short of the icon, and its one digit is 8 wide. It is the sole small
    // digit, as layout 1 writes no scores.
    EXPECT_EQ(xs(small_digits()), (std::vector<int>{30 - 3 - 8}));
    EXPECT_EQ(small_digits()[0].y, 214);
    init_digit_banks();
    VersusStreak = 12;
    *PlayWords.game_flags = 0x1000;
    draw_player_panel(0);
    icon = sprite_of(Panel.counter_icon[0]);
    EXPECT_EQ(icon.x * 1000 + icon.y, 280215);
    EXPECT_EQ(icon.u, 80);
    std::vector<Sprite> d = big_digits();
    // Two big digits of 10 each, again ending 3 before the icon.
    EXPECT_EQ(d[0].x, 280 - 3 - 20);
    EXPECT_EQ(d[0].y, 208);
}

TEST_F(Panels, AllClearCountersStandBesideTheirIcons)
{
    PlayerRecords[0].all_clears = 3;
    PlayerRecords[1].all_clears = 12;
    draw_grade_panel(2);
    // Player 1's 3 starts 18 right of x 108, clearing a 16 wide icon. Player 2's 12 ends 1 before
    // its icon at 196, so its digits stand at 179 and 187.
    EXPECT_EQ(xs(small_digits()), (std::vector<int>{108 + 18, 196 - 16 - 1, 196 - 8 - 1}));
    EXPECT_EQ(small_digits()[0].y, 108);
    Sprite icon = sprite_of(Panel.all_clear_icon[1][0]);
    EXPECT_EQ(icon.x * 1000 + icon.y, 196102);
    EXPECT_EQ(icon.w * 100 + icon.h, 1616);
    // The single panel shows player 1's, else player 2's, on the other side.
    init_digit_banks();
    draw_grade_panel(0);
    EXPECT_EQ(xs(small_digits()), (std::vector<int>{93 - 8 - 1}));
    init_digit_banks();
    PlayerRecords[0].all_clears = 0;
    draw_grade_panel(0);
    EXPECT_EQ(xs(small_digits()), (std::vector<int>{210 + 18, 210 + 26}));
    // Not in versus.
    init_digit_banks();
    *PlayWords.game_flags = GF_VERSUS;
    draw_grade_panel(1);
    EXPECT_TRUE(small_digits().empty());
}

struct Clamp {
    uint16_t level, sections, kept;
};

TEST_F(Panels, TheLevelStopsAtTheSectionsLevel)
{
    // The limit is (sections + 1) * 100, but 999 from nine sections on: 301 with 2 sections drops
    // to 300. The 65535 row needs an unsigned comparison; read as -1 it would slip under the
    // limit.
    const Clamp table[] = {{105, 0, 100}, {99, 0, 99},    {250, 2, 250},  {301, 2, 300},
                           {999, 8, 900}, {1005, 9, 999}, {960, 30, 960}, {65535, 9, 999}};
    for (const Clamp &c : table) {
        next_frame();
        PlayerRecords[0].level = c.level;
        PlayerRecords[0].sections = c.sections;
        draw_level_counter(0);
        EXPECT_EQ(PlayerRecords[0].level, c.kept) << c.level << " " << c.sections;
    }
}

TEST_F(Panels, TheLevelCounterShowsTheLevelAndTheNextSection)
{
    PlayerRecords[0].level = 42;
    draw_level_counter(0);
    std::vector<Sprite> d = small_digits();
    // " 42" and "100": a space moves the pen without a glyph.
    EXPECT_EQ(xs(d), (std::vector<int>{93, 101, 85, 93, 101}));
    EXPECT_EQ(d[0].y, 182);
    EXPECT_EQ(d[2].y, 198);
    init_digit_banks();
    PlayerRecords[1].level = 7;
    draw_level_counter(1);
    // " 42" and "100", then "  7" and "100".
    EXPECT_EQ(small_digits().size(), 5u + 4u);
}

// The fill's length and its top colour.
static std::pair<int, uint32_t> gauge_of(int player)
{
    const GouraudQuadRecord &fill = Panel.gauge_fill[player][current_display_index];
    // The top byte of the first colour word is the GPU command, so it is masked off before colours
    // are compared.
    return {int16_t(fill.xy1) - int16_t(fill.xy0), fill.c0 & 0xFFFFFF};
}

TEST_F(Panels, TheGaugeShowsWholeRowsOfGravityAndBlinksWhenFull)
{
    const uint32_t green = rgb_word(96, 192, 96), yellow = rgb_word(192, 192, 0);
    struct Bar {
        uint16_t level;
        uint32_t flags;
        int length;
    };
    // The length follows gravity and not the level number, so 400 fills 5 while 499 fills only 3.
    // The 20G flag fills all 20 even at level 10.
    for (Bar b : {Bar{0, 0, 0}, Bar{251, 0, 1}, Bar{400, 0, 5}, Bar{499, 0, 3}, Bar{10, PF_MODE_20G, 20}}) {
        next_frame();
        PlayerRecords[0].level = b.level;
        PlayerRecords[0].sections = 9;
        PlayerRecords[0].flags = b.flags;
        draw_level_counter(0);
        EXPECT_EQ(gauge_of(0).first, b.length) << b.level;
    }
    const GouraudQuadRecord &back = Panel.gauge_back[0][current_display_index];
    EXPECT_EQ(int16_t(back.xy0) * 1000 + int16_t(back.xy0 >> 16), 86193);
    EXPECT_EQ(int16_t(back.xy3) * 1000 + int16_t(back.xy3 >> 16), 108195);
    EXPECT_EQ(back.c0 & 0xFFFFFF, rgb_word(200, 200, 200));
    EXPECT_EQ(entry_packets(current_display_buffer, OT_GAUGE_BACK).size(), 1u);
    // The digits are still waiting in their bank because nothing has flushed them, so the one
    // packet here is the gauge's fill.
    EXPECT_EQ(entry_packets(current_display_buffer, OT_DIGITS).size(), 1u);
    PlayerRecords[0].flags = 0;
    PlayerRecords[0].level = 500;
    // The 20G case above may already have moved the blink on; starting from 0 makes the colour
    // sequence below predictable.
    Panel.gauge_blink = 0;
    std::vector<uint32_t> tops;
    for (int i = 0; i < 6; i++) {
        next_frame();
        draw_level_counter(0);
        tops.push_back(gauge_of(0).second);
    }
    EXPECT_EQ(tops, (std::vector<uint32_t>{green, green, yellow, yellow, green, green}));
    next_frame();
    PlayerRecords[0].level = 400;
    draw_level_counter(0);
    // The blink, two frames of each colour, would be on yellow in this seventh frame, so green
    // shows that a gauge that is not full ignores it.
    EXPECT_EQ(gauge_of(0).second, green);
}

TEST_F(Panels, TheGaugeShowsTheUncutLevelInTheFrameItIsCut)
{
    PlayerRecords[0].level = 330;
    PlayerRecords[0].sections = 2;
    // The gauge is taken from 330 before the level is cut to 300. The next draw starts from the
    // stored 300, so the length falls from 3 to 2.
    draw_level_counter(0);
    EXPECT_EQ(PlayerRecords[0].level, 300);
    EXPECT_EQ(gauge_of(0).first, 3);
    next_frame();
    draw_level_counter(0);
    EXPECT_EQ(gauge_of(0).first, 2);
}
