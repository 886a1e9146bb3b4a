#pragma once
// Colour tables that change over time: the pulsing entry of the block colour
// tables during play, and a fade engine for whole colour-table rows.
#include <cstdint>

constexpr int CLUT_FADE_SLOTS = 32;
constexpr uint16_t CLUT_FADE_NONE = 0xFFFF;

// A scheduler task that never ends: every frame entry 5 of the block colour
// tables 1 to 10 in rows 504 to 509 takes the next colour of a 29-frame pulse.
void palette_cycle_task(uint64_t, uint64_t, uint64_t, uint64_t);

// Fades up to 16 colours of one colour-table row from source to target over
// `frames` steps; the slot, or CLUT_FADE_NONE when none is free.
uint16_t start_clut_fade(uint16_t clut, int x_offset, const uint16_t *source, const uint16_t *target, int count,
                         int frames);
// One step of every running fade, each row sent to video memory.
void step_clut_fades(void);
// Stops one slot, or every slot for a slot outside the table.
void stop_clut_fade(int slot);
