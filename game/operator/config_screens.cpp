/*
 * Runs the operator's configuration menu and its sub-screens, one call per frame. Everything is
 * edited in copies of the coin and game words kept in test_words, and the copies are compared with
 * the live settings to colour what has changed. CONFIG_STATE chooses between menu and sub-screen,
 * while CONFIG_STEP is both the menu cursor and the number of the sub-screen to call. A sub-screen
 * returns by setting the state back to the menu.
 */
#include "game/operator/config_screens.h"

#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/sound_requests.h"
#include "game/operator/screen_kit.h"
#include "game/records/rankings.h"

#include <cstdio>

enum : uint16_t { CONFIG_START = 0, CONFIG_MENU = 1, CONFIG_SUB_SCREEN = 2 };
enum : int { LINE_SYSTEM = 0, LINE_GAME = 1, LINE_DEFAULT = 2, LINE_SAVE = 3 };

struct TextList {
    const char *const *texts;
    int count;
};

// The count is deduced from the array, so a list that grows keeps its range check in list_text
// right.
template <int N>
constexpr TextList text_list(const char *const (&texts)[N])
{
    return {texts, N};
}

// The position in the list is the number stored in the coin word, so a line inserted in the middle
// would change the meaning of settings already saved; FREE PLAY is 17.
static const char *const k_coinage_general[] = {
    "1 COIN  1 CREDIT",  "1 COIN  2 CREDITS", "1 COIN  3 CREDITS", "1 COIN  4 CREDITS", "1 COIN  5 CREDITS",
    "1 COIN  6 CREDITS", "1 COIN  7 CREDITS", "1 COIN  8 CREDITS", "1 COIN  9 CREDITS", "2 COINS 1 CREDIT",
    "3 COINS 1 CREDIT",  "4 COINS 1 CREDIT",  "5 COINS 1 CREDIT",  "6 COINS 1 CREDIT",  "7 COINS 1 CREDIT",
    "8 COINS 1 CREDIT",  "9 COINS 1 CREDIT",  "FREE PLAY"};
// The same stored number reads differently by region: 2 is 2 COINS 1 CREDIT here but 1 COIN  3
// CREDITS in the general list.
static const char *const k_coinage_region4[] = {"1 COIN  1 CREDIT", "1 COIN  2 CREDITS", "2 COINS 1 CREDIT"};
static const char *const k_coinage_region5[] = {"1 COIN  1 CREDIT", "1 COIN  2 CREDITS", "1 COIN  3 CREDITS",
                                                "2 COINS 1 CREDIT"};
static const char *const k_chute_types[] = {"2 CHUTES SINGLE ", "2 CHUTES MULTI", "1 CHUTE  SINGLE "};
static const char *const k_demo_sound[] = {"OFF ", "ON"};
static const char *const k_sound_mode[] = {"MONAURAL", "STEREO (SURROUND)"};
static const char *const k_game_modes[] = {"SINGLE MODE(VS)", "DOUBLE MODE(NOT VS)"};
static const char *const k_rounds[] = {"1 ROUND", "3 ROUNDS", "5 ROUNDS"};

static TextList coinage_list(void)
{
    if (RegionCode == 4) return text_list(k_coinage_region4);
    if (RegionCode == 5) return text_list(k_coinage_region5);
    return text_list(k_coinage_general);
}

// A stored value past its list (the EEPROM is outside input) is shown as its number.
static const char *list_text(TextList list, int index, char (&raw)[8])
{
    if (index >= 0 && index < list.count) return list.texts[index];
    // The result may point into the caller's buffer, which must therefore live until the text is
    // drawn. The widest field holds at most 31, so the number fits.
    snprintf(raw, sizeof raw, "%d", index);
    return raw;
}

struct Field {
    int shift, mask;
};
// Places in the coin word, the mask applying after the shift. A word of 0x0182 holds coinage 2,
// demo sound off, stereo and chute type 1.
constexpr Field COINAGE = {0, 0x1F}, DEMO_SOUND = {6, 1}, SOUND_MODE = {7, 1}, CHUTE_TYPE = {8, 3};
// Places in the game word: 5 means round choice 1, shown as 3 ROUNDS, and game mode 1.
constexpr Field ROUNDS = {0, 3}, GAME_MODE = {2, 1};

constexpr int field_of(uint16_t word, Field f)
{
    return word >> f.shift & f.mask;
}

static uint16_t with_field(uint16_t word, Field f, int value)
{
    // The value is masked too, so one that is too large can't spill into a neighbouring field.
    // Chute type 2 put into 0x0182 gives 0x0282, with the other fields untouched.
    return static_cast<uint16_t>((word & ~(f.mask << f.shift)) | (value & f.mask) << f.shift);
}

static uint16_t factory_coin_word(void)
{
    return factory_coin_settings(RegionCode);
}

// The sub-screens keep their cursor in the CONFIG_FRAMES word, because CONFIG_STEP must go on
// naming the sub-screen while it is open.
static uint16_t &option_cursor(void)
{
    return test_words()[CONFIG_FRAMES];
}

static void move_cursor(uint16_t &cursor, int last)
{
    uint16_t pressed = pressed_word(0);
    if (cursor > last) cursor = static_cast<uint16_t>(last);
    if (pressed & INPUT_UP) cursor = static_cast<uint16_t>(cursor == 0 ? last : cursor - 1);
    if (pressed & INPUT_DOWN) cursor = static_cast<uint16_t>(cursor >= last ? 0 : cursor + 1);
}

static void put_lines(int x, int y, const char *const *lines, int count, int selected)
{
    for (int i = 0; i < count; i++) put_text(x, y + 16 * i, lines[i], i == selected ? 1 : 0);
}

static void put_value(int x, int y, TextList list, int value, int live)
{
    char raw[8];
    // Colour 2 marks an edited value that differs from the setting in force.
    put_text(x, y, list_text(list, value, raw), value != live ? 2 : 0);
}

static void put_page_help(bool on_exit)
{
    put_text(120, 208, "SELECT OPTION  = 1P UP or DOWN", 0);
    if (on_exit) {
        put_text(120, 216, "RETURN TO CONFIGURATION MENU", 6);
        put_text(240, 224, "= 1P SHOT1", 6);
    } else {
        put_text(120, 216, "MODIFY SETTING = 1P LEFT or RIGHT", 0);
        put_text(240, 224, "= 1P SHOT1 or SHOT2", 0);
    }
}

static void put_menu(int cursor)
{
    uint16_t *w = test_words();
    put_text(96, 24, "7 . C O N F I G U R A T I O N   M E N U", 0);
    // DEFAULT is drawn apart from its line number because it has a third colour: the one for
    // changed settings takes precedence over the one for the selected line.
    int default_colour = settings_changed(w[CONFIG_COIN_WORD], w[CONFIG_GAME_WORD]) ? 2
                         : cursor == LINE_DEFAULT                                   ? 1
                                                                                    : 0;
    put_text(232, 88, "DEFAULT", default_colour);
    put_text(168, 216, "SELECT = 1P UP or DOWN", 0);
    if (cursor == LINE_DEFAULT)
        put_text(168, 224, "RESET  = 1P SHOT1 & SHOT2", 2);
    else
        put_text(168, 224, cursor == LINE_SAVE ? "EXIT   = 1P SHOT1" : "START  = 1P SHOT1", 0);
    put_text(192, 56 + 16 * cursor, ">", 1);
    static const char *const k_lines[] = {"1. SYSTEM", "2. GAME", "3.", "4. SAVE & EXIT"};
    put_lines(208, 56, k_lines, 4, cursor);
}

static void put_defaults_in_copies(void)
{
    uint16_t *w = test_words();
    w[CONFIG_COIN_WORD] = factory_coin_word();
    // A zero game word stands for SINGLE MODE(VS) and 1 ROUND. The live settings are not touched
    // here.
    w[CONFIG_GAME_WORD] = 0;
}

// Written at once, and again every frame the buttons stay held.
static void clear_statistics_and_counters(void)
{
    NormalPlayCount = NormalPlayTime = VersusPlayCount = VersusPlayTime = 0;
    put_defaults_in_copies();
    save_play_statistics();
    save_vs_statistics();
    Coins.coin_counter = Coins.service_counter = Coins.free_play_counter = 0;
    save_counters();
}

static void reset_on_default_line(void)
{
    uint16_t held = held_word(0);
    // The held inputs must equal the combination exactly, so one more button blocks it.
    if (held == (INPUT_SHOT1 | INPUT_SHOT2)) {
        put_defaults_in_copies();
    } else if (held == (INPUT_START | INPUT_SHOT1) && holds(1, INPUT_START)) {
        clear_statistics_and_counters();
    } else {
        return;
    }
    // Reached by both combinations: the rankings are reset and saved at once, even if the operator
    // never saves the restored settings.
    reset_rankings(-1);
    save_rankings();
}

void config_menu(void)
{
    uint16_t *w = test_words();
    uint16_t &cursor = w[CONFIG_STEP];
    move_cursor(cursor, LINE_SAVE);
    // A copy of this frame's line is needed because the save branch moves the cursor to
    // LINE_DEFAULT; testing the cursor itself below would run the default line's reset check in
    // that same frame.
    const int line = cursor;
    put_menu(line);
    bool shot1 = pressed_word(0) & INPUT_SHOT1;
    if (line == LINE_SAVE && shot1) {
        w[CONFIG_STATE] = CONFIG_SUB_SCREEN;
        cursor = LINE_DEFAULT; // the sub-screen that saves
    } else if (line <= LINE_GAME && shot1) {
        w[CONFIG_STATE] = CONFIG_SUB_SCREEN;
        // The word is shared by the sub-screens, so it is cleared for the page to open on its
        // first line.
        option_cursor() = 0;
    }
    if (line == LINE_DEFAULT) reset_on_default_line();
}

enum : int { OPTION_COINAGE = 0, OPTION_CHUTE = 1, OPTION_DEMO_SOUND = 2, OPTION_SOUND_MODE = 3, SYSTEM_EXIT = 4 };

static uint16_t step_system_option(uint16_t coin, int option, int step)
{
    switch (option) {
    case OPTION_COINAGE:
        // The upper bound follows the region's list: 2 for region 4, 3 for region 5 and 17
        // elsewhere.
        return with_field(coin, COINAGE, cycle_step(field_of(coin, COINAGE), coinage_list().count - 1, step));
    // The field could hold 3, but there are just three chute types, so the bound is 2.
    case OPTION_CHUTE: return with_field(coin, CHUTE_TYPE, cycle_step(field_of(coin, CHUTE_TYPE), 2, step));
    // An option with two values flips whichever way it is stepped.
    case OPTION_DEMO_SOUND: return coin ^ 1u << DEMO_SOUND.shift;
    case OPTION_SOUND_MODE:
        coin ^= 1u << SOUND_MODE.shift;
        // The music board switches at once, before the change is saved.
        queue_music_command(field_of(coin, SOUND_MODE) ? 0x3001 : 0x3000);
        return coin;
    default: return coin;
    }
}

// Left or SHOT1 steps down, right or SHOT2 up; both may come in one frame.
template <class Step>
static void edit_option(uint16_t &word, int option, Step step)
{
    uint16_t pressed = pressed_word(0);
    if (pressed & (INPUT_LEFT | INPUT_SHOT1)) word = step(word, option, -1);
    // Works on the word the line above may already have changed, so pressing both directions
    // together flips a two-way option twice and leaves it as it was.
    if (pressed & (INPUT_RIGHT | INPUT_SHOT2)) word = step(word, option, 1);
}

static void leave_on_exit_line(int option, int exit_line)
{
    // CONFIG_STEP stays as it is, so the menu comes back with its cursor on the line that opened
    // this page.
    if (option == exit_line && (pressed_word(0) & INPUT_SHOT1)) test_words()[CONFIG_STATE] = CONFIG_MENU;
}

static void put_system_page(int option)
{
    uint16_t coin = test_words()[CONFIG_COIN_WORD];
    put_text(64, 24, "7-1 . S Y S T E M   C O N F I G U R A T I O N", 0);
    put_page_help(option == SYSTEM_EXIT);
    static const char *const k_lines[] = {"1. COIN", "2. CHUTE TYPE", "3. DEMO SOUND", "4. SOUND MODE", "5. EXIT"};
    put_lines(88, 48, k_lines, 5, option);
    // The copy and the live word are read through the same field, so each line is coloured for its
    // own change alone.
    put_value(208, 48, coinage_list(), field_of(coin, COINAGE), field_of(CoinSettings, COINAGE));
    put_value(208, 64, text_list(k_chute_types), field_of(coin, CHUTE_TYPE), field_of(CoinSettings, CHUTE_TYPE));
    put_value(208, 80, text_list(k_demo_sound), field_of(coin, DEMO_SOUND), field_of(CoinSettings, DEMO_SOUND));
    put_value(208, 96, text_list(k_sound_mode), field_of(coin, SOUND_MODE), field_of(CoinSettings, SOUND_MODE));
    put_text(72, 48 + 16 * option, ">", 1);
}

void edit_system_config(void)
{
    uint16_t &option = option_cursor();
    move_cursor(option, SYSTEM_EXIT);
    // Runs after the cursor has moved, so a press acts on the newly chosen line. On the exit line
    // the step returns the word unchanged, which leaves SHOT1 free to close the page.
    edit_option(test_words()[CONFIG_COIN_WORD], option, step_system_option);
    leave_on_exit_line(option, SYSTEM_EXIT);
    put_system_page(option);
}

enum : int { OPTION_GAME_MODE = 0, OPTION_ROUNDS = 1, GAME_EXIT = 2 };

static uint16_t step_game_option(uint16_t game, int option, int step)
{
    if (option == OPTION_GAME_MODE) return game ^ 1u << GAME_MODE.shift;
    // Choices 0 to 2 stand for 1, 3 and 5 rounds. The field could also hold 3, which list_text
    // would show as a bare number.
    if (option == OPTION_ROUNDS) return with_field(game, ROUNDS, cycle_step(field_of(game, ROUNDS), 2, step));
    return game;
}

void edit_game_config(void)
{
    uint16_t &option = option_cursor();
    static const char *const k_lines[] = {"1. GAME MODE", "2. MAX-ROUND(VS)", "3. EXIT"};
    // The lines show last frame's choice; the marker below shows this frame's.
    put_lines(88, 48, k_lines, 3, option);
    move_cursor(option, GAME_EXIT);
    uint16_t &game = test_words()[CONFIG_GAME_WORD];
    edit_option(game, option, step_game_option);
    // The new state takes effect on the next call, so the rest of this page is still drawn.
    leave_on_exit_line(option, GAME_EXIT);
    put_text(80, 24, "7-2 . G A M E   C O N F I G U R A T I O N", 0);
    put_page_help(option == GAME_EXIT);
    put_value(248, 48, text_list(k_game_modes), field_of(game, GAME_MODE), field_of(GameSettings, GAME_MODE));
    put_value(248, 64, text_list(k_rounds), field_of(game, ROUNDS), field_of(GameSettings, ROUNDS));
    put_text(72, 48 + 16 * option, ">", 1);
}

// Indexed by CONFIG_STEP, so the first two entries must keep the order of the menu's first two
// lines.
static void (*const k_sub_screens[])(void) = {edit_system_config, edit_game_config, save_settings, show_saving_screen};

void config_screen(void)
{
    uint16_t *w = test_words();
    switch (w[CONFIG_STATE]) {
    // The first call takes the copies and goes straight on to the menu, so no frame passes without
    // a picture. Coming back from a sub-screen skips this state, which keeps unsaved edits.
    case CONFIG_START:
        w[CONFIG_STATE] = CONFIG_MENU;
        w[CONFIG_STEP] = 0;
        option_cursor() = 0;
        w[CONFIG_COIN_WORD] = CoinSettings;
        w[CONFIG_GAME_WORD] = GameSettings;
        config_menu();
        break;
    case CONFIG_MENU: config_menu(); break;
    default:
        // A step past the table falls back to the menu, where move_cursor brings it into range
        // again.
        if (w[CONFIG_STEP] < 4)
            k_sub_screens[w[CONFIG_STEP]]();
        else
            w[CONFIG_STATE] = CONFIG_MENU;
        break;
    }
}
