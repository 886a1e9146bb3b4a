// Full rows at a lock: combo, level, score, the all-clear bonus, rows sent in
// versus; the collapse that removes them; the level step of the ARE and the
// danger warning.
#pragma once

#include <cstdint>

#include "game/play/player.h"

extern Playfield LockSnapshot;

// Copies rows 1..20 before the piece is written, so a row sent in versus
// carries no cells of the locking piece.
void take_lock_snapshot(const PlayerRecord *player);

// The clear after lock_piece; leaves the rows to remove in cleared_rows.
void clear_full_rows(PlayerRecord *player);

void mark_cleared_rows(PlayerRecord *player, int item_column, int item_row, uint32_t mask);

// Removes the rows of cleared_rows and lets the rows above fall.
void collapse_cleared_rows(PlayerRecord *player);

void advance_level_after_are(PlayerRecord *player);
void check_field_danger(PlayerRecord *player);
