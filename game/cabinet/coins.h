#pragma once
// The cabinet's coin state and counters.
#include <cstdint>

struct CoinState {
    uint8_t lockout_mask;
    uint8_t service_switch;
    uint8_t coin_switch[2];
    uint8_t coins[2];
    uint8_t credits[2];
    uint8_t pulse_state;
    uint8_t pulse_timer;
    uint16_t pulses_pending;
    uint8_t press_timer[2];
    uint8_t unused[2];
    uint32_t coin_counter;
    uint32_t service_counter;
    uint32_t free_play_counter;
};
static_assert(sizeof(CoinState) == 28, "coin state layout");

extern CoinState Coins;

void reset_coin_state(void);
// Waits for the coins issue: does nothing yet.
void update_coins(void);
