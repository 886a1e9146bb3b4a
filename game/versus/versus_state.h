#pragma once
// The versus match's words the play screen reads: each field's camera
// offsets, the winning streak shown on the panel, and the kind the roulette
// item highlights on its target's field.
#include <cstdint>

// Horizontal offsets in 1/4096 units, vertical offsets in world units.
extern int32_t VersusFieldOffsets[2];
extern int16_t VersusFieldDrops[2];
extern uint8_t VersusStreak;
extern uint8_t HighlightKind[2];
