#include "game/versus/versus_state.h"

#include "game/cabinet/eeprom_data.h"

uint8_t VersusSubPhase;
uint16_t VersusTimer;
int16_t VersusValue;
uint16_t VersusFireworkPresses;
uint8_t VersusRound;
uint8_t VersusWins[2];
uint8_t VersusStreak;
int32_t VersusFieldOffsets[2];
int16_t VersusFieldDrops[2];
uint8_t HighlightKind[2];

namespace {

// Index 3 is never offered by the settings screen; an edited EEPROM can hold it.
const uint8_t VersusRoundsToWin[4] = {1, 2, 3, 0};
const uint8_t VersusMaxRounds[4] = {1, 3, 5, 0};

} // namespace

int rounds_to_win(void)
{
    return VersusRoundsToWin[GameSettings & 3];
}

int max_rounds(void)
{
    return VersusMaxRounds[GameSettings & 3];
}
