#pragma once
// The two three-place rankings of finished games: table A kept in the EEPROM as two
// copies, table B in memory only since power-on.
#include <cstdint>

struct RankingRow {
    uint8_t grade;       // 0..17, 18 the top grade
    char name[7];        // up to three characters, NUL-terminated
    uint32_t grade_time; // frames of play when the grade was reached
    uint16_t level;
    uint8_t all_clears;
    uint8_t reserved;
    uint32_t carried; // moves with its row
};
static_assert(sizeof(RankingRow) == 20, "ranking row layout");

extern RankingRow ranking_table_a[3];
extern RankingRow ranking_table_b[3];

// -1 puts both tables back to their defaults; 0 does so and then loads table A from
// the EEPROM; 1 loads the ranking page's background and 2 builds its packets; any
// other type does nothing.
void reset_rankings(int32_t type);
void load_rankings(void);
void save_rankings(void);
// The first of the first nine section levels at or above the level, 0..8; 9 above them.
int section_of_level(int16_t level);
// A result ranks ahead of a row with a higher grade, or the same grade reached sooner.
bool ranks_ahead(unsigned grade, uint32_t grade_time, const RankingRow &row);
// 0..2, or -1 when the result gets no place in the table.
int ranking_place(const RankingRow *table, unsigned grade, uint32_t grade_time);
