#pragma once
// The versus match's words: its phase counters, rounds and wins, the winning
// streak shown on the panel, each field's camera offsets, and the kind the
// roulette item highlights on its target's field.
#include <cstdint>

extern uint8_t VersusSubPhase;
extern uint16_t VersusTimer;
extern int16_t VersusValue; // intro dimming, then the round winner: 0 draw, 1 or 2
extern uint16_t VersusFireworkPresses;
extern uint8_t VersusRound;
extern uint8_t VersusWins[2];
extern uint8_t VersusStreak;
// Horizontal offsets in 1/4096 units, vertical offsets in world units.
extern int32_t VersusFieldOffsets[2];
extern int16_t VersusFieldDrops[2];
extern uint8_t HighlightKind[2];

// Rounds a player needs, and the most a match can last, by the rounds setting.
int rounds_to_win(void);
int max_rounds(void);
