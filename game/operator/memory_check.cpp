// The ROM check: four bytes of the fixed ROM and four of the banked ROM's first bank
// against the bytes this ROM set is known by.
#include "game/cabinet/rom_check.h"
#include "game/operator/screen_kit.h"
#include "port/board_io.h"
#include "port/board_memory.h"

#include <cstring>

enum : uint16_t {
    CHECK_START = 0,
    CHECK_FIXED = 1,
    CHECK_BANKED = 2,
    CHECK_DECIDE = 3,
    CHECK_RETURNING = 128,
    CHECK_FAILED = 255,
};
constexpr uint16_t CHECK_SHOWN_FRAMES = 120;

static char g_results[2][3];

static bool chip_matches(uint32_t base, const uint8_t (&expected)[4])
{
    for (int i = 0; i < 4; i++)
        if (*static_cast<const uint8_t *>(PortBoardToHost(base + ROM_CHECK_OFFSETS[i])) != expected[i]) return false;
    return true;
}

// False after an NG: the frame then ends before the results are drawn.
static bool check_chip(int chip, uint32_t base, const uint8_t (&expected)[4])
{
    bool ok = chip_matches(base, expected);
    memcpy(g_results[chip], ok ? "OK" : "NG", 3);
    if (!ok) test_words()[TEST_SCREEN_2] = 255;
    return ok;
}

// A fresh press of the test switch; watched every frame so that a switch still held
// from entering test mode does not count.
static bool test_switch_pressed(void)
{
    uint16_t &before = test_words()[TEST_SCREEN_3];
    uint16_t on = PortReadSystemSwitches() & SWITCH_TEST ? 1 : 0;
    bool pressed = on && !before;
    before = on;
    return pressed;
}

void memory_check(void)
{
    put_text(168, 24, "8 . M E M O R Y  C H E C K", 0);
    put_text(152, 80, "ROM 05", 0);
    put_text(152, 96, "ROM 06", 0);
    bool test_pressed = test_switch_pressed();
    uint16_t *w = test_words();
    switch (w[TEST_SCREEN_1]) {
    case CHECK_START:
        memcpy(g_results[0], "  ", 3);
        memcpy(g_results[1], "  ", 3);
        [[fallthrough]];
    case CHECK_FIXED:
        w[TEST_SCREEN_1] = CHECK_BANKED;
        if (!check_chip(0, BOARD_FIXED_ROM, FIXED_ROM_CHECK_BYTES)) return;
        break;
    case CHECK_BANKED:
        PortRomSelectBank(0);
        w[TEST_SCREEN_1] = CHECK_DECIDE;
        if (!check_chip(1, BOARD_BANK_WINDOW, BANKED_ROM_CHECK_BYTES)) return;
        break;
    case CHECK_DECIDE:
        if (w[TEST_SCREEN_2]) {
            w[TEST_SCREEN_1] = CHECK_FAILED;
        } else {
            w[TEST_SCREEN_1] = CHECK_RETURNING;
            w[TEST_VALUE] = CHECK_SHOWN_FRAMES;
        }
        break;
    case CHECK_RETURNING:
        if (w[TEST_VALUE] == 0 || --w[TEST_VALUE] == 0) {
            leave_screen();
            return;
        }
        break;
    default:
        // The results stay up; a set whose check bytes differ must not keep the operator here.
        if (test_pressed) {
            leave_screen();
            return;
        }
        break;
    }
    put_text(216, 80, g_results[0], 0);
    put_text(216, 96, g_results[1], 0);
}
