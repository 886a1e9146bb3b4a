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
// the EEPROM. The ranking page's types 1 and 2 wait for the ranking page.
void reset_rankings(int32_t type);
void load_rankings(void);
void save_rankings(void);
