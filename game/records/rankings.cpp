/*
 * Keeps the two ranking tables, gives them their default rows, and loads and saves table A in the
 * EEPROM. Rows must stay best first, because ranking_place returns the first row a result beats;
 * it only finds the place and moves nothing.
 */
#include "game/records/rankings.h"

#include "game/cabinet/eeprom_data.h"
#include "game/play/grades.h"
#include "game/records/ranking_page.h"
#include "game/stage/background.h"

#include <cstring>
#include <initializer_list>

RankingRow ranking_table_a[3];
RankingRow ranking_table_b[3];

// The default rows, best first; levels come from the section levels at each reset.
static const RankingRow k_defaults_a[3] = {
    {11, "SKV", 32400, 0, 0, 0, 0}, {10, "ARC", 28800, 0, 0, 0, 0}, {9, "TOP", 25200, 0, 0, 0, 0}};
static const RankingRow k_defaults_b[3] = {
    {6, "NEW", 21600, 0, 0, 0, 0}, {5, "PLY", 18000, 0, 0, 0, 0}, {4, "RUN", 14400, 0, 0, 0, 0}};

static void set_defaults(void)
{
    for (int r = 0; r < 3; r++) {
        ranking_table_a[r] = k_defaults_a[r];
        ranking_table_b[r] = k_defaults_b[r];
        // The better the row, the higher its level: row 0 gets SectionLevels[2], row 2 gets
        // SectionLevels[0].
        ranking_table_a[r].level = ranking_table_b[r].level = static_cast<uint16_t>(SectionLevels[2 - r]);
    }
}

void reset_rankings(int32_t type)
{
    switch (type) {
    case 0:
        // Defaults go in first, so a row that fails to load still holds a usable entry.
        set_defaults();
        load_rankings();
        break;
    case -1: set_defaults(); break;
    // The picture follows the level of table B's first place, in its dimmed form.
    case 1: load_stage_background(BACKGROUND_DIMMED + section_of_level(ranking_table_b[0].level)); break;
    case 2: init_ranking_packets(); break;
    default: break;
    }
}

int section_of_level(int16_t level)
{
    for (int s = 0; s < 9; s++)
        if (SectionLevels[s] >= level) return s;
    return 9;
}

bool ranks_ahead(unsigned grade, uint32_t grade_time, const RankingRow &row)
{
    // An equal grade and time does not rank ahead, so the earlier result keeps its place.
    return grade > row.grade || (grade == row.grade && grade_time < row.grade_time);
}

int ranking_place(const RankingRow *table, unsigned grade, uint32_t grade_time)
{
    for (int r = 0; r < 3; r++)
        if (ranks_ahead(grade, grade_time, table[r])) return r;
    return -1;
}

void load_rankings(void)
{
    EepromBusy = 1;
    uint8_t both[120];
    bool read = false;
    for (int i = 0; i < 10 && !read; i++) read = EepromIo.read(both, 120, EEPROM_RANKINGS) == 120;
    // Ten short reads leave nothing to compare: every place keeps what it holds.
    for (int r = 0; read && r < 3; r++)
        if (!memcmp(both + 20 * r, both + 60 + 20 * r, 20)) memcpy(&ranking_table_a[r], both + 20 * r, 20);
    EepromBusy = 0;
}

void save_rankings(void)
{
    EepromBusy = 1;
    // Each copy gets up to three tries. They are written one after the other, so an interruption
    // can spoil one and load_rankings then notices the difference.
    for (uint32_t offset : {EEPROM_RANKINGS, EEPROM_RANKINGS_COPY})
        for (int i = 0; i < 3; i++)
            if (EepromIo.write(ranking_table_a, 60, offset) == 60) break;
    EepromBusy = 0;
}
