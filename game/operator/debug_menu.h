#pragma once
// The developers' debug menu over a frozen game, allowed by the operator code, and its
// one entry, the field editor: either player's cells and piece codes changed by hand.
#include "game/present/packets.h"

#include <cstdint>

constexpr uint32_t DEVELOPER_DEBUG = 0x2;
constexpr uint32_t GAME_FROZEN_BY_MENU = 0x2;
constexpr int DEBUG_MENU_OT_ENTRY = 5;

struct DebugMenuState {
    uint16_t selected;
    uint8_t shown;
    uint32_t previous_switches;
    uint16_t running; // 1 while the row's task runs; the task clears it
    TileRecord background[2];
};
extern DebugMenuState DebugMenu;

enum : uint8_t { EDIT_KIND = 0, EDIT_ATTR = 1, EDIT_ITEM = 2 };
enum : uint8_t { MODE_CELL = 0, MODE_BRUSH = 1, MODE_ACTIVE_PIECE = 2, MODE_NEXT_PIECE = 3 };

struct FieldEditorState {
    uint8_t player;
    uint8_t column; // 1..10
    uint8_t row;    // 1..20, 1 at the bottom
    uint8_t field;  // the value's field the editing modes change
    uint8_t mode;
    uint16_t brush;
    uint16_t saved; // the cell under the cursor as it was
    LineRecord line[2];
    TileRecord tile[2];
};
extern FieldEditorState FieldEditor;

void debug_menu_task(uint64_t, uint64_t, uint64_t, uint64_t);
// First argument: the address of the menu's running word.
void field_editor(uint64_t running_word, uint64_t, uint64_t, uint64_t);
