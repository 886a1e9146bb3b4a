// The input test (every switch of the cabinet as 0 or 1) and the output test (the two
// coin lockouts and the electric coin counter driven from player 1's buttons).
#include "game/cabinet/coins.h"
#include "game/operator/screen_kit.h"
#include "port/board_io.h"
#include "quon/libgpu/libgpu.h"

static void put_bit(int x, int y, bool on)
{
    put_text(x, y, on ? "1" : "0", on ? 2 : 0);
}

// A straight direction shows only without the crossing ones; a diagonal needs both.
static void put_lever(int player, int cx)
{
    uint16_t h = held_word(player);
    bool up = h & INPUT_UP, down = h & INPUT_DOWN, left = h & INPUT_LEFT, right = h & INPUT_RIGHT;
    put_bit(cx, 96, up && !left && !right);
    put_bit(cx, 112, down && !left && !right);
    put_bit(cx - 8, 104, left && !up && !down);
    put_bit(cx + 8, 104, right && !up && !down);
    put_bit(cx - 8, 96, up && left);
    put_bit(cx + 8, 96, up && right);
    put_bit(cx - 8, 112, down && left);
    put_bit(cx + 8, 112, down && right);
}

static void put_player(int player, int cx)
{
    uint16_t h = held_word(player);
    put_bit(cx + 8, 80, h & INPUT_START);
    put_lever(player, cx);
    put_bit(cx - 8, 128, h & INPUT_SHOT1);
    put_bit(cx, 128, h & INPUT_SHOT2);
    put_bit(cx + 8, 128, h & INPUT_SHOT3);
}

void input_test_screen(void)
{
    SetDispMask(1);
    put_text(160, 24, "1 . I N P U T   T E S T", 0);
    static const struct {
        int16_t y;
        const char *text;
    } k_labels[] = {{40, "SERVICE"}, {48, "TEST"}, {72, "COIN"}, {80, "START"}, {96, "LEVER"}, {128, "SHOT"}};
    for (const auto &l : k_labels) put_text(64, l.y, l.text, 6);
    put_text(192, 64, "1P", 2);
    put_text(352, 64, "2P", 2);
    uint32_t system = PortReadSystemSwitches();
    put_bit(200, 40, system & SWITCH_SERVICE);
    put_bit(200, 48, system & SWITCH_TEST);
    put_bit(200, 72, system & SWITCH_COIN1);
    put_bit(360, 72, system & SWITCH_COIN2);
    put_player(0, 192);
    put_player(1, 352);
    common_exit();
}

enum : uint8_t { COUNTER_IDLE = 0, COUNTER_WINDOW = 1, COUNTER_WAIT_RELEASE = 2 };
constexpr uint8_t COUNTER_WINDOW_FRAMES = 50;

// A release of SHOT2 inside 50 frames of holding it sends one counter pulse and counts a
// coin in the first chute; a longer hold sends nothing.
static void step_counter_test(void)
{
    bool held = holds(0, INPUT_SHOT2);
    switch (Coins.counter_test_state) {
    case COUNTER_IDLE:
        if (!held) return;
        Coins.counter_test_state = COUNTER_WINDOW;
        Coins.counter_test_timer = COUNTER_WINDOW_FRAMES;
        [[fallthrough]];
    case COUNTER_WINDOW:
        if (!held) {
            Coins.pulses_pending++;
            if (Coins.coins[0] < 255) Coins.coins[0]++;
            Coins.counter_test_state = COUNTER_IDLE;
        } else if (--Coins.counter_test_timer == 0) {
            Coins.counter_test_state = COUNTER_WAIT_RELEASE;
        }
        return;
    default:
        if (!held) Coins.counter_test_state = COUNTER_IDLE;
        return;
    }
}

// A chute is locked while its player's SHOT1 is held.
static void follow_shot1(int player, uint32_t latch_bit)
{
    if (holds(player, INPUT_SHOT1))
        PortLockoutOutputClear(latch_bit);
    else
        PortLockoutOutputSet(latch_bit);
}

void output_test_screen(void)
{
    put_text(152, 24, "2 . O U T P U T   T E S T", 0);
    put_text(144, 56, "COIN LOCK 1P      (1P SHOT1)", 0);
    put_text(144, 72, "COIN LOCK 2P      (2P SHOT1)", 0);
    put_text(144, 96, "ELECTRIC COUNTER  (1P SHOT2)", 0);
    uint16_t *w = test_words();
    if (w[TEST_SCREEN_2] == 0) {
        w[TEST_SCREEN_2] = 1;
        PortLockoutOutputSet(LATCH_CHUTE1);
        PortLockoutOutputSet(LATCH_CHUTE2);
    }
    if (w[TEST_SCREEN_2] <= 1) {
        follow_shot1(0, LATCH_CHUTE1);
        follow_shot1(1, LATCH_CHUTE2);
    }
    step_counter_test();
    if (!common_exit()) return;
    PortLockoutOutputClear(LATCH_CHUTE1);
    PortLockoutOutputClear(LATCH_CHUTE2);
}
