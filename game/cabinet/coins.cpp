#include "game/cabinet/coins.h"

#include <cstring>

CoinState Coins;

// The counters after byte 13 survive.
void reset_coin_state(void)
{
    memset(&Coins, 0, 14);
}

void update_coins(void) {}
