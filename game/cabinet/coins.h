#pragma once
// The cabinet's coin mechanism: coin and service switches debounced once per vertical
// blank, coins turned into credits by the coinage and the region, at most 9 credits a
// pool, the chutes locked while a further coin could not be credited, and the electric
// coin counter pulsed once per coin.
#include <cstdint>

struct CoinState {
    uint8_t lockout_mask;   // bit 0 chute 1 locked, bit 1 chute 2
    uint8_t service_switch; // 0 released, 1 held
    uint8_t coin_switch[2]; // per chute: 0 idle, 1 pressed, 2 stuck
    uint8_t coins[2];       // per pool, not yet credits
    uint8_t credits[2];     // per pool, 0 to 9
    uint8_t pulse_state;    // 0 idle, 1 on, 2 off
    uint8_t pulse_timer;
    uint16_t pulses_pending;
    uint8_t press_timer[2];
    uint8_t counter_test_state; // the output test's electric-counter step
    uint8_t counter_test_timer;
    uint32_t coin_counter;
    uint32_t service_counter;
    uint32_t free_play_counter;
};
static_assert(sizeof(CoinState) == 28, "coin state layout");

enum : uint8_t { SWITCH_COIN1 = 0x01, SWITCH_COIN2 = 0x02, SWITCH_SERVICE = 0x20 };
enum : uint8_t { LATCH_CHUTE1 = 0x02, LATCH_CHUTE2 = 0x20 };
constexpr int COINAGE_FREE_PLAY = 17;

enum CoinRule { RULE_NONE, RULE_MULTIPLY, RULE_COINS, RULE_FREE_PLAY };

// How one coinage index turns coins into credits: K credits a coin, or N coins a credit.
struct Coinage {
    CoinRule rule;
    int n;
};

extern CoinState Coins;
// The pool each player draws from (set by the boot thread from the chute type).
extern uint8_t CreditSlot[2];
// 1 while the operator's test menu runs: coins are then not taken.
extern uint8_t SystemMode;

// The rule of the configured coinage under a region's list of coinages.
Coinage coinage_in(int region);

void update_coins(void);
void take_credit(int pool);
void reset_coin_state(void);

void step_counter_pulse(void);
void handle_service_switch(int both_pools);
void handle_coin_switch(uint8_t switch_bit, int pool);
void handle_coin_switch_shared(uint8_t switch_bit);
void reopen_chute(uint8_t switch_bit, uint8_t latch_bit, int pool, uint8_t mask_bit);
void reopen_chutes_shared(uint8_t switch_bit);
void convert_coins(int pool);
void convert_coins_shared(void);
void lock_chute_when_full(int pool, uint8_t latch_bit, uint8_t mask_bit);
void lock_chutes_when_full_shared(void);

void open_chute(uint8_t latch_bit, uint8_t mask_bit);
void open_both_chutes(void);
void lock_chute(uint8_t latch_bit, uint8_t mask_bit);
void lock_both_chutes(void);

// The live rules under the coinage list of a given region rather than the board's.
void reopen_chute_in_region(int region, uint8_t switch_bit, uint8_t latch_bit, int pool, uint8_t mask_bit);
void reopen_chutes_shared_in_region(int region, uint8_t switch_bit);
void convert_coins_in_region(int region, int pool);
void convert_coins_shared_in_region(int region);
void lock_chute_when_full_in_region(int region, int pool, uint8_t latch_bit, uint8_t mask_bit);
void lock_chutes_when_full_shared_in_region(int region);
void service_credit_in_region(int region, int both_pools);
void take_credit_in_region(int region, int pool);
