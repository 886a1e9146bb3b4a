// One player's play state, the playfield and the piece shapes.
#pragma once

#include <cstdint>

// Piece kinds (the kind value is type + 2).
constexpr uint16_t KIND_EMPTY = 0;
constexpr uint16_t KIND_GREY = 1;
constexpr uint16_t KIND_I = 2;
constexpr uint16_t KIND_Z = 3;
constexpr uint16_t KIND_S = 4;
constexpr uint16_t KIND_J = 5;
constexpr uint16_t KIND_L = 6;
constexpr uint16_t KIND_O = 7;
constexpr uint16_t KIND_T = 8;

// PieceCode and FieldCell bits.
constexpr uint16_t PIECE_KIND_MASK = 0x000F;
constexpr uint16_t PIECE_FORM_MASK = 0x00F0;
constexpr uint16_t FORM_GREY = 0x10;
constexpr uint16_t FORM_HARD = 0x20;
constexpr uint16_t FORM_BREAK_KEEP_ROW = 0x30;
constexpr uint16_t FORM_CHANGING = 0x40;
constexpr uint16_t FORM_BIG = 0x50;
constexpr uint16_t FORM_FLOOR = 0x60;
constexpr uint16_t PIECE_ITEM_MARK = 0x100;
constexpr uint16_t PIECE_LOCKED = 0x400;
constexpr uint16_t PIECE_ITEM_ID_SHIFT = 11;

// PlayerFlags.
enum : uint32_t {
    PF_IN_GAME = 0x1,
    PF_CHALLENGE = 0x4,
    PF_HOLD = 0x8,
    PF_LEAVE = 0x10,
    PF_FIELD_BUSY = 0x20,
    PF_RESET_REQUESTED = 0x80,
    PF_FORCED_ROTATION = 0x100,
    PF_SPAWN_CLOCKWISE = 0x400,
    PF_BREAK_NOW = 0x2000,
    PF_VERSUS_GAME = 0x8000,
    PF_HIDE_SHADOW = 0x10000,
    PF_CLOCK_STOPPED = 0x20000,
    PF_FOUR_ROW_COMBO = 0x40000,
    PF_GAME_OVER_BANNER = 0x80000,
    PF_FINISHED = 0x100000,
    PF_TOP_OUT_REQUEST = 0x200000,
    PF_SHOW_SHADOW = 0x400000,
    PF_MODE_20G = 0x800000,
    PF_MODE_BIG = 0x1000000,
    PF_ITEM_WAIT = 0x2000000,
    PF_ITEM_RESUME = 0x4000000,
    PF_MODE_UKI = 0x8000000,
    PF_MODE_REV = 0x10000000,
    PF_MODE_MONO = 0x20000000,
    PF_MODE_TLS = 0x40000000,
    PF_SPECIAL_MODES = 0x79800000,
};

// GameFlags bits the play rules read or write.
enum : uint32_t {
    GF_FROZEN = 0x3,
    GF_VERSUS = 0x8,
    GF_CHALLENGE = 0x4,
    GF_LEAVE = 0x10,
    GF_BANNERS = 0x20,
    GF_RESET = 0x80,
    GF_TWO_FIELDS = 0x100,
    GF_PLAYING_P1 = 0x200,
    GF_PLAYING_P2 = 0x400,
    GF_JOIN_OPEN = 0x800,
    GF_NO_ITEMS = 0x2000,
    GF_DEMO_PIECES = 0x4000,
};

// InputWord bits.
constexpr uint16_t IN_UP = 0x1000;
constexpr uint16_t IN_DOWN = 0x4000;
constexpr uint16_t IN_LEFT = 0x8000;
constexpr uint16_t IN_RIGHT = 0x2000;
constexpr uint16_t IN_DIRECTIONS = 0xF000;
constexpr uint16_t IN_A = 0x0080;
constexpr uint16_t IN_B = 0x0010;
constexpr uint16_t IN_C = 0x0008;
constexpr uint16_t IN_START = 0x0800;

constexpr int FIELD_ROWS = 22;
constexpr int FIELD_COLUMNS = 12;
constexpr int RISING_QUEUE_ROWS = 8;

using FieldCell = uint16_t;
using PieceCode = uint16_t;

// Rows bottom first: row 0 the floor, 1..20 visible, 21 the hidden spawn row.
struct Playfield {
    FieldCell cell[FIELD_ROWS][FIELD_COLUMNS];
};

// Columns 1..10 of the rows waiting to rise; row 0 rises first.
struct RisingRowQueue {
    FieldCell cell[RISING_QUEUE_ROWS][10];
};

// Laid out as the geometry engine's TransformMatrix.
struct FieldMatrix {
    int16_t m[3][3];
    int16_t pad;
    int32_t t[3];
};

struct FieldView {
    int16_t rotation[3];
    int16_t translation[3];
    int16_t rotation2[3];
    int16_t offset[3];
};

struct PlayerRecord {
    FieldMatrix field_matrix;
    PlayerRecord *opponent;
    uint8_t state;
    uint8_t sub_state;
    uint16_t timer;
    uint16_t step_timer;
    uint32_t flags;
    uint8_t index;
    uint8_t all_clears;
    uint16_t pieces_since_item;
    uint16_t shift_counter;
    int16_t lock_counter;
    uint32_t seed;
    uint8_t history[8];
    uint32_t cleared_rows;
    uint32_t combo;
    uint32_t play_time;
    uint32_t grade_time;
    uint32_t score;
    uint16_t lines;
    uint16_t level;
    uint16_t grade;
    uint16_t sections;
    uint8_t checkpoints;
    int32_t lock_flash;
    uint32_t next_grade_score;
    uint16_t pieces_dealt;
    FieldView view;
    uint16_t pending_item;
    PieceCode next_piece;
    PieceCode active_piece;
    uint16_t rotation;
    int16_t x;
    uint32_t y;
    uint16_t danger_count;
    uint8_t rising_rows;
    uint8_t busy_item;
    uint16_t alternate_kind;
    Playfield field;
    RisingRowQueue rising_queue;
    uint32_t items_available;
    uint32_t item_picks;
    uint16_t held_item_id;
    uint8_t *name_entry;
    uint32_t clears_2;
    uint32_t clears_3;
    uint32_t clears_4;
    int16_t scale_x;
    int16_t scale_y;
};

extern PlayerRecord PlayerRecords[2];
extern uint8_t SoftDropFrames[2];
extern uint8_t FieldShade[2];
extern uint8_t DebugItemCounter;

// cell[kind][row from the top][rotation][column]; kinds 0 and 1 are empty.
struct PieceShapes {
    uint8_t cell[9][4][4][4];
};
extern const PieceShapes PieceShapeTable;
// 16 entries so that any low nibble of a cell indexes safely; 9..15 are black.
extern const uint8_t PieceColourTable[16][3];

void init_players();
void start_player_game(PlayerRecord *player);
void reset_player(PlayerRecord *player);
// Empty rows between the walls above the given floor.
void fill_walls(Playfield &field, FieldCell floor);

// Shape cell (box row, box column) of a piece code in a rotation; 0 when empty.
uint8_t piece_shape_cell(PieceCode code, int rotation, int row, int column);

inline bool piece_is_big(PieceCode code)
{
    return (code & PIECE_FORM_MASK) == FORM_BIG;
}

// Cells outside the field read as occupied and are never written, so a piece
// at any position stops at the edge instead of reaching past the record.
inline FieldCell field_cell(const PlayerRecord *p, int row, int column)
{
    if (row < 0 || row >= FIELD_ROWS || column < 0 || column >= FIELD_COLUMNS) return 1;
    return p->field.cell[row][column];
}

inline void set_field_cell(PlayerRecord *p, int row, int column, FieldCell value)
{
    if (row < 0 || row >= FIELD_ROWS || column < 0 || column >= FIELD_COLUMNS) return;
    p->field.cell[row][column] = value;
}
