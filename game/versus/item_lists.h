#pragma once
// The three classes of item ids and which of them a player's running item
// effect belongs to.
#include <cstdint>

struct PlayerRecord;

bool is_self_item(unsigned id);   // 4, 5, 6, 7, 8, 15: the user's own field
bool is_attack_item(unsigned id); // 1, 2, 3, 9..18: the opponent
bool is_view_item(unsigned id);   // 3, 16, 18: the opponent plays on, only its view changes

// The player runs a self item.
bool item_blocked(const PlayerRecord *player);
// The player runs an attack item.
bool item_blocked_2(const PlayerRecord *player);
// The player runs an item that only changes how its opponent's field is shown.
bool item_view_blocked(const PlayerRecord *player);
