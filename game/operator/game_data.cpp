// The game statistics: average play times and the cabinet's three counters.
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/operator/screen_kit.h"

#include <cstdio>

// The average in frames, kept to 16 bits, as minutes, seconds and frames.
static void put_average(int y, const char *format, uint32_t sum, uint32_t plays)
{
    uint16_t average = static_cast<uint16_t>(plays ? sum / plays : 0);
    char line[40];
    snprintf(line, sizeof line, format, average / 3600, average % 3600 / 60, average % 60);
    put_text(152, y, line, 0);
}

// Counters past 2^31 print as the unsigned values they are.
static void put_counter(int y, const char *format, uint32_t value)
{
    char line[40];
    snprintf(line, sizeof line, format, value);
    put_text(152, y, line, 0);
}

void game_data_screen(void)
{
    put_text(168, 24, "6 . G A M E   D A T A", 0);
    put_average(48, "AVERAGE  TIME     %02d:%02d:%02d", NormalPlayTime, NormalPlayCount);
    put_average(64, "AVERAGE  TIME(VS) %02d:%02d:%02d", VersusPlayTime, VersusPlayCount);
    put_counter(80, "COIN     COUNTER    %06u", Coins.coin_counter);
    put_counter(96, "SERVICE  COUNTER    %06u", Coins.service_counter);
    if (RegionCode != 4 && RegionCode != 5) put_counter(112, "FREEPLAY COUNTER    %06u", Coins.free_play_counter);
    common_exit();
}
