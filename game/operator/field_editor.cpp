// The field editor: a cursor on either player's field whose cell, brush, next piece or
// active piece is edited field by field, drawn as a line from the cursor's projected
// point to a small panel of the value's fields.
#include "game/operator/debug_format.h"
#include "game/operator/debug_menu.h"
#include "game/operator/screen_kit.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "port/model_render.h"
#include "port/sched.h"
#include "quon/libgte/gte.h"

FieldEditorState FieldEditor;

// Extra buttons this board never reports.
constexpr uint16_t EDIT_ACTIVE_PIECE = INPUT_EXTRA3, EDIT_PAINT = INPUT_EXTRA2, EDIT_END = INPUT_EXTRA1;
constexpr uint32_t RIGHT_HAND_LAYOUT = 0x100 | 0x8;

static PlayerRecord &edited_player(void)
{
    return PlayerRecords[FieldEditor.player & 1];
}

// Row and column index the array directly from 1, so both must be set before the first call.
static FieldCell &cursor_cell(void)
{
    return edited_player().field.cell[FieldEditor.row][FieldEditor.column];
}

// The saved value belongs to the old player's cell, so it goes back before the player flips;
// afterwards the cell at the same row and column of the other field is taken up.
static void switch_player(void)
{
    cursor_cell() = FieldEditor.saved;
    FieldEditor.player ^= 1;
    FieldEditor.saved = cursor_cell();
}

// A mode lasts only while its button is held, and the first match wins: SHOT2 with SHOT3 gives the
// brush.
static uint8_t editor_mode(uint16_t held)
{
    if (held & INPUT_SHOT2) return MODE_BRUSH;
    if (held & EDIT_ACTIVE_PIECE) return MODE_ACTIVE_PIECE;
    if (held & INPUT_SHOT3) return MODE_NEXT_PIECE;
    return MODE_CELL;
}

// Takes an int, so that a step from 1 down to 0 is caught before the narrowing to eight bits.
static uint8_t clamp(int value, int low, int high)
{
    return static_cast<uint8_t>(value < low ? low : value > high ? high : value);
}

// Painting and clearing change the saved value too, so they stay when the cursor moves on.
static void edit_cell(uint16_t pressed, uint16_t held)
{
    FieldEditorState &e = FieldEditor;
    int row = e.row + (pressed & INPUT_UP ? 1 : 0) - (pressed & INPUT_DOWN ? 1 : 0);
    int column = e.column + (pressed & INPUT_RIGHT ? 1 : 0) - (pressed & INPUT_LEFT ? 1 : 0);
    e.row = clamp(row, 1, 20);
    e.column = clamp(column, 1, 10);
    e.saved = cursor_cell();
    if (held & EDIT_PAINT) e.saved = e.brush;
    // Tested last, so clearing wins over painting; both go by held buttons and leave a trail as
    // the cursor moves.
    if (held & INPUT_SHOT1) e.saved = 0;
    cursor_cell() = e.saved;
}

struct ValueField {
    int shift, last;
};
// Kind is bits 0-3 with values 0 to 8, attribute bits 4-7 with 0 to 6, and the item mark bit 8.
static const ValueField k_value_fields[3] = {{0, 8}, {4, 6}, {8, 1}};

// Up and Down choose the field, Left and Right change it, and the other bits pass through: in
// 0x123 with the attribute chosen, v is 2, and a step to 3 returns 0x133.
static uint16_t edit_value(uint16_t value, uint16_t pressed)
{
    FieldEditorState &e = FieldEditor;
    if (pressed & INPUT_UP) e.field = static_cast<uint8_t>(cycle_step(e.field, EDIT_ITEM, -1));
    if (pressed & INPUT_DOWN) e.field = static_cast<uint8_t>(cycle_step(e.field, EDIT_ITEM, 1));
    const ValueField &f = k_value_fields[e.field];
    uint16_t mask = static_cast<uint16_t>((e.field == EDIT_ITEM ? 1 : 0xF) << f.shift);
    int v = (value & mask) >> f.shift;
    if (e.field == EDIT_ITEM) {
        if (pressed & (INPUT_LEFT | INPUT_RIGHT)) v ^= 1;
    } else {
        if (pressed & INPUT_LEFT) v = cycle_step(v, f.last, -1);
        if (pressed & INPUT_RIGHT) v = cycle_step(v, f.last, 1);
    }
    return static_cast<uint16_t>((value & ~mask) | (v << f.shift & mask));
}

// Returns a reference, so edit_frame writes through it into the brush or the player's record, and
// draw_editor shows the same word.
static uint16_t &edited_value(void)
{
    PlayerRecord &p = edited_player();
    switch (FieldEditor.mode) {
    case MODE_BRUSH: return FieldEditor.brush;
    case MODE_ACTIVE_PIECE: return p.active_piece;
    case MODE_NEXT_PIECE: return p.next_piece;
    default: return FieldEditor.saved;
    }
}

static void edit_frame(uint16_t pressed, uint16_t held)
{
    FieldEditorState &e = FieldEditor;
    e.mode = editor_mode(held);
    // Undoes the last frame's brush trial before the cursor can move or the mode change.
    cursor_cell() = e.saved;
    if (e.mode == MODE_CELL) {
        edit_cell(pressed, held);
        return;
    }
    uint16_t &value = edited_value();
    // Piece codes change in the player's record at once; no copy is kept to restore them.
    value = edit_value(value, pressed);
    // The brush is tried out in the cell under the cursor; the cell comes back after.
    if (e.mode == MODE_BRUSH) cursor_cell() = e.brush;
}

// The cursor's point in the player's field space; the piece modes point at the piece.
static ShortVector cursor_point(void)
{
    const PlayerRecord &p = edited_player();
    int column = FieldEditor.column, row = FieldEditor.row;
    if (FieldEditor.mode == MODE_NEXT_PIECE) {
        column = 5;
        row = 22;
    } else if (FieldEditor.mode == MODE_ACTIVE_PIECE) {
        column = p.x + 1;
        // The signed shift takes the upper 16 bits as the row: 0x00150000 gives 21, less 2 is 19.
        row = (static_cast<int32_t>(p.y) >> 16) - 2;
    }
    // Cells are 14 units apart and the columns lie evenly about zero: column 1 gives x -63, column
    // 10 gives 63, and row 1 gives y 21.
    return {static_cast<int16_t>(14 * column - 77), static_cast<int16_t>(14 * row + 7), 5, 0};
}

static uint32_t projected_cursor(void)
{
    const TransformMatrix *m = reinterpret_cast<const TransformMatrix *>(&edited_player().field_matrix);
    SetRotationMatrix(m);
    SetTranslationVector(m);
    ShortVector v = cursor_point();
    LoadVertex0(&v);
    PerspectiveTransformCore();
    uint32_t xy;
    ReadScreenXY(&xy);
    return xy;
}

static void put_field_line(int x, int y, const char *label, const char *value, int field)
{
    // In cell mode the directions move the cursor, so no field is highlighted.
    int colour = FieldEditor.mode != MODE_CELL && FieldEditor.field == field ? 2 : 0;
    put_text(x, y, label, colour);
    put_text(x + 40, y, value, colour);
}

static void draw_editor(void)
{
    FieldEditorState &e = FieldEditor;
    int b = current_display_index & 1;
    bool right = *PlayWords.game_flags & RIGHT_HAND_LAYOUT;
    int shift = right ? 100 : 0;
    LineRecord &line = e.line[b];
    InitLine(&line);
    set_packet_colour(line.code, b ? rgb_word(255, 255, 255) : rgb_word(150, 150, 255));
    line.xy0 = projected_cursor();
    // The line ends at the panel's left side for player 1 and at its right side for player 2.
    line.xy1 = screen_xy((e.player & 1 ? 94 : 26) + shift, 142);
    TileRecord &tile = e.tile[b];
    InitTile(&tile);
    set_packet_colour(tile.code, rgb_word(0, 0, 120));
    tile.xy = screen_xy(28 + shift, 142);
    tile.wh = screen_xy(68, 28);
    PortLinkPrimitive(current_ot_entry(DEBUG_MENU_OT_ENTRY), &line);
    PortLinkPrimitive(current_ot_entry(DEBUG_MENU_OT_ENTRY), &tile);
    uint16_t value = edited_value();
    char number[3][3];
    format_decimal_space(number[0], value & 0xF, 2);
    format_decimal_space(number[1], value >> 4 & 0xF, 2);
    put_field_line(30 + shift, 144, "KIND:", number[0], EDIT_KIND);
    put_field_line(30 + shift, 152, "ATTR:", number[1], EDIT_ATTR);
    put_field_line(30 + shift, 160, "ITEM:", value & PIECE_ITEM_MARK ? "ON" : "OFF", EDIT_ITEM);
}

// False when the editor is asked to end.
static bool editor_frame(void)
{
    uint16_t pressed = pressed_word(0) | pressed_word(1), held = held_word(0) | held_word(1);
    // The menu does not watch the coin switch while the editor runs, so a press is free to mean
    // the other player.
    if (pressed & INPUT_COIN1) switch_player();
    edit_frame(pressed, held);
    draw_editor();
    return !(pressed & EDIT_END);
}

void field_editor(uint64_t running_word, uint64_t, uint64_t, uint64_t)
{
    FieldEditor = {};
    FieldEditor.column = FieldEditor.row = 1;
    FieldEditor.saved = cursor_cell();
    while (*PlayWords.game_flags & GAME_FROZEN_BY_MENU) {
        PortSchedYield();
        if (!editor_frame()) break;
    }
    // A brush tried out under the cursor must not stay in the field.
    cursor_cell() = FieldEditor.saved;
    // The menu task waits through this sleep too, as only the zero written afterwards releases it.
    PortSchedSleep(2);
    *reinterpret_cast<uint16_t *>(running_word) = 0;
}
