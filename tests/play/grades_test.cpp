/*
 * Exercises the level, section and grade rules by writing PlayerRecord fields directly and calling
 * the rule functions, with no frame loop. Results are read back from the record, from return
 * values and from the log the fakes fill. The records are globals, so loops that need a fresh game
 * call SetUp again, while others rewrite just the fields their function depends on.
 */
#include <gtest/gtest.h>

#include "game/play/grades.h"
#include "game/play/play_clear.h"
#include "tests/play/harness.h"

namespace {

class GradesTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // harness_reset zeroes the records, so it has to run before start_player_game; the flag is
        // added last, on top of whatever that call leaves.
        harness_reset(h);
        start_player_game(&p);
        p.flags |= PF_IN_GAME;
    }
    Harness h;
    PlayerRecord &p = PlayerRecords[0];
    PlayerRecord &q = PlayerRecords[1];
};

TEST_F(GradesTest, LevelStopsOneShortOfTheSectionUntilAClear)
{
    p.level = 98;
    advance_level_after_are(&p);
    EXPECT_EQ(update_section(), 0);
    EXPECT_EQ(p.level, 99);
    // With no row cleared, each piece lifts the level from 99 to 100 and update_section puts it
    // back.
    for (int piece = 0; piece < 3; piece++) {
        advance_level_after_are(&p);
        EXPECT_EQ(p.level, 100);
        EXPECT_EQ(update_section(), 0);
        EXPECT_EQ(p.level, 99);
    }
    EXPECT_TRUE(h.log.sounds.empty());
    p.level = 100; // a single at 99
    p.cleared_rows = 1u << 1;
    // The result is a section number, not a yes or no: the next test gets 9 from a call that
    // passes nothing new.
    EXPECT_EQ(update_section(), 1);
    EXPECT_EQ(p.sections, 1);
    EXPECT_EQ(p.level, 100);
    EXPECT_EQ(sounds_since(h, 0), std::vector<int>{27});
}

TEST_F(GradesTest, TheLastSectionStopsAt998AndASingleEndsTheGame)
{
    p.sections = 9;
    p.level = 998;
    advance_level_after_are(&p);
    update_section();
    EXPECT_EQ(p.level, 998);
    check_top_grade(&p);
    EXPECT_FALSE(p.flags & PF_FINISHED);
    // At 999 sections stays 9, even though next_section_index gives 10 for these values; ending
    // the game is the work of check_top_grade.
    p.level = 999;
    p.cleared_rows = 1u << 1;
    EXPECT_EQ(update_section(), 9);
    check_top_grade(&p);
    EXPECT_EQ(p.sections, 9);
    EXPECT_EQ(p.level, 999);
    EXPECT_TRUE(p.flags & PF_FINISHED);
    EXPECT_EQ(h.log.endings_started, 1);
    EXPECT_TRUE(h.log.sounds.empty());
}

TEST_F(GradesTest, VersusPassesEverySectionWithoutAStop)
{
    *PlayWords.game_flags = GF_VERSUS;
    p.level = 100;
    EXPECT_EQ(update_section(), 1);
    EXPECT_EQ(p.level, 100);
    EXPECT_TRUE(h.log.sounds.empty());
}

TEST_F(GradesTest, HeldPlayerOneLetsPlayerTwoPassInTheSameCall)
{
    start_player_game(&q);
    q.flags |= PF_IN_GAME;
    p.level = 100;
    q.level = 100;
    q.cleared_rows = 1u << 1;
    EXPECT_EQ(update_section(), 1);
    EXPECT_EQ(p.level, 99);
    EXPECT_EQ(q.sections, 1);
}

TEST_F(GradesTest, BehindPlayerPassesWithoutChangingTheBackground)
{
    start_player_game(&q);
    q.flags |= PF_IN_GAME;
    p.level = 100;
    p.cleared_rows = 1u << 1;
    // Player 2 is 50 levels ahead but its pass of 100 is still pending. Player 1's pass ends the
    // first call, so counting player 2's takes a second one.
    q.level = 150;
    q.sections = 0;
    q.cleared_rows = 1u << 1;
    EXPECT_EQ(update_section(), 0); // player 1 passed behind player 2
    EXPECT_EQ(p.sections, 1);
    EXPECT_EQ(q.sections, 0); // handled at the next call
    EXPECT_EQ(update_section(), 1);
    EXPECT_EQ(q.sections, 1);
}

TEST_F(GradesTest, FirstCheckpointNeedsThePlayTime)
{
    struct Case {
        uint32_t play_time;
        uint16_t grade;
        uint8_t checkpoints;
    };
    // The time limit is inclusive, 15300 passing and 15301 failing, and grade 7 misses the
    // checkpoint even in time.
    const Case cases[] = {{15300, 8, 1}, {15301, 8, 0}, {15300, 7, 0}};
    for (const Case &c : cases) {
        p.sections = 2;
        p.checkpoints = 0;
        p.level = 300;
        p.cleared_rows = 1u << 1;
        p.play_time = c.play_time;
        p.grade = c.grade;
        // This loop does not call SetUp, so the remembered level is put back to its reset value
        // before the next case reaches 300 again.
        LastSectionLevel[0] = -1;
        update_section();
        EXPECT_EQ(p.sections, 3);
        EXPECT_EQ(p.checkpoints, c.checkpoints) << c.play_time << " grade " << c.grade;
    }
}

TEST_F(GradesTest, TopGradeAtLevel999)
{
    struct Case {
        uint32_t play_time;
        uint8_t checkpoints;
        uint16_t grade;
    };
    // This limit is exclusive, unlike the first checkpoint's: 48599 gives the top grade and 48600
    // does not. The game finishes at 999 in all three cases.
    const Case cases[] = {{48599, 3, GRADE_TOP}, {48600, 3, 17}, {48599, 1, 17}};
    for (const Case &c : cases) {
        SetUp();
        p.level = 999;
        p.grade = 17;
        p.score = 126000;
        p.play_time = c.play_time;
        p.checkpoints = c.checkpoints;
        check_top_grade(&p);
        EXPECT_EQ(p.grade, c.grade) << c.play_time;
        EXPECT_TRUE(p.flags & PF_FINISHED);
        bool top = c.grade == GRADE_TOP;
        EXPECT_EQ(sounds_since(h, 0), top ? std::vector<int>{30} : std::vector<int>{});
        EXPECT_EQ(p.grade_time, top ? c.play_time : 0u);
        h.log.sounds.clear();
    }
}

TEST_F(GradesTest, GradesRiseWithTheScore)
{
    struct Case {
        uint32_t score;
        uint16_t grade;
        int rose;
    };
    // One call can climb several grades: 1399 goes from 0 straight to 2, yet logs one sound and
    // one object.
    const Case cases[] = {{399, 0, 0}, {400, 1, 1}, {1399, 2, 1}, {22000, 10, 1}, {119999, 16, 1}};
    for (const Case &c : cases) {
        SetUp();
        p.score = c.score;
        p.play_time = 77;
        EXPECT_EQ(update_grade(&p), c.rose) << c.score;
        EXPECT_EQ(p.grade, c.grade) << c.score;
        if (c.rose) {
            EXPECT_EQ(p.grade_time, 77u);
            EXPECT_EQ(p.next_grade_score, grade_threshold(c.grade));
            EXPECT_EQ(sounds_since(h, 0), std::vector<int>{29});
            ASSERT_EQ(h.log.objects.size(), 1u);
            EXPECT_EQ(h.log.objects[0].kind, 10);
            EXPECT_EQ(h.log.objects[0].param, c.grade);
        }
        h.log.sounds.clear();
        h.log.objects.clear();
    }
}

// Unlike the grades above, 17 arrives with a return value of 0, no grade_time, no sound and no
// object.
TEST_F(GradesTest, AJumpPast126000GivesGrade17Quietly)
{
    p.grade = 16;
    p.score = 130000;
    p.play_time = 500;
    EXPECT_EQ(update_grade(&p), 0);
    EXPECT_EQ(p.grade, 17);
    EXPECT_EQ(p.grade_time, 0u);
    EXPECT_TRUE(h.log.sounds.empty());
    EXPECT_TRUE(h.log.objects.empty());
}

TEST_F(GradesTest, SecretGradeStaircase)
{
    // Rows 1..5 have their holes in columns 1..5, each covered from above; row 6 is full.
    set_board(p, 6, {"##########", "####.#####", "###.######", "##.#######", "#.########", ".#########"});
    EXPECT_EQ(count_secret_grade(&p), 5);
    spawn_secret_grade_mark(&p);
    ASSERT_EQ(h.log.objects.size(), 1u);
    EXPECT_EQ(h.log.objects[0].kind, 7);
    EXPECT_EQ(h.log.objects[0].param, 4);
    EXPECT_EQ(h.log.objects[0].value[3], 512);
    EXPECT_EQ(h.log.objects[0].screen_x, 147);
    draw_secret_grade_text(&p);
    EXPECT_EQ(h.log.texts, std::vector<std::string>{"SECRET GRADE"});
}

TEST_F(GradesTest, SecretGradeCounts)
{
    struct Case {
        std::vector<std::string> rows; // from row 4 down
        int count;
    };
    // Row n counts when its hole is in column n and the cell above that hole is filled. In the
    // second case rows 1 and 2 count, but row 3 does not because column 3 of row 4 is empty.
    const Case cases[] = {
        {{"..........", "..........", "..........", ".........."}, 0},
        {{"..........", "##.#######", "#.########", ".#########"}, 2}, // row 3's hole is open above
        {{"..........", "..........", "##########", ".#########"}, 1},
        {{"..........", "..........", "..........", "#.########"}, 0}, // wrong column
    };
    for (const Case &c : cases) {
        SetUp();
        set_board(p, 4, c.rows);
        EXPECT_EQ(count_secret_grade(&p), c.count);
    }
    spawn_secret_grade_mark(&p);
    EXPECT_TRUE(h.log.objects.empty());
}

// The result is one more than the sections passed, or 0 when the next limit is not reached. With
// none passed, level 250 gives 1, not 2; with 3 passed the limit is 400, so it gives 0.
TEST_F(GradesTest, TheNextSectionIsTheFirstReachedFromTheSectionsPassed)
{
    struct Case {
        uint16_t sections, level;
        int index;
    } cases[] = {
        {0, 0, 0},   {0, 99, 0},  {0, 100, 1},  {0, 250, 1},   {3, 250, 0},  {3, 400, 4},
        {8, 900, 9}, {9, 998, 0}, {9, 999, 10}, {9, 1002, 10}, {10, 999, 0}, {255, 999, 0},
    };
    for (const Case &c : cases) {
        p.sections = c.sections;
        p.level = c.level;
        EXPECT_EQ(next_section_index(&p), c.index) << c.sections << " sections, level " << c.level;
    }
}

TEST_F(GradesTest, SectionLevelsPastTheLastAreTheLast)
{
    struct Case {
        // The largest index is there because adding 1 to it wraps to 0, so it has to be capped
        // before any such sum.
        unsigned index;
        int16_t level;
    } cases[] = {{0, 100}, {4, 500}, {8, 900}, {9, 999}, {10, 999}, {0xFFFFFFFFu, 999}};
    for (const Case &c : cases) EXPECT_EQ(section_level(c.index), c.level) << c.index;
}

} // namespace
