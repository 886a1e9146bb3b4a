#pragma once
// Which kind of item a player's running item effect is.
struct PlayerRecord;

// The player runs a self item (4, 5, 6, 7, 8 or 15).
bool item_blocked(const PlayerRecord *player);
// The player runs an attack item (1, 2, 3 or 9 to 18).
bool item_blocked_2(const PlayerRecord *player);
