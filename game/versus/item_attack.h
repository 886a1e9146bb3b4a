#pragma once
// Pieces of the laser item that stand on their own.
#include <cstdint>

#include "game/present/packets.h"

struct ItemEffectRecord;
struct PlayerRecord;

// The laser's first column: the falling piece's x, one more for a standing I.
int16_t aim_column(const PlayerRecord *player);
// Lowers each colour byte of the quad by n, leaving bytes below n alone.
void fade_gradient_quad(GouraudQuadRecord *quad, int n);
// The cannon: a square's outline just above the target's field at the beam.
void draw_laser_cannon(ItemEffectRecord *record, PlayerRecord *target);
