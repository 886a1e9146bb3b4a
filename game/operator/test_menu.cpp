/*
 * One thread loop drives everything: while TEST_IN_TEST is 0 it polls the switch through
 * enter_test_mode, and afterwards it runs one test_menu_step a frame. TEST_STATE goes from 0
 * through 1 to the menu and on to a running screen, and leave_screen brings it back to the menu.
 * The cursor set in the menu is also the index of the running screen. Leaving by the last line
 * zeroes the thread's words, which returns the loop to polling.
 */
#include "game/operator/test_menu.h"

#include "game/cabinet/coins.h"
#include "game/cabinet/sound_requests.h"
#include "game/flow/boot.h"
#include "game/operator/screen_kit.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/fade.h"
#include "game/present/text.h"
#include "port/board_io.h"
#include "port/frame_hook.h"
#include "port/view_shims.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgte/gte.h"

#include <cstring>

OperatorSeams OperatorIo = {draw_text};
uint16_t TestMenuCursor;

struct MenuLine {
    int16_t y;
    const char *text;
};
static const MenuLine k_menu_lines[TEST_MENU_LINES] = {
    {48, "1.  INPUT"},          {64, "2.  OUTPUT"},           {80, "3.  SOUND"},
    {96, "4.  COLOR"},          {112, "5.  DOT CROSS HATCH"}, {128, "6.  GAME DATA"},
    {144, "7.  CONFIGURATION"}, {160, "8.  MEMORY CHECK"},    {176, "9.  EXIT"},
};
enum { CONFIGURATION_LINE = 6, EXIT_LINE = 8 };

// Indexed by TestMenuCursor, so the order must follow k_menu_lines; the exit line has no entry.
static void (*const k_screens[EXIT_LINE])(void) = {
    input_test_screen,  output_test_screen, sound_test_screen, color_test_screen,
    cross_hatch_screen, game_data_screen,   config_screen,     memory_check,
};

// The end is excluded: clearing up to TEST_IN_TEST leaves that flag standing, and with it test
// mode.
static void clear_words(int first, int end)
{
    uint16_t *w = test_words();
    for (int i = first; i < end; i++) w[i] = 0;
}

void leave_screen(void)
{
    // State 2 rather than 0, since 0 would send the cursor back to the first line.
    test_words()[TEST_STATE] = TEST_MENU_STATE;
    clear_words(TEST_SCREEN_1, TEST_IN_TEST);
}

bool common_exit(void)
{
    put_text(160, 216, "EXIT = 1P START & SHOT1", 0);
    if (!holds(0, INPUT_START | INPUT_SHOT1)) return false;
    leave_screen();
    return true;
}

bool settings_changed(uint16_t coin, uint16_t game)
{
    return coin != factory_coin_settings(RegionCode) || game != 0;
}

// The screen centred on the geometry offset, each buffer drawing where the other is shown.
static void set_screen_mode(int width)
{
    PortGraphicsInit(width, 240, 0, 0, 0);
    SetGeometryOffset(width / 2, 128);
    set_display_buffers(width, 240);
    // Turns the picture back on after clear_video has masked it, so a clear must be followed by a
    // mode set.
    SetDispMask(1);
}

static void clear_video(int16_t width, int16_t height)
{
    RECT area = {0, 0, width, height};
    ClearImage(&area, 0, 0, 0);
    SetDispMask(0);
}

// The chutes locked and every coin and credit in flight dropped; the counter pulses
// still owed go on being sent.
static void hold_coins(void)
{
    Coins.lockout_mask = 3;
    Coins.service_switch = 0;
    Coins.coin_switch[0] = Coins.coin_switch[1] = 0;
    Coins.coins[0] = Coins.coins[1] = 0;
    Coins.credits[0] = Coins.credits[1] = 0;
    Coins.press_timer[0] = Coins.press_timer[1] = 0;
    Coins.counter_test_state = Coins.counter_test_timer = 0;
    PortLockoutOutputClear(LATCH_CHUTE1);
    PortLockoutOutputClear(LATCH_CHUTE2);
}

void enter_test_mode(void)
{
    // With the switch off nothing is touched, so the thread can call this every frame.
    if (!(PortReadSystemSwitches() & SWITCH_TEST)) return;
    test_words()[TEST_IN_TEST] = 1;
    for (PlayerRecord &p : PlayerRecords) p.flags &= ~PF_GAME_OVER_BANNER;
    clear_video(768, 480);
    PortFrameHook(0);
    set_screen_mode(512);
    stop_fade();
    queue_music_command(0);
    stop_all_voices();
    SystemMode = 1;
    AttractActive = 0;
    kill_game_thread(0);
    kill_game_thread(1);
    save_counters();
    hold_coins();
}

// With the test switch still on, the next frame enters test mode again.
static void leave_test_mode(void)
{
    clear_video(1023, 511);
    start_game_thread(0, boot_thread);
    clear_words(0, TEST_MODE_WORDS);
    PortFrameHook(0);
    set_screen_mode(320);
}

static int menu_line_colour(int line)
{
    // The cursor's colour wins, so a changed configuration shows its own colour just while another
    // line is selected.
    if (line == TestMenuCursor) return 1;
    if (line == CONFIGURATION_LINE && settings_changed(CoinSettings, GameSettings)) return 2;
    return 0;
}

void draw_test_menu(void)
{
    for (int i = 0; i < 2; i++) {
        // Both buffers need the black background, since they are shown in turn.
        DrawEnvironment &d = display_buffer(i)->draw;
        d.r0 = d.g0 = d.b0 = 0;
    }
    uint16_t pressed = pressed_word(0);
    if (pressed & INPUT_UP) TestMenuCursor = TestMenuCursor == 0 ? EXIT_LINE : TestMenuCursor - 1;
    if (pressed & INPUT_DOWN) TestMenuCursor = TestMenuCursor >= EXIT_LINE ? 0 : TestMenuCursor + 1;
    put_text(184, 24, "T E S T  M E N U", 0);
    put_text(168, 216, "SELECT = 1P UP or DOWN", 0);
    put_text(168, 224, "START  = 1P SHOT1", 0);
    put_text(160, 48 + 16 * TestMenuCursor, ">", 1);
    for (int i = 0; i < TEST_MENU_LINES; i++)
        put_text(184, k_menu_lines[i].y, k_menu_lines[i].text, menu_line_colour(i));
    if (!(pressed & INPUT_SHOT1)) return;
    if (TestMenuCursor == EXIT_LINE) {
        leave_test_mode();
        return;
    }
    // Screens take a zero word as their first frame, so what the last one left must be gone before
    // the next starts.
    clear_words(TEST_SCREEN_1, TEST_IN_TEST);
    test_words()[TEST_STATE] = TEST_SCREEN_STATE;
}

void test_menu_step(void)
{
    uint16_t *w = test_words();
    switch (w[TEST_STATE]) {
    case 0:
        w[TEST_STATE] = 1;
        TestMenuCursor = 0;
        break;
    case 1: w[TEST_STATE] = TEST_MENU_STATE; break;
    case TEST_MENU_STATE: draw_test_menu(); break;
    default:
        // Guards k_screens, which has just EXIT_LINE entries.
        if (TestMenuCursor < EXIT_LINE) k_screens[TestMenuCursor]();
        break;
    }
}

void test_mode_thread(void)
{
    clear_words(0, TEST_MODE_WORDS);
    for (;;) {
        // Entering takes a frame of its own: with the switch seen in frame 1, frames 2 and 3 move
        // the state from 0 to 1 to 2, and the menu is first drawn in frame 4.
        if (test_words()[TEST_IN_TEST] == 0)
            enter_test_mode();
        else
            test_menu_step();
        sleep_frames(1);
    }
}
