// Sections by level, the level stop, the grades and the top grade, and the
// secret grade shown at game over.
#pragma once

#include <cstdint>

struct PlayerRecord;

extern const int16_t SectionLevels[10];
extern const int32_t GradeThresholds[18];
// The grades as players know them, "9" up to "S9" and the top grade "VT".
extern const char *const GradeNames[19];
extern int32_t LastSectionLevel[2];

constexpr uint32_t TopGradeTimeLimit = 48599;
constexpr uint16_t GRADE_TOP = 18;

uint32_t grade_threshold(unsigned index);
// 1 + the first section from the player's `sections` on whose level it has reached;
// 0 when none is or `sections` is past 9.
int next_section_index(const PlayerRecord *player);
// The level that ends a section; the last section's past 9.
int16_t section_level(unsigned index);
int update_section();
int update_grade(PlayerRecord *player);
void check_top_grade(PlayerRecord *player);
void check_grade_checkpoints(PlayerRecord *player);
void spawn_grade_sparks(PlayerRecord *player);
int count_secret_grade(const PlayerRecord *player);
void spawn_secret_grade_mark(PlayerRecord *player);
void draw_secret_grade_text(PlayerRecord *player);
