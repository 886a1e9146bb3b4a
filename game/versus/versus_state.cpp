#include "game/versus/versus_state.h"

int32_t VersusFieldOffsets[2];
int16_t VersusFieldDrops[2];
uint8_t VersusStreak;
uint8_t HighlightKind[2];
