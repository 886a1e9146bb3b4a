// Coins and credits driven through the board's switch bytes, one vertical blank a step.
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/sound_requests.h"
#include "port/board_io.h"
#include "tests/game/game_fixture.h"

#include <gtest/gtest.h>

#include <vector>

// Sets the board's switches, runs update_coins() once per vertical blank and checks the coin
// record, the lockout and counter outputs and the number of coin sounds. The Cabinet fixture puts
// this shared state back to a known start for each test, and its hold() and coin() do the
// stepping. Coins and service presses count on release, so a press must be followed by at least
// one blank with the switch open. This counter is raised by count_note(), which the fixture
// installs as the sound library's note function.
static int g_coin_sounds;

// Counts only program 0, tone 7, the coin sound; other notes are accepted and ignored.
static int count_note(int, int, int program, int tone, int, int, int, int)
{
    if (program == 0 && tone == 7) g_coin_sounds++;
    return 0;
}

struct Cabinet : testing::Test {
    Cabinet()
    {
        ReleaseAllSwitches();
        Coins = {};
        SystemMode = 0;
        RegionCode = 0;
        CoinSettings = 0;
        // A set latch bit leaves its chute open and a cleared one locks it, so both chutes start
        // open.
        PortLockoutOutputSet(LATCH_CHUTE1 | LATCH_CHUTE2);
        PortCounterOutputClear(0xff);
        SoundLib = {};
        // Has to follow the clearing of SoundLib, which would wipe the pointer.
        SoundLib.play_note = count_note;
        SoundBankSlots[0] = {0, &SoundEffects};
        g_coin_sounds = 0;
    }
    // Holds the switches for `frames` vertical blanks.
    void hold(uint32_t switches, int frames)
    {
        // The switches keep this state after hold() returns, so a release needs a hold(0, n) of
        // its own.
        set_system(switches);
        for (int i = 0; i < frames; i++) update_coins();
    }
    // A coin through a chute: held a few frames, then released.
    void coin(uint32_t chute = SWITCH_COIN1, int held = 3)
    {
        hold(chute, held);
        hold(0, 1);
    }
};

TEST_F(Cabinet, ACoinCountsWhenReleasedWithinFiftyFrames)
{
    struct Case {
        // 50 and 51 stand on either side of the limit: the first still counts, the second is
        // treated as a stuck switch and gives nothing.
        int held;
        int credits;
    } cases[] = {{1, 1}, {50, 1}, {51, 0}, {200, 0}};
    for (const Case &c : cases) {
        Coins = {};
        g_coin_sounds = 0;
        coin(SWITCH_COIN1, c.held);
        EXPECT_EQ(Coins.credits[0], c.credits) << c.held;
        EXPECT_EQ(Coins.credits[1], c.credits) << "the shared pool shows on both sides";
        EXPECT_EQ(Coins.coin_counter, static_cast<uint32_t>(c.credits)) << c.held;
        EXPECT_EQ(g_coin_sounds, c.credits) << c.held;
        // The hold count returns to 0 after a rejected press too, so the next coin is timed
        // afresh.
        EXPECT_EQ(Coins.coin_switch[0], 0) << c.held;
    }
}

TEST_F(Cabinet, FreePlaySoundsButCountsNothing)
{
    CoinSettings = COINAGE_FREE_PLAY;
    lock_both_chutes();
    coin(SWITCH_COIN1);
    // 60 frames would be too long for a paid coin, yet in free play it still sounds. With the
    // first coin and the service press that makes three.
    coin(SWITCH_COIN2, 60);
    hold(SWITCH_SERVICE, 2);
    hold(0, 1);
    EXPECT_EQ(g_coin_sounds, 3);
    EXPECT_EQ(Coins.credits[0], 0);
    EXPECT_EQ(Coins.coins[0], 0);
    EXPECT_EQ(Coins.coin_counter + Coins.service_counter, 0u);
    EXPECT_EQ(Coins.lockout_mask, 3);
    EXPECT_EQ(PortLockoutOutputs() & 0x22, 0);
}

TEST_F(Cabinet, ChutesLockWhenAnotherCoinCouldNotBeCredited)
{
    CoinSettings = 3; // "1 COIN  4 CREDITS"
    // One more coin would make 6 + 4 = 10, above the limit of 9, so a single blank is enough to
    // lock both chutes.
    Coins.credits[0] = 6;
    hold(0, 1);
    EXPECT_EQ(Coins.lockout_mask, 3);
    EXPECT_EQ(PortLockoutOutputs() & 0x22, 0);
    coin(); // still passes the locked chute
    EXPECT_EQ(Coins.credits[0], 9) << "10, cut to 9";
    take_credit(0);
    take_credit(0);
    take_credit(0);
    take_credit(0);
    hold(0, 1);
    EXPECT_EQ(Coins.credits[0], 5);
    EXPECT_EQ(Coins.lockout_mask, 0) << "5 + 4 fits again";
    EXPECT_EQ(PortLockoutOutputs() & 0x22, 0x22);
}

TEST_F(Cabinet, SeveralCoinsMakeOneCredit)
{
    CoinSettings = 10; // "3 COINS 1 CREDIT"
    // Five coins pay for one credit and leave two over; the coin count keeps all five until the
    // credit is taken.
    for (int i = 0; i < 5; i++) coin();
    EXPECT_EQ(Coins.credits[0], 1);
    EXPECT_EQ(Coins.coins[0], 5);
    take_credit(0);
    hold(0, 1);
    EXPECT_EQ(Coins.credits[0], 0);
    // Taking the credit removed its three coins, 5 - 3.
    EXPECT_EQ(Coins.coins[0], 2);
    // 2 + 25 = 27 coins, exactly nine credits, so the chutes lock.
    for (int i = 0; i < 25; i++) coin();
    EXPECT_EQ(Coins.coins[0], 27);
    EXPECT_EQ(Coins.credits[0], 9);
    EXPECT_EQ(Coins.lockout_mask, 3);
    coin();
    EXPECT_EQ(Coins.coins[0], 27) << "capped";
    // 5 + 25 + 1: the coin counter includes the last coin, although the cap kept it out of the
    // pool.
    EXPECT_EQ(Coins.coin_counter, 31u);
}

TEST_F(Cabinet, ServiceSwitchGivesOneCreditsWorth)
{
    struct Case {
        int coinage, chute_type, credits_before;
        // coins0 is what the service press adds, not the total: in the second row 27 coins stay
        // 27. credits0 and credits1 are totals.
        int coins0, credits0, credits1;
    } cases[] = {
        {10, 0, 0, 3, 1, 1},                     // three coins' worth
        {10, 0, 9, 0, 9, 9},                     // nothing at 9 credits
        {0, 0, 2, 0, 3, 3},  {0, 1, 0, 0, 1, 1}, // both players' pools
        {20, 0, 0, 0, 0, 0},                     // beyond the list
    };
    for (const Case &c : cases) {
        Coins = {};
        // The coinage sits in the low byte and the chute type in the bits above it.
        CoinSettings = static_cast<uint16_t>(c.coinage | c.chute_type << 8);
        Coins.credits[0] = static_cast<uint8_t>(c.credits_before);
        // With three coins to a credit the credits are worked out from the coins, so 9 credits
        // need 27 coins behind them.
        Coins.coins[0] = static_cast<uint8_t>(c.coinage == 10 ? c.credits_before * 3 : 0);
        hold(SWITCH_SERVICE, 5);
        EXPECT_EQ(Coins.service_counter, 0u) << "counted on release";
        hold(0, 1);
        EXPECT_EQ(Coins.service_counter, 1u);
        EXPECT_EQ(Coins.coins[0], c.coins0 + (c.coinage == 10 ? c.credits_before * 3 : 0)) << c.coinage;
        EXPECT_EQ(Coins.credits[0], c.credits0) << c.coinage << " " << c.chute_type;
        EXPECT_EQ(Coins.credits[1], c.credits1) << c.coinage << " " << c.chute_type;
    }
}

TEST_F(Cabinet, TwoPoolCabinetLocksEachChuteOnItsOwnPool)
{
    CoinSettings = 0x100 | 8; // one pool each, "1 COIN  9 CREDITS"
    coin(SWITCH_COIN2);
    EXPECT_EQ(Coins.credits[1], 9);
    EXPECT_EQ(Coins.credits[0], 0);
    // Bit 1 of the mask stands for the second chute. The output that remains, 0x02, is the first
    // chute's, still open.
    EXPECT_EQ(Coins.lockout_mask, 2);
    EXPECT_EQ(PortLockoutOutputs() & 0x22, 0x02);
    coin(SWITCH_COIN1);
    EXPECT_EQ(Coins.credits[0], 9);
    EXPECT_EQ(Coins.lockout_mask, 3);
}

TEST_F(Cabinet, OneChuteCabinetReadsOnlyTheFirstChute)
{
    // Chute type 2: the second switch is ignored, and the first feeds the pool both sides share.
    CoinSettings = 0x200;
    coin(SWITCH_COIN2);
    EXPECT_EQ(Coins.credits[0], 0);
    coin(SWITCH_COIN1);
    EXPECT_EQ(Coins.credits[0], 1);
    EXPECT_EQ(Coins.credits[1], 1);
    CoinSettings = 0x300; // leaves the switches unread
    coin(SWITCH_COIN1);
    EXPECT_EQ(Coins.credits[0], 1);
}

TEST_F(Cabinet, CounterPulsesAre32FramesOnAnd65Apart)
{
    coin();
    coin();
    coin();
    // The pulse already running is still included; a pulse leaves the count when it is done.
    EXPECT_EQ(Coins.pulses_pending, 3);
    std::vector<int> starts, lengths;
    bool was_on = true; // the first pulse started while the coins went in
    int on_for = 0, frame = 0;
    for (; frame < 400; frame++) {
        bool on = PortCounterOutputs() & 1;
        // The output is read before each blank. The first pulse was on already, so it adds a
        // length but no start: two starts and three lengths. Its length is cut short by the blanks
        // spent on the coins and is not checked.
        if (on && !was_on) starts.push_back(frame);
        if (on) on_for++;
        if (!on && was_on) {
            lengths.push_back(on_for);
            on_for = 0;
        }
        was_on = on;
        hold(0, 1);
    }
    ASSERT_EQ(starts.size(), 2u);
    // 32 frames on and 33 off.
    EXPECT_EQ(starts[1] - starts[0], 65);
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_EQ(lengths[1], 32);
    EXPECT_EQ(lengths[2], 32);
    EXPECT_EQ(Coins.pulses_pending, 0);
}

TEST_F(Cabinet, TestMenuStopsCoinsButNotPulses)
{
    coin();
    // From here the second coin is neither credited nor counted, while the first coin's pulse goes
    // on.
    SystemMode = 1;
    coin();
    EXPECT_EQ(Coins.credits[0], 1);
    EXPECT_EQ(Coins.coin_counter, 1u);
    // 70 blanks outlast one full pulse cycle of 65.
    hold(0, 70);
    EXPECT_EQ(Coins.pulses_pending, 0);
    EXPECT_EQ(Coins.pulse_state, 0) << "the pulse ran to its end";
}

TEST_F(Cabinet, RegionListsBoundTheCoinage)
{
    // In region 4, coinage 2 takes two coins a credit: 25 coins are cut to 18 for the full nine
    // credits, and 5 give two with one over. Where one coin buys several credits, the coin is used
    // up and the count returns to 0. A coinage past the end of the region's list leaves the coins
    // alone and gives no credit.
    struct Case {
        int region, coinage, coins;
        int want_coins, want_credits;
    } cases[] = {
        {4, 2, 25, 18, 9}, {4, 2, 5, 5, 2},  {4, 3, 5, 5, 0},    {4, 1, 1, 0, 2},  {5, 3, 5, 5, 2},  {5, 2, 1, 0, 3},
        {5, 4, 5, 5, 0},   {0, 17, 5, 5, 0}, {0, 16, 20, 20, 2}, {0, 18, 5, 5, 0}, {4, 17, 5, 5, 0},
    };
    for (const Case &c : cases) {
        Coins = {};
        RegionCode = static_cast<uint8_t>(c.region);
        CoinSettings = static_cast<uint16_t>(c.coinage);
        Coins.coins[0] = static_cast<uint8_t>(c.coins);
        // No switch is touched; one blank is enough to turn waiting coins into credits.
        hold(0, 1);
        EXPECT_EQ(Coins.coins[0], c.want_coins) << c.region << " " << c.coinage;
        EXPECT_EQ(Coins.credits[0], c.want_credits) << c.region << " " << c.coinage;
    }
}

TEST_F(Cabinet, ResetKeepsTheCounters)
{
    coin();
    Coins.service_counter = 4;
    Coins.free_play_counter = 2;
    // Clears what is in progress, the credits and the waiting pulse, but not the three running
    // totals.
    reset_coin_state();
    EXPECT_EQ(Coins.credits[0], 0);
    EXPECT_EQ(Coins.pulses_pending, 0);
    EXPECT_EQ(Coins.coin_counter, 1u);
    EXPECT_EQ(Coins.service_counter, 4u);
    EXPECT_EQ(Coins.free_play_counter, 2u);
}
