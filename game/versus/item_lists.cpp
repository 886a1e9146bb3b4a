#include "game/versus/item_lists.h"

#include "game/play/player.h"

bool item_blocked(const PlayerRecord *player)
{
    uint8_t item = player->busy_item;
    return (item >= 4 && item <= 8) || item == 15;
}

bool item_blocked_2(const PlayerRecord *player)
{
    uint8_t item = player->busy_item;
    return (item >= 1 && item <= 3) || (item >= 9 && item <= 18);
}
