// An item drawn by the weights of the player's play time, with no availability mask;
// nothing in the game calls it (the versus game picks with pick_item).
#include "game/effects/effect_kinds.h"
#include "game/play/player.h"
#include "game/versus/items.h"
#include "quon/kernel/rand.h"

int weighted_item_roll(const PlayerRecord *player)
{
    return item_weight_index(item_weight_row(player->play_time), Quon_Rand() % 180);
}
