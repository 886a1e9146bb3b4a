#pragma once
// The operator's test menu: a game thread of its own that watches the test switch,
// takes the cabinet out of the game into a 512x240 menu of test screens, one step a
// frame, and starts the boot sequence again when the operator leaves by its last line.
#include "game/cabinet/eeprom_data.h"

#include <cstdint>

// The test thread's record words (word 80 is words[0]); the configuration screens
// use the same words under their own names.
enum : int {
    TEST_STATE = CONFIG_LEVEL, // 0 enter the menu, 1 settle, 2 the menu, 3 a screen runs
    TEST_SCREEN_1 = CONFIG_STATE,
    TEST_SCREEN_2 = CONFIG_STEP,
    TEST_SCREEN_3 = CONFIG_FRAMES,
    TEST_IN_TEST = 7,
    TEST_VALUE = CONFIG_COIN_WORD,
    TEST_MODE_WORDS = 8, // words 80..95, cleared on entry to the thread and on leaving
};
enum : uint16_t { TEST_MENU_STATE = 2, TEST_SCREEN_STATE = 3 };
enum : uint32_t { SWITCH_TEST = 0x10 };
constexpr int TEST_MENU_LINES = 9;

// Everything the operator screens print goes through here; tests stand in for it.
struct OperatorSeams {
    void (*draw_text)(int x, int y, const char *text, int colour);
};
extern OperatorSeams OperatorIo;

extern uint16_t TestMenuCursor;

void test_mode_thread(void);
void enter_test_mode(void);
void draw_test_menu(void);
void test_menu_step(void);

void input_test_screen(void);
void output_test_screen(void);
void sound_test_screen(void);
void color_test_screen(void);
void cross_hatch_screen(void);
void game_data_screen(void);
void config_screen(void);
void memory_check(void);
