/*
 * Classifies item ids by searching three short tables, and asks the same of the item a player is
 * running. An idle player has busy_item 0, which is in no table, so such a player blocks nothing.
 * Id 15 is in both the self and the attack table, and the view ids are attack ids too.
 */
#include "game/versus/item_lists.h"

#include "game/play/player.h"

namespace {

const uint8_t SelfItems[] = {4, 5, 6, 7, 8, 15};
const uint8_t AttackItems[] = {1, 2, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
const uint8_t ViewItems[] = {3, 16, 18};

template <int N>
bool listed(const uint8_t (&list)[N], unsigned id)
{
    for (uint8_t entry : list)
        if (entry == id) return true;
    return false;
}

} // namespace

bool is_self_item(unsigned id)
{
    return listed(SelfItems, id);
}

bool is_attack_item(unsigned id)
{
    return listed(AttackItems, id);
}

bool is_view_item(unsigned id)
{
    return listed(ViewItems, id);
}

bool item_blocked(const PlayerRecord *player)
{
    return is_self_item(player->busy_item);
}

bool item_blocked_2(const PlayerRecord *player)
{
    return is_attack_item(player->busy_item);
}

bool item_view_blocked(const PlayerRecord *player)
{
    return is_view_item(player->busy_item);
}
