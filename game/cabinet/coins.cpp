/*
 * Turns switch readings into credits, with nearly all state in Coins. On each call update_coins
 * advances the counter pulse, samples the switches once, then treats each active chute in a fixed
 * order: debounce the switch, convert coins to credits, lock the chute if the pool is full. The
 * coinage rule is worked out afresh from CoinSettings and the region whenever it is needed, so a
 * settings change applies at once. Functions ending in _in_region hold the logic; their short
 * forms pass RegionCode.
 */
#include "game/cabinet/coins.h"

#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/sound_requests.h"
#include "port/board_io.h"

#include <cstring>

CoinState Coins;
uint8_t CreditSlot[2];
uint8_t SystemMode;

static uint32_t g_switches; // the system switch word of this vertical blank

// Regions 4 and 5 have short lists ending in the two-coin entry; free play still
// counts wherever its index is found.
Coinage coinage_in(int region)
{
    // In regions other than 4 and 5, index 0 to 8 gives 1 to 9 credits a coin and 9 to 16 asks 2
    // to 9 coins a credit, so index 12 means 12 - 7 = 5 coins. Region 4 has 0 and 1 as credits a
    // coin and 2 as two coins; region 5 has one more entry before it. Other indices buy nothing.
    int index = CoinSettings & 0x1f;
    if (index == COINAGE_FREE_PLAY) return {RULE_FREE_PLAY, 0};
    int multiply_last = region == 4 ? 1 : region == 5 ? 2 : 8;
    if (index <= multiply_last) return {RULE_MULTIPLY, index + 1};
    if (region == 4 || region == 5) return index == multiply_last + 1 ? Coinage{RULE_COINS, 2} : Coinage{RULE_NONE, 0};
    return index <= 16 ? Coinage{RULE_COINS, index - 7} : Coinage{RULE_NONE, 0};
}

static bool switch_on(uint8_t bit)
{
    return g_switches & bit;
}

static int chute_of(uint8_t switch_bit)
{
    return switch_bit == SWITCH_COIN1 ? 0 : 1;
}

static void coin_sound(void)
{
    play_sound_effect(0, 7, -1);
}

// One pulse is 32 steps on and 32 off, and the next begins on the step after, so pulses follow 65
// steps apart. Coins arriving meanwhile wait in pulses_pending.
void step_counter_pulse(void)
{
    CoinState &c = Coins;
    if (c.pulse_state == 0 && c.pulses_pending) {
        c.pulse_state = 1;
        c.pulse_timer = 32;
        PortCounterOutputSet(0x01);
    } else if (c.pulse_state == 1 && --c.pulse_timer == 0) {
        c.pulse_state = 2;
        c.pulse_timer = 32;
        PortCounterOutputClear(0x01);
        c.pulses_pending--;
    } else if (c.pulse_state == 2 && --c.pulse_timer == 0) {
        c.pulse_state = 0;
    }
}

// A coin counts on release within 50 frames; held longer the chute is stuck until let go.
static void coin_switch_step(uint8_t switch_bit, int pool)
{
    int chute = chute_of(switch_bit);
    uint8_t &state = Coins.coin_switch[chute];
    bool on = switch_on(switch_bit);
    bool free_play = (CoinSettings & 0x1f) == COINAGE_FREE_PLAY;
    if (state == 0) {
        if (!on) return;
        state = 1;
        // The timer starts on the first reading that is on and falls on later ones: 50 readings in
        // a row still count as a coin, the 51st marks the chute stuck. Free play sets no timer, so
        // a long press cannot get stuck there.
        if (!free_play) Coins.press_timer[chute] = 50;
    } else if (state == 1 && on) {
        if (!free_play && --Coins.press_timer[chute] == 0) state = 2;
    } else if (state == 1) {
        state = 0;
        coin_sound();
        // In free play a coin makes its sound but reaches neither the counters nor a pool.
        if (free_play) return;
        Coins.coin_counter++;
        Coins.pulses_pending++;
        // Stops at 255 instead of wrapping to 0; the coin counter and the pulse are still given.
        if (Coins.coins[pool] != 255) Coins.coins[pool]++;
    } else if (!on) {
        // Letting go of a stuck chute makes it idle again without counting a coin.
        state = 0;
    }
}

void handle_coin_switch(uint8_t switch_bit, int pool)
{
    coin_switch_step(switch_bit, pool & 1);
}

void handle_coin_switch_shared(uint8_t switch_bit)
{
    coin_switch_step(switch_bit, 0);
}

// One credit's worth into a pool that holds 8 credits or fewer.
static void service_credit(const Coinage &k, int pool)
{
    if (Coins.credits[pool] > 8) return;
    if (k.rule == RULE_MULTIPLY) Coins.credits[pool]++;
    // Under this rule convert recomputes credits from coins, so a credit added directly would be
    // lost; n coins give exactly one more.
    if (k.rule == RULE_COINS) Coins.coins[pool] = static_cast<uint8_t>(Coins.coins[pool] + k.n);
}

static void service_credits(const Coinage &k, int both_pools)
{
    // Free play leaves the service counter alone, while a coinage with no rule still raises it.
    if (k.rule == RULE_FREE_PLAY) return;
    Coins.service_counter++;
    service_credit(k, 0);
    if (both_pools) service_credit(k, 1);
}

void service_credit_in_region(int region, int both_pools)
{
    service_credits(coinage_in(region), both_pools);
}

// Counted on release.
void handle_service_switch(int both_pools)
{
    bool on = switch_on(SWITCH_SERVICE);
    if (!Coins.service_switch) {
        if (on) Coins.service_switch = 1;
        return;
    }
    if (on) return;
    Coins.service_switch = 0;
    coin_sound();
    service_credit_in_region(RegionCode, both_pools);
}

// The two rules keep coins differently. Credits per coin uses the coins up: 3 coins at 2 credits
// add 6 and leave none. Coins per credit leaves them in the pool and derives the credits: 7 coins
// at 3 a credit show 2 credits, with one coin towards the next. The cap of 9 * n coins holds that
// result to 9.
static void convert(const Coinage &k, int pool)
{
    if (k.rule == RULE_MULTIPLY) {
        Coins.credits[pool] = static_cast<uint8_t>(Coins.credits[pool] + Coins.coins[pool] * k.n);
        Coins.coins[pool] = 0;
    } else if (k.rule == RULE_COINS) {
        if (Coins.coins[pool] > 9 * k.n) Coins.coins[pool] = static_cast<uint8_t>(9 * k.n);
        Coins.credits[pool] = static_cast<uint8_t>(Coins.coins[pool] / k.n);
    }
}

void convert_coins_in_region(int region, int pool)
{
    convert(coinage_in(region), pool & 1);
}

void convert_coins_shared_in_region(int region)
{
    Coinage k = coinage_in(region);
    convert(k, 0);
    // Entry 1 mirrors the shared pool so that code asking for player 2's credits finds them.
    if (k.rule == RULE_MULTIPLY || k.rule == RULE_COINS) Coins.credits[1] = Coins.credits[0];
}

void convert_coins(int pool)
{
    convert_coins_in_region(RegionCode, pool);
}

void convert_coins_shared(void)
{
    convert_coins_shared_in_region(RegionCode);
}

// The two senses are opposite: an open chute has its output set and its mask bit clear.
void open_chute(uint8_t latch_bit, uint8_t mask_bit)
{
    Coins.lockout_mask &= static_cast<uint8_t>(~mask_bit);
    PortLockoutOutputSet(latch_bit);
}

void open_both_chutes(void)
{
    open_chute(LATCH_CHUTE1 | LATCH_CHUTE2, 3);
}

void lock_chute(uint8_t latch_bit, uint8_t mask_bit)
{
    Coins.lockout_mask |= mask_bit;
    PortLockoutOutputClear(latch_bit);
}

void lock_both_chutes(void)
{
    lock_chute(LATCH_CHUTE1 | LATCH_CHUTE2, 3);
}

// With credits per coin the whole award must fit: at 3 a coin, 6 credits leave the chute open (9)
// and 7 lock it (10). With coins per credit it locks at 9 credits.
static bool full(const Coinage &k, int pool)
{
    if (k.rule == RULE_MULTIPLY) return Coins.credits[pool] + k.n > 9;
    return k.rule == RULE_COINS && Coins.credits[pool] >= 9;
}

// Opposite of full for the two paying rules. For free play and no rule both answer false, so
// neither locking nor reopening happens through them.
static bool has_room(const Coinage &k, int pool)
{
    if (k.rule == RULE_MULTIPLY) return Coins.credits[pool] + k.n <= 9;
    return k.rule == RULE_COINS && Coins.credits[pool] <= 8;
}

static void lock_when_full(const Coinage &k, int pool, uint8_t latch_bit, uint8_t mask_bit)
{
    if (full(k, pool)) lock_chute(latch_bit, mask_bit);
    // A coin that passed a locked chute can push the pool over: 8 credits plus 3 make 11, cut to
    // 9.
    if (k.rule != RULE_NONE && Coins.credits[pool] > 9) Coins.credits[pool] = 9;
}

void lock_chute_when_full_in_region(int region, int pool, uint8_t latch_bit, uint8_t mask_bit)
{
    lock_when_full(coinage_in(region), pool & 1, latch_bit, mask_bit);
}

void lock_chutes_when_full_shared_in_region(int region)
{
    lock_when_full(coinage_in(region), 0, LATCH_CHUTE1 | LATCH_CHUTE2, 3);
}

void lock_chute_when_full(int pool, uint8_t latch_bit, uint8_t mask_bit)
{
    lock_chute_when_full_in_region(RegionCode, pool, latch_bit, mask_bit);
}

void lock_chutes_when_full_shared(void)
{
    lock_chutes_when_full_shared_in_region(RegionCode);
}

// A coin that still passes a locked chute is counted all the same.
void reopen_chute_in_region(int region, uint8_t switch_bit, uint8_t latch_bit, int pool, uint8_t mask_bit)
{
    if (has_room(coinage_in(region), pool & 1)) open_chute(latch_bit, mask_bit);
    handle_coin_switch(switch_bit, pool);
}

void reopen_chutes_shared_in_region(int region, uint8_t switch_bit)
{
    if (has_room(coinage_in(region), 0)) open_both_chutes();
    handle_coin_switch_shared(switch_bit);
}

void reopen_chute(uint8_t switch_bit, uint8_t latch_bit, int pool, uint8_t mask_bit)
{
    reopen_chute_in_region(RegionCode, switch_bit, latch_bit, pool, mask_bit);
}

void reopen_chutes_shared(uint8_t switch_bit)
{
    reopen_chutes_shared_in_region(RegionCode, switch_bit);
}

void take_credit_in_region(int region, int pool)
{
    Coinage k = coinage_in(region);
    pool &= 1;
    // With no credit left the subtraction would wrap to 255, so an empty pool is left as it is.
    if ((k.rule != RULE_MULTIPLY && k.rule != RULE_COINS) || !Coins.credits[pool]) return;
    Coins.credits[pool]--;
    // The coins behind the credit must go too, or the next conversion would bring it back. At 2
    // coins a credit, 5 coins and 2 credits become 3 coins and 1 credit, and 3 / 2 again gives 1.
    if (k.rule == RULE_COINS && Coins.coins[pool] >= k.n)
        Coins.coins[pool] = static_cast<uint8_t>(Coins.coins[pool] - k.n);
}

void take_credit(int pool)
{
    take_credit_in_region(RegionCode, pool);
}

// One chute of a two-pool cabinet: its own pool, its own lock.
static void own_pool_chute(uint8_t switch_bit, uint8_t latch_bit, int pool, uint8_t mask_bit)
{
    if (Coins.lockout_mask & mask_bit)
        reopen_chute(switch_bit, latch_bit, pool, mask_bit);
    else
        handle_coin_switch(switch_bit, pool);
    // Conversion has to come before the lock test, which looks at credits and not at waiting
    // coins.
    convert_coins(pool);
    lock_chute_when_full(pool, latch_bit, mask_bit);
}

static void shared_pool_chute(uint8_t switch_bit)
{
    if (Coins.lockout_mask & 3)
        reopen_chutes_shared(switch_bit);
    else
        handle_coin_switch_shared(switch_bit);
    convert_coins_shared();
    lock_chutes_when_full_shared();
}

void update_coins(void)
{
    // Ahead of the test menu check, so pulses still owed are given while the menu runs.
    step_counter_pulse();
    if (SystemMode == 1) return;
    g_switches = PortReadSystemSwitches();
    // Bits 8 and 9 choose the layout: 0 two chutes into one pool, 1 a pool per chute, 2 a single
    // chute whose credits both players see. 3 reads no coin or service switch.
    switch ((CoinSettings >> 8) & 3) {
    case 0:
        handle_service_switch(0);
        shared_pool_chute(SWITCH_COIN1);
        shared_pool_chute(SWITCH_COIN2);
        break;
    case 1:
        handle_service_switch(1);
        own_pool_chute(SWITCH_COIN1, LATCH_CHUTE1, 0, 1);
        own_pool_chute(SWITCH_COIN2, LATCH_CHUTE2, 1, 2);
        break;
    case 2:
        handle_service_switch(0);
        if (Coins.lockout_mask & 1)
            reopen_chute(SWITCH_COIN1, LATCH_CHUTE1, 0, 1);
        else
            handle_coin_switch(SWITCH_COIN1, 0);
        convert_coins_shared();
        lock_chute_when_full(0, LATCH_CHUTE1, 1);
        break;
    default: break;
    }
}

// The counters after byte 13 survive.
void reset_coin_state(void)
{
    // Fourteen bytes end with press_timer, so moving fields in CoinState changes what this clears.
    // Pulses still owed are dropped.
    memset(&Coins, 0, 14);
}
