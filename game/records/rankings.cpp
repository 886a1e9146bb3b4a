#include "game/records/rankings.h"

#include "game/cabinet/eeprom_data.h"
#include "game/play/grades.h"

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
        ranking_table_a[r].level = ranking_table_b[r].level = static_cast<uint16_t>(SectionLevels[2 - r]);
    }
}

void reset_rankings(int32_t type)
{
    if (type != 0 && type != -1) return;
    set_defaults();
    if (type == 0) load_rankings();
}

void load_rankings(void)
{
    EepromBusy = 1;
    uint8_t both[120];
    for (int i = 0; i < 10; i++)
        if (EepromIo.read(both, 120, EEPROM_RANKINGS) == 120) break;
    for (int r = 0; r < 3; r++)
        if (!memcmp(both + 20 * r, both + 60 + 20 * r, 20)) memcpy(&ranking_table_a[r], both + 20 * r, 20);
    EepromBusy = 0;
}

void save_rankings(void)
{
    EepromBusy = 1;
    for (uint32_t offset : {EEPROM_RANKINGS, EEPROM_RANKINGS_COPY})
        for (int i = 0; i < 3; i++)
            if (EepromIo.write(ranking_table_a, 60, offset) == 60) break;
    EepromBusy = 0;
}
