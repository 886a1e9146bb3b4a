// The debug formatters, the debug menu over a frozen game and the field editor, run as
// the scheduler's tasks with injected input words (the editor's own buttons are
// extra bits the cabinet never reports).
#include "game/operator/debug_format.h"
#include "game/operator/debug_menu.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "operator_fixture.h"
#include "port/model_render.h"
#include "port/sched.h"
#include "quon/libgte/gte.h"
#include "tests/present/ot_walk.h"

// Checks the text formatters on guarded buffers, then drives the debug menu task through the
// scheduler one frame at a time. A frame injects the inputs, flips to a cleared ordering table and
// runs one scheduler pass, so the recorded text and the packets read afterwards belong to that
// last pass alone. The menu needs the developer flag and a coin edge under START; EXTRA2 then
// starts the editor, and EXTRA1 on the second player's side ends it. Presses count as edges, which
// is why the tests put a released frame between repeated presses. Cursor, brush and edited pieces
// are read straight from the shared records.
TEST(DebugFormat, Table)
{
    struct Case {
        char kind; // s space, z zero, h hex
        int64_t value;
        // A width too small keeps the rightmost characters: 123 at width 2 gives "23", and -123 at
        // width 3 loses its sign. Zero padding goes in front of the sign, so -7 at width 4 is
        // "00-7".
        int width;
        const char *text;
    } cases[] = {
        {'s', 7, 2, " 7"},
        {'s', -7, 2, "-7"},
        {'s', 0, 3, "  0"},
        {'s', -7, 4, "  -7"},
        {'s', 123, 2, "23"},
        {'s', -123, 3, "123"},
        {'s', INT32_MIN, 11, "-2147483648"},
        {'s', INT32_MAX, 10, "2147483647"},
        {'s', 5, 0, ""},
        {'z', 7, 2, "07"},
        {'z', -7, 4, "00-7"},
        {'z', 42, 5, "00042"},
        {'z', INT32_MIN, 12, "0-2147483648"},
        {'h', 0x1AB, 3, "1AB"},
        {'h', 0xBEEF, 2, "EF"},
        {'h', 0xDEADBEEF, 8, "DEADBEEF"},
        {'h', 0xDEADBEEF, 10, "00DEADBEEF"},
        {'h', 0, 1, "0"},
    };
    for (const Case &c : cases) {
        char buffer[16];
        // The fill makes a missing NUL or an overrun visible. The widest case puts its NUL at
        // index 12 and the guard byte at 13, inside the 16.
        memset(buffer, '#', sizeof buffer);
        if (c.kind == 's') format_decimal_space(buffer, static_cast<int32_t>(c.value), c.width);
        if (c.kind == 'z') format_decimal_zero(buffer, static_cast<int32_t>(c.value), c.width);
        if (c.kind == 'h') format_hex(buffer, static_cast<uint32_t>(c.value), c.width);
        EXPECT_STREQ(buffer, c.text) << c.kind << " " << c.value << " width " << c.width;
        EXPECT_EQ(buffer[c.width + 1], '#') << "nothing past the NUL";
    }
}

TEST(DebugFormat, Bits)
{
    // The highest bit comes first, so 5 over four bits is 0101, "-O-O". With a count of 34 the two
    // leading places lie beyond the 32-bit value and must print as dashes; a plain shift that far
    // is undefined in C++.
    struct Case {
        uint32_t value;
        int count;
        const char *text;
    } cases[] = {{5, 4, "-O-O"},
                 {0x80000001u, 32, "O------------------------------O"},
                 {3, 0, ""},
                 {1, 34, "---------------------------------O"}};
    for (const Case &c : cases) {
        char buffer[40];
        char *end = format_bits(buffer, c.value, c.count);
        EXPECT_STREQ(buffer, c.text);
        // The returned pointer stands on the NUL, so a count of 0 hands back the start of the
        // buffer.
        EXPECT_EQ(end, buffer + strlen(c.text));
    }
}

class Debug : public OperatorTest {
  protected:
    void SetUp() override
    {
        OperatorTest::SetUp();
        reset_play_seams();
        PortSchedReset();
        PortSchedAdd(debug_menu_task, 0, 0, 0, 0, 0);
        memset(PlayerRecords, 0, sizeof PlayerRecords);
        // An idle frame gives the task its first pass before a test presses anything.
        frame();
    }
    void TearDown() override
    {
        // The task must leave the scheduler before the base fixture is torn down, or it would stay
        // registered after the test.
        PortSchedReset();
        OperatorTest::TearDown();
    }
    // One frame: the inputs of its vertical blank, then one scheduler pass into a fresh table.
    void frame(uint16_t p1 = 0, uint16_t p2 = 0, uint32_t system = 0)
    {
        set_system(system);
        // Besides working out the press edges, this empties the recorded text, so a check after
        // frame() sees what this pass printed and nothing older.
        set_input(p1, p2);
        current_display_index ^= 1;
        current_display_buffer = display_buffer(current_display_index);
        // Clearing has to follow the flip: the pass links its packets into the buffer just made
        // current, and the same buffer is read back afterwards.
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
        PortSchedRun();
    }
    // A coin-1 press and release while player 1 holds START.
    void toggle_menu()
    {
        // The menu reacts to bit 0x01 of the system word; the coin bit in the player's word is
        // what the editor uses to switch players. The last idle frame lets go of START as well, so
        // a second call is a new press.
        frame(INPUT_START | INPUT_COIN1, 0, 0x01);
        frame(INPUT_START);
        frame();
    }
    uint32_t flags()
    {
        return *PlayWords.game_flags;
    }
    std::vector<LinkedPacket> entry5()
    {
        return entry_packets(current_display_buffer, DEBUG_MENU_OT_ENTRY);
    }
    // Two frames are needed: the press marks the entry as running, and the editor's text first
    // appears in the pass after it.
    void open_editor()
    {
        DeveloperFlags = DEVELOPER_DEBUG;
        toggle_menu();
        frame(INPUT_EXTRA2);
        frame();
    }
    // The row comes before the column, and rows count upwards: cell(0, 2, 1) is the cell above the
    // cursor's starting place.
    FieldCell &cell(int player, int row, int column)
    {
        return PlayerRecords[player].field.cell[row][column];
    }
};

TEST_F(Debug, WithoutTheDeveloperFlagTheMenuNeverShows)
{
    // These are the presses that open the menu in the other tests; here the base fixture has left
    // DeveloperFlags at 0.
    toggle_menu();
    frame(INPUT_UP | INPUT_DOWN | INPUT_EXTRA2, INPUT_EXTRA2, 0x01);
    EXPECT_FALSE(DebugMenu.shown);
    EXPECT_EQ(flags() & GAME_FROZEN_BY_MENU, 0u);
    EXPECT_TRUE(Printed.empty());
    EXPECT_TRUE(entry5().empty());
}

TEST_F(Debug, ACoinEdgeWithStartTogglesTheMenuAndTheFreeze)
{
    DeveloperFlags = DEVELOPER_DEBUG;
    frame(INPUT_COIN1, 0, 0x01);
    frame();
    EXPECT_FALSE(DebugMenu.shown) << "no START held";
    frame(INPUT_START);
    // START is already down from the frame before, so the coin alone has to be an edge.
    frame(INPUT_START, 0, 0x01);
    EXPECT_TRUE(DebugMenu.shown);
    EXPECT_EQ(flags() & GAME_FROZEN_BY_MENU, GAME_FROZEN_BY_MENU);
    EXPECT_EQ(*PlayWords.game_flags_shadow & GAME_FROZEN_BY_MENU, GAME_FROZEN_BY_MENU);
    EXPECT_EQ(Printed, (std::vector<Text>{{120, 128, 2, "FIELD EDIT"}}));
    std::vector<LinkedPacket> tile = entry5();
    ASSERT_EQ(tile.size(), 1u);
    EXPECT_EQ(tile[0].code(), 0x60);
    // Packet colours hold red in the low byte and blue in the high one, so this is a dark blue.
    // The position and size words hold x or width in the low half and y or height in the high
    // half; the tile starts 6 left of the text and 2 above it.
    EXPECT_EQ(tile[0].words()[0] & 0xFFFFFF, 0x780000u);
    EXPECT_EQ(tile[0].words()[1], 114u | 126u << 16);
    EXPECT_EQ(tile[0].words()[2], 92u | 12u << 16);
    frame(INPUT_START, 0, 0x01);
    EXPECT_TRUE(DebugMenu.shown) << "a held switch is one edge";
    // This frame also releases the coin switch, without which the next toggle would find no edge.
    frame(INPUT_UP);
    EXPECT_EQ(DebugMenu.selected, 0) << "one row: up and down wrap onto it";
    toggle_menu();
    EXPECT_FALSE(DebugMenu.shown);
    EXPECT_EQ(flags() & GAME_FROZEN_BY_MENU, 0u);
    EXPECT_EQ(*PlayWords.game_flags_shadow & GAME_FROZEN_BY_MENU, 0u);
    EXPECT_TRUE(Printed.empty());
}

TEST_F(Debug, TheEntryRunsTheEditorUntilItEnds)
{
    DeveloperFlags = DEVELOPER_DEBUG;
    toggle_menu();
    frame(INPUT_EXTRA2, 0);
    EXPECT_EQ(DebugMenu.running, 1);
    frame();
    EXPECT_TRUE(printed({30, 144, 0, "KIND:"}));
    EXPECT_FALSE(find("FIELD EDIT")) << "the menu waits while the editor runs";
    // The ending press leaves the count at 1. Two more passes bring it to 0, and the pass after
    // those draws the menu again.
    frame(0, INPUT_EXTRA1);
    EXPECT_EQ(DebugMenu.running, 1);
    frame();
    frame();
    EXPECT_EQ(DebugMenu.running, 0) << "two passes after the end";
    frame();
    EXPECT_TRUE(find("FIELD EDIT"));
    EXPECT_FALSE(find("KIND:"));
}

TEST_F(Debug, TheEditorEndsWhenTheFreezeIsLifted)
{
    open_editor();
    toggle_menu();
    EXPECT_TRUE(find("KIND:")) << "the menu does not toggle while the editor runs";
    *PlayWords.game_flags &= ~GAME_FROZEN_BY_MENU;
    // The freeze bit is cleared by hand here, with no button pressed; three frames are allowed, as
    // many as the EXTRA1 exit takes.
    frame();
    frame();
    frame();
    EXPECT_EQ(DebugMenu.running, 0);
    EXPECT_FALSE(find("KIND:"));
}

TEST_F(Debug, TheCursorStaysOnTheField)
{
    open_editor();
    // Starting at column 1, row 1, the cursor stops at the edges and does not wrap: 25 presses of
    // UP end on row 20, and 12 of RIGHT on column 10.
    struct Move {
        uint16_t press;
        int times;
        int column, row;
    } moves[] = {{INPUT_DOWN, 3, 1, 1},     {INPUT_LEFT, 2, 1, 1},   {INPUT_UP, 25, 1, 20},
                 {INPUT_RIGHT, 12, 10, 20}, {INPUT_DOWN, 4, 10, 16}, {INPUT_LEFT, 9, 1, 16}};
    for (const Move &m : moves) {
        for (int i = 0; i < m.times; i++) {
            frame(m.press);
            frame();
        }
        EXPECT_EQ(FieldEditor.column, m.column) << "press " << m.press;
        EXPECT_EQ(FieldEditor.row, m.row) << "press " << m.press;
    }
}

TEST_F(Debug, Shot1ClearsTheCellAndTheCoinSwitchesPlayers)
{
    // The low digit is the kind and the next one the attribute, so 0x25 shows as kind 5, attribute
    // 2.
    cell(0, 1, 1) = 0x25;
    cell(0, 2, 1) = 0x07;
    cell(1, 2, 1) = 0x13;
    open_editor();
    EXPECT_TRUE(printed({70, 144, 0, " 5"})) << "the cell's kind";
    EXPECT_TRUE(printed({70, 152, 0, " 2"})) << "the cell's attribute";
    EXPECT_TRUE(printed({70, 160, 0, "OFF"}));
    frame(INPUT_SHOT1);
    frame();
    EXPECT_EQ(cell(0, 1, 1), 0);
    frame(INPUT_UP);
    EXPECT_EQ(cell(0, 1, 1), 0) << "cleared for good";
    EXPECT_EQ(cell(0, 2, 1), 0x07);
    // The cursor keeps its place when the player changes: it stands on row 2, so the other field's
    // 0x13 is shown as kind 3.
    frame(INPUT_COIN1);
    frame();
    EXPECT_EQ(FieldEditor.player, 1);
    EXPECT_TRUE(printed({70, 144, 0, " 3"}));
    EXPECT_EQ(cell(1, 2, 1), 0x13);
    EXPECT_EQ(cell(0, 2, 1), 0x07);
}

TEST_F(Debug, ValueFieldsWrap)
{
    open_editor();
    // Next-piece mode while SHOT3 is held: the next piece's fields.
    PlayerRecords[0].next_piece = 0x0008;
    // Each row starts from the code the row before left. Kind runs 0 to 8 in the low digit,
    // attribute 0 to 6 in the next, and item is bit 0x100: LEFT on attribute 0 turns 0x0007 into
    // 0x0067.
    struct Edit {
        uint16_t press;
        uint16_t code;
        int field;
    } edits[] = {
        {INPUT_RIGHT, 0x0000, EDIT_KIND}, {INPUT_LEFT, 0x0008, EDIT_KIND}, {INPUT_LEFT, 0x0007, EDIT_KIND},
        {INPUT_DOWN, 0x0007, EDIT_ATTR},  {INPUT_LEFT, 0x0067, EDIT_ATTR}, {INPUT_RIGHT, 0x0007, EDIT_ATTR},
        {INPUT_RIGHT, 0x0017, EDIT_ATTR}, {INPUT_DOWN, 0x0017, EDIT_ITEM}, {INPUT_LEFT, 0x0117, EDIT_ITEM},
        {INPUT_RIGHT, 0x0017, EDIT_ITEM}, {INPUT_DOWN, 0x0017, EDIT_KIND}, {INPUT_UP, 0x0017, EDIT_ITEM},
        {INPUT_UP, 0x0017, EDIT_ATTR},
    };
    for (const Edit &e : edits) {
        frame(INPUT_SHOT3 | e.press);
        // SHOT3 stays down while the direction is released, so the mode lasts through all the
        // edits.
        frame(INPUT_SHOT3);
        EXPECT_EQ(PlayerRecords[0].next_piece, e.code) << "press " << e.press;
        EXPECT_EQ(FieldEditor.field, e.field) << "press " << e.press;
    }
    EXPECT_TRUE(printed({30, 152, 2, "ATTR:"})) << "the selected field";
    EXPECT_TRUE(printed({30, 144, 0, "KIND:"}));
}

TEST_F(Debug, TheBrushIsTriedInTheCellAndPaintedByItsButton)
{
    cell(0, 1, 1) = 0x05;
    open_editor();
    for (int i = 0; i < 3; i++) {
        frame(INPUT_SHOT2 | INPUT_RIGHT);
        frame(INPUT_SHOT2);
    }
    EXPECT_EQ(FieldEditor.brush, 3);
    EXPECT_EQ(cell(0, 1, 1), 3) << "shown under the cursor";
    frame();
    EXPECT_EQ(cell(0, 1, 1), 0x05) << "the cell comes back with the mode";
    frame(INPUT_EXTRA2);
    EXPECT_EQ(cell(0, 1, 1), 3) << "painted";
    // Moving off the cell proves the paint stuck, and holding SHOT2 on the new cell then tries the
    // brush without painting.
    frame(INPUT_RIGHT);
    EXPECT_EQ(cell(0, 1, 1), 3);
    EXPECT_EQ(cell(0, 1, 2), 0);
    frame(INPUT_SHOT2);
    EXPECT_EQ(cell(0, 1, 2), 3);
    frame(0, INPUT_EXTRA1);
    frame();
    frame();
    EXPECT_EQ(cell(0, 1, 2), 0) << "a brush tried out is taken back when the editor ends";
}

TEST_F(Debug, ActivePieceMode)
{
    PlayerRecords[0].active_piece = 0x0004;
    open_editor();
    frame(INPUT_EXTRA3 | INPUT_RIGHT);
    EXPECT_EQ(PlayerRecords[0].active_piece, 0x0005);
    frame(INPUT_EXTRA3 | INPUT_SHOT3 | INPUT_SHOT2);
    // All three mode buttons are held, yet LEFT goes to the brush, which wraps from 0 to 8 and
    // leaves the piece alone.
    frame(INPUT_EXTRA3 | INPUT_SHOT3 | INPUT_SHOT2 | INPUT_LEFT);
    EXPECT_EQ(PlayerRecords[0].active_piece, 0x0005) << "SHOT2 held wins: the brush";
    EXPECT_EQ(FieldEditor.brush, 8);
}

// A camera that projects the field's own coordinates one to one: no rotation, the
// translation putting z at the screen distance, the offset at the origin.
static void flat_camera(PlayerRecord &p)
{
    memset(&p.field_matrix, 0, sizeof p.field_matrix);
    // 4096 is 1.0 in the GTE's fixed-point matrices.
    for (int i = 0; i < 3; i++) p.field_matrix.m[i][i] = 4096;
    // A point at z 5 gets depth 995 + 5 = 1000, equal to the screen distance, so x and y come
    // through unscaled.
    p.field_matrix.t[2] = 1000 - 5;
    SetScreenDistance(1000);
    SetGeometryOffset(0, 0);
}

TEST_F(Debug, LineFromTheCursorToThePanelAndTheTile)
{
    for (PlayerRecord &p : PlayerRecords) flat_camera(p);
    PlayerRecords[1].x = 4;
    PlayerRecords[1].y = 12u << 16;
    open_editor();
    // Cells are 14 apart: column 1, row 1 gives x 14 - 77 and y 14 + 7. Flag 0x100 or 0x8 moves
    // the panel right by 100, and both together move it no further. The line ends at 26 for the
    // first player and 94 for the second, plus that shift.
    struct Case {
        uint16_t p1;
        uint32_t game_flags;
        int x, y;
        int line_x, panel_x;
    } cases[] = {
        {0, 0, 14 - 77, 14 + 7, 26, 0},
        {INPUT_UP, 0, 14 - 77, 28 + 7, 26, 0},
        {INPUT_RIGHT, 0x100, 28 - 77, 28 + 7, 126, 100},
        {INPUT_SHOT3, 0x8, 70 - 77, 308 + 7, 126, 100},
        {INPUT_COIN1, 0, 28 - 77, 28 + 7, 94, 0},
        {INPUT_EXTRA3, 0, 70 - 77, 140 + 7, 94, 0},
        {INPUT_EXTRA3, 0x108, 70 - 77, 140 + 7, 194, 100},
    };
    // The cursor and the chosen player carry over from case to case. The freeze bit is kept when
    // the flags are replaced, because losing it would end the editor.
    for (const Case &c : cases) {
        *PlayWords.game_flags = (*PlayWords.game_flags & GAME_FROZEN_BY_MENU) | c.game_flags;
        frame(c.p1);
        std::vector<LinkedPacket> packets = entry5();
        ASSERT_EQ(packets.size(), 2u);
        const LinkedPacket &tile = packets[0], &line = packets[1];
        ASSERT_EQ(line.code(), 0x40);
        EXPECT_EQ(line.words()[1], screen_xy(c.x, c.y)) << "input " << c.p1;
        EXPECT_EQ(line.words()[2], screen_xy(c.line_x, 142)) << "input " << c.p1;
        // The line's colour goes by the display index, so it alternates from frame to frame.
        EXPECT_EQ(line.words()[0] & 0xFFFFFF, current_display_index ? 0xFFFFFFu : 0xFF9696u);
        ASSERT_EQ(tile.code(), 0x60);
        EXPECT_EQ(tile.words()[0] & 0xFFFFFF, 0x780000u);
        EXPECT_EQ(tile.words()[1], screen_xy(28 + c.panel_x, 142));
        EXPECT_EQ(tile.words()[2], screen_xy(68, 28));
        // KIND is highlighted in the two piece modes, where the directions edit values; while they
        // move the cursor, no field is marked.
        int kind_colour = c.p1 & (INPUT_SHOT3 | INPUT_EXTRA3) ? 2 : 0;
        EXPECT_TRUE(printed({30 + c.panel_x, 144, kind_colour, "KIND:"})) << "input " << c.p1;
        EXPECT_TRUE(printed({30 + c.panel_x, 160, 0, "ITEM:"})) << "input " << c.p1;
        frame();
    }
}
