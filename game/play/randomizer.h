// Each player's piece generator: a linear congruential step and a short
// history that makes repeats unlikely.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Advances *seed when store is not 0; returns a 15-bit value.
uint32_t next_piece_random(uint32_t *seed, int store);

// The first next piece of a game (never Z, S or O) and the initial history.
void deal_first_piece(PlayerRecord *player, uint16_t global_seed);

// The draw at every spawn; the demo's fixed list replaces the dealt piece
// when the game flags ask for it.
void deal_next_piece(PlayerRecord *player);
