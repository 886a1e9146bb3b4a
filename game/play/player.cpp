/*
 * Holds both players' records and puts them into their starting states. init_players links the two
 * as opponents, takes each through start_player_game and then covers the field with the waiting
 * look. start_player_game and reset_player share the clearing of counters, items and walls, but
 * only the first deals a piece and rewrites the flags. PlayWords and PlaySeams must be set up
 * before init_players, since starting a game uses them.
 */
#include "game/play/player.h"

#include <cstring>

#include "game/play/grades.h"
#include "game/play/play_seams.h"
#include "game/play/randomizer.h"
#include "quon/kernel/rand.h"

PlayerRecord PlayerRecords[2];
uint8_t SoftDropFrames[2];
uint8_t FieldShade[2];
uint8_t DebugItemCounter;

namespace {

// Each rotation as its four box rows from the top, '.' empty, digits the
// block numbers; rotation r + 1 is a quarter turn anticlockwise.
constexpr const char *ShapeDrawings[7][4] = {
    {"....1234........", "..4...3...2...1.", "....4321........", "..1...2...3...4."},
    {"....12...34.....", "..4..23..1......", "....43...21.....", "..1..32..4......"},
    {".....34.12......", "4...32...1......", ".....21.43......", "1...23...4......"},
    {"....123...4.....", ".34..2...1......", "....4...321.....", ".1...2..43......"},
    {"....234.1.......", ".4...3...21.....", "......1.432.....", "12...3...4......"},
    {".....12..34.....", ".....24..13.....", ".....43..21.....", ".....41..32....."},
    {"....123..4......", ".3...24..1......", ".....4..321.....", ".1..42...3......"},
};

// Turns the drawings into numbers at compile time. In type 0, rotation 0, the '4' at i = 7 becomes
// cell[2][1][0][3] = 4: kind 2, box row 7 / 4 = 1, column 7 % 4 = 3. Kinds 0 and 1 are never
// written and stay empty.
constexpr PieceShapes build_shape_table()
{
    PieceShapes t{};
    for (int type = 0; type < 7; type++)
        for (int rot = 0; rot < 4; rot++)
            for (int i = 0; i < 16; i++) {
                char c = ShapeDrawings[type][rot][i];
                t.cell[type + 2][i / 4][rot][i % 4] = c == '.' ? 0 : uint8_t(c - '0');
            }
    return t;
}

// The waiting look: a checkerboard of random blocks inside grey walls.
void fill_waiting_field(Playfield &field)
{
    for (int row = 0; row < FIELD_ROWS; row++) {
        field.cell[row][0] = 1;
        for (int col = 1; col <= 10; col++) {
            if (row == 0 || row == 21)
                field.cell[row][col] = 1;
            else if (((row + col) & 1) == 0)
                field.cell[row][col] = FieldCell(unsigned(Quon_Rand()) % 7 + 2);
            else
                field.cell[row][col] = 0;
        }
        field.cell[row][11] = 1;
    }
}

// The counters both a new game and a reset start from.
void clear_game_counters(PlayerRecord *p)
{
    p->pieces_dealt = 0;
    p->score = 0;
    p->lines = 0;
    p->level = 0;
    p->grade = 0;
    p->sections = 0;
    p->checkpoints = 0;
    p->next_grade_score = grade_threshold(0);
    p->scale_x = p->scale_y = 100;
    p->lock_flash = 0;
    p->cleared_rows = 0;
    p->combo = 1;
    p->play_time = 0;
    p->grade_time = 0;
    p->danger_count = 0;
    p->pending_item = 0;
    p->pieces_since_item = 0;
    p->next_piece &= ~PIECE_ITEM_MARK;
    p->active_piece &= ~PIECE_ITEM_MARK;
    if (p->name_entry) p->name_entry[19] = 0;
}

// The held item, the game's clear tallies and the field's view. The pick count runs on
// across games, so a game's first refill of the available items can come early.
void clear_item_fields_and_tallies(PlayerRecord *p)
{
    p->held_item_id = 0;
    p->all_clears = 0;
    p->clears_2 = p->clears_3 = p->clears_4 = 0;
    std::memset(&p->view, 0, sizeof p->view);
}

// The index must be set before start_player_game, which uses it to pick the soft-drop counter and
// item icon. The waiting field and PF_LEAVE come after it because they replace the empty field and
// the flags it leaves.
void init_one_player(PlayerRecord *p, PlayerRecord *other, uint8_t index)
{
    p->opponent = other;
    p->index = index;
    p->state = 0;
    p->sub_state = 0;
    start_player_game(p);
    std::memset(&p->view, 0, sizeof p->view);
    fill_waiting_field(p->field);
    FieldShade[index] = 60;
    p->flags = PF_LEAVE;
}

} // namespace

// Row 0 is left out of the loop because the floor value fills it across all 12 columns, corners
// included.
void fill_walls(Playfield &field, FieldCell floor)
{
    for (int row = 1; row < FIELD_ROWS; row++) {
        field.cell[row][0] = 1;
        for (int col = 1; col <= 10; col++) field.cell[row][col] = 0;
        field.cell[row][11] = 1;
    }
    for (int col = 0; col < FIELD_COLUMNS; col++) field.cell[0][col] = floor;
}

constinit const PieceShapes PieceShapeTable = build_shape_table();

const uint8_t PieceColourTable[16][3] = {
    {0, 0, 0},   {200, 200, 200}, {255, 0, 0},   {0, 255, 0},   {200, 0, 230},
    {0, 0, 255}, {255, 150, 0},   {255, 255, 0}, {0, 255, 255},
};

// Form and item bits are masked off, so 0x52 reads as kind 2. Kinds above 8 give 0 instead of
// passing the table's end, and the rotation wraps, -1 becoming 3. Row and column are not checked
// and must be 0 to 3.
uint8_t piece_shape_cell(PieceCode code, int rotation, int row, int column)
{
    unsigned kind = code & PIECE_KIND_MASK;
    if (kind > KIND_T) return 0;
    return PieceShapeTable.cell[kind][row][rotation & 3][column];
}

void init_players()
{
    DebugItemCounter = 0;
    init_one_player(&PlayerRecords[0], &PlayerRecords[1], 0);
    init_one_player(&PlayerRecords[1], &PlayerRecords[0], 1);
}

void start_player_game(PlayerRecord *p)
{
    clear_game_counters(p);
    p->items_available = 0xFFFFF;
    deal_first_piece(p, *PlayWords.global_seed);
    clear_item_fields_and_tallies(p);
    SoftDropFrames[p->index & 1] = 0;
    PlaySeams.clear_item_icon(p->index);
    fill_walls(p->field, FORM_FLOOR);
    std::memset(&p->rising_queue, 0, sizeof p->rising_queue);
    // The mask carries over PF_IN_GAME and all the PF_SPECIAL_MODES bits, and drops leftovers of
    // the last game such as PF_GAME_OVER_BANNER, PF_FIELD_BUSY and PF_LEAVE.
    p->flags = (p->flags & 0xF9B004CB) | PF_SHOW_SHADOW | PF_CLOCK_STOPPED;
    *PlayWords.game_flags_shadow &= ~0xC0u;
}

// Leaves the seed, history and flags alone, and lays a floor of plain 1 cells where a new game has
// FORM_FLOOR.
void reset_player(PlayerRecord *p)
{
    clear_game_counters(p);
    clear_item_fields_and_tallies(p);
    fill_walls(p->field, 1);
    std::memset(&p->rising_queue, 0, sizeof p->rising_queue);
}
