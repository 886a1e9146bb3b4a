/*
 * Keeps three kinds of progress on the player record: sections reached by level, grades earned by
 * score, and the timed checkpoints that the top grade asks for. update_section counts a section
 * and at that moment tests the checkpoints; check_top_grade later reads the bits they left.
 * update_grade stops at 17, and 18 is given in check_top_grade alone. The secret grade is
 * separate: it is read from the shape of the stack and changes nothing on the player.
 */
#include "game/play/grades.h"

#include "game/play/play_seams.h"
#include "game/play/player.h"

const int16_t SectionLevels[10] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 999};

// Entry g is the score that ends grade g; the last one, 126000, is a condition for the top grade.
const int32_t GradeThresholds[18] = {400,   800,   1400,  2000,  3500,  5500,  8000,   12000,  16000,
                                     22000, 30000, 40000, 52000, 66000, 82000, 100000, 120000, 126000};

const char *const GradeNames[19] = {"9",  "8",  "7",  "6",  "5",  "4",  "3",  "2",  "1", "S1",
                                    "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "VT"};
int32_t LastSectionLevel[2] = {-1, -1};

namespace {

struct GradeCheckpoint {
    uint8_t sections;
    uint8_t grade;
    uint16_t pad;
    int32_t play_time;
};

// An entry's index is also its bit in checkpoints, so the two together make the 3 that
// check_top_grade compares with.
const GradeCheckpoint GradeCheckpoints[2] = {{3, 8, 0, 15300}, {5, 12, 0, 27000}};

bool in_game(const PlayerRecord *p)
{
    return (p->flags & (PF_IN_GAME | PF_FINISHED)) == PF_IN_GAME;
}

bool ending_or_top_out(const PlayerRecord *p)
{
    return p->flags & (PF_FINISHED | PF_TOP_OUT_REQUEST);
}

void spawn_grade_object(PlayerRecord *p, uint8_t grade)
{
    EffectSpawn s{};
    s.kind = 10;
    s.param = grade;
    s.owner = p;
    PlaySeams.grade_mark_position(p, &s.value[0], &s.value[1]);
    PlaySeams.spawn_object(&s);
}

bool two_fields()
{
    return *PlayWords.game_flags & GF_TWO_FIELDS;
}

} // namespace

int next_section_index(const PlayerRecord *p)
{
    if (p->sections > 9) return 0;
    // Levels rise along the table, so the loop succeeds at its first step or not at all: with 3
    // sections, level 412 gives 4 and level 398 gives 0.
    for (int i = p->sections; i <= 9; i++)
        if (p->level >= SectionLevels[i]) return i + 1;
    return 0;
}

int16_t section_level(unsigned index)
{
    return SectionLevels[index > 9 ? 9 : index];
}

uint32_t grade_threshold(unsigned index)
{
    return uint32_t(GradeThresholds[index > 17 ? 17 : index]);
}

void check_grade_checkpoints(PlayerRecord *p)
{
    for (int i = 0; i < 2; i++) {
        const GradeCheckpoint &c = GradeCheckpoints[i];
        if (p->sections == c.sections && p->play_time <= uint32_t(c.play_time) && p->grade >= c.grade)
            p->checkpoints |= uint8_t(1 << i);
    }
}

// Returns the new section count of a player that passed a section.
int update_section()
{
    PlayerRecord *players = PlayerRecords;
    bool both = in_game(&players[0]) && in_game(&players[1]);
    bool versus = *PlayWords.game_flags & GF_VERSUS;
    for (int i = 0; i < 2; i++) {
        PlayerRecord *p = &players[i];
        if (!in_game(p)) {
            LastSectionLevel[i] = -1;
            continue;
        }
        int k = next_section_index(p);
        if (k == 0 || p->level == LastSectionLevel[i]) continue;
        // The level stop: outside versus it takes a clear to pass a section. Level 100 reached
        // without one goes back to 99.
        if (p->cleared_rows == 0 && !versus) {
            p->level = uint16_t(SectionLevels[k - 1] - 1);
            LastSectionLevel[i] = p->level;
            continue;
        }
        if (p->sections < 9) {
            p->sections++;
            check_grade_checkpoints(p);
            if (!versus) play_sound(27);
        }
        LastSectionLevel[i] = p->level;
        // The section is already counted here; the 0 just reports that the other player has the
        // higher level.
        if (both && p->level < players[1 - i].level) return 0;
        return p->sections;
    }
    return 0;
}

int update_grade(PlayerRecord *p)
{
    if (ending_or_top_out(p)) return 0;
    unsigned g = p->grade;
    if (g > 16) {
        p->grade = 17;
        return 0;
    }
    // A big score can pass several grades at once: from grade 0, 1500 points pass 400, 800 and
    // 1400, giving grade 3 and 2000 as the next goal.
    if (p->score < uint32_t(GradeThresholds[g])) return 0;
    while (p->score >= grade_threshold(g) && g < GRADE_TOP) g++;
    if (g == GRADE_TOP) {
        p->grade = 17;
        return 0;
    }
    p->grade = uint16_t(g);
    spawn_grade_object(p, uint8_t(g));
    play_sound(29);
    p->grade_time = p->play_time;
    p->next_grade_score = grade_threshold(g);
    return 1;
}

void spawn_grade_sparks(PlayerRecord *p)
{
    spawn_grade_object(p, uint8_t(p->grade));
}

void check_top_grade(PlayerRecord *p)
{
    if (ending_or_top_out(p) || p->level < SectionLevels[9]) return;
    PlaySeams.start_player_ending(p);
    p->flags |= PF_FINISHED;
    if (p->grade >= 17 && p->score >= uint32_t(GradeThresholds[17]) && p->play_time <= TopGradeTimeLimit &&
        p->checkpoints == 3) {
        spawn_grade_sparks(p);
        play_sound(30);
        p->grade = GRADE_TOP;
        p->grade_time = p->play_time;
    }
}

int count_secret_grade(const PlayerRecord *p)
{
    int count = 0;
    for (int row = 1; row <= 20; row++) {
        // The hole runs out to column 10 and back: row 4 wants column 4, row 13 column 7. Row 20
        // gives 0, which matches no column, so the count ends at 19.
        int hole = row <= 10 ? row : 20 - row;
        int empty = 0, at = -1;
        for (int col = 1; col <= 10; col++)
            if (!p->field.cell[row][col]) {
                empty++;
                at = col;
            }
        if (empty != 1 || at != hole) break;
        // A row counts when the cell above its hole is filled; an open one is passed over without
        // ending the run.
        if (field_cell(p, row + 1, hole)) count++;
    }
    return count;
}

void spawn_secret_grade_mark(PlayerRecord *p)
{
    int count = count_secret_grade(p);
    if (count < 5) return;
    EffectSpawn s{};
    s.kind = 7;
    s.param = uint8_t(count - 1);
    s.value[3] = p->index ? 1024 : 512;
    s.screen_x = two_fields() ? (p->index ? 247 : 43) : 147;
    s.screen_y = 170;
    PlaySeams.spawn_object(&s);
}

void draw_secret_grade_text(PlayerRecord *p)
{
    if (count_secret_grade(p) < 5) return;
    int x = two_fields() ? (p->index ? 214 : 10) : 112;
    PlaySeams.draw_text(x, 150, "SECRET GRADE", 14);
}
