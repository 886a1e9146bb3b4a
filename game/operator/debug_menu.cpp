/*
 * Runs a small menu as a scheduler task that loops a frame at a time. Pressing the first coin
 * switch while player 1 holds START flips the shown flag and sets the freeze bit to match, so the
 * bit stays set while the rows are up. Opening a row starts its function as another task and hands
 * it the address of the running word; until that word is zero again, this task reads no input and
 * draws nothing.
 */
#include "game/operator/debug_menu.h"

#include "game/main/game_main.h"
#include "game/operator/screen_kit.h"
#include "game/play/play_seams.h"
#include "game/present/display.h"
#include "port/board_io.h"
#include "port/model_render.h"
#include "port/sched.h"

#include <cstring>
#include <initializer_list>

DebugMenuState DebugMenu;

struct DebugMenuRow {
    char text[16];
    TaskFunction function;
};
static_assert(sizeof(DebugMenuRow) == 24, "menu row layout");
// The empty last row is left out of DEBUG_ROWS, so a new entry goes before it.
static const DebugMenuRow k_debug_rows[] = {{"FIELD EDIT", field_editor}, {"", nullptr}};
constexpr int DEBUG_ROWS = sizeof k_debug_rows / sizeof k_debug_rows[0] - 1;

// This board never reports the extra button that opens an entry.
constexpr uint16_t OPEN_ENTRY = INPUT_EXTRA2;

// The bit is changed in both the flags word and its shadow, so the two agree on it.
static void set_freeze(bool on)
{
    for (uint32_t *flags : {PlayWords.game_flags, PlayWords.game_flags_shadow}) {
        if (on)
            *flags |= GAME_FROZEN_BY_MENU;
        else
            *flags &= ~GAME_FROZEN_BY_MENU;
    }
}

// A new press of the first coin switch while player 1 holds START.
static void toggle_on_coin(void)
{
    uint32_t switches = PortReadSystemSwitches();
    bool edge = (switches & 0x01) && !(DebugMenu.previous_switches & 0x01);
    // Stored before the START test, so a coin switch already down when START is pressed is no new
    // edge.
    DebugMenu.previous_switches = switches;
    if (!edge || !holds(0, INPUT_START)) return;
    DebugMenu.shown ^= 1;
    set_freeze(DebugMenu.shown);
}

static void draw_debug_menu(void)
{
    for (int i = 0; i < DEBUG_ROWS; i++) {
        const char *text = k_debug_rows[i].text;
        int length = static_cast<int>(strnlen(text, sizeof k_debug_rows[i].text));
        // Four units per character centre the row: the ten of "FIELD EDIT" start at 120, around
        // 160 like the tile.
        put_text(160 - 4 * length, 128 + 8 * i, text, i == DebugMenu.selected ? 2 : 0);
    }
    TileRecord &tile = DebugMenu.background[current_display_index & 1];
    InitTile(&tile);
    set_packet_colour(tile.code, rgb_word(0, 0, 120));
    tile.xy = screen_xy(114, 126);
    tile.wh = screen_xy(92, 4 + 8 * DEBUG_ROWS);
    PortLinkPrimitive(current_ot_entry(DEBUG_MENU_OT_ENTRY), &tile);
}

static void step_debug_menu(void)
{
    uint16_t pressed = pressed_word(0) | pressed_word(1);
    if (pressed & INPUT_UP)
        DebugMenu.selected = static_cast<uint16_t>(cycle_step(DebugMenu.selected, DEBUG_ROWS - 1, -1));
    if (pressed & INPUT_DOWN)
        DebugMenu.selected = static_cast<uint16_t>(cycle_step(DebugMenu.selected, DEBUG_ROWS - 1, 1));
    draw_debug_menu();
    if (!(pressed & OPEN_ENTRY) || DebugMenu.selected >= DEBUG_ROWS) return;
    DebugMenu.running = static_cast<uint16_t>(PortSchedAdd(k_debug_rows[DebugMenu.selected].function, 1,
                                                           reinterpret_cast<uint64_t>(&DebugMenu.running), 0, 0, 0));
}

// While an entry's task runs the menu only waits, a frame at a time.
void debug_menu_task(uint64_t, uint64_t, uint64_t, uint64_t)
{
    DebugMenu = {};
    for (;;) {
        PortSchedYield();
        if (DebugMenu.running || !(DeveloperFlags & DEVELOPER_DEBUG)) continue;
        toggle_on_coin();
        if (DebugMenu.shown) step_debug_menu();
    }
}
