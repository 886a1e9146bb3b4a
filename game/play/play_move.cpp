/*
 * Moves the active piece and tests it against the field. Rows count upwards; y holds the row in
 * its high 16 bits and a fraction below, so falling subtracts from y. Cell k, j of the 4 by 4
 * shape box lies at row y - k and column x + j, and a big piece doubles each cell. A falling frame
 * reads the shift input, rotates, shifts and drops, with x, y, rotation and lock_counter as shared
 * state, until lock_piece or shatter_piece ends the piece.
 */
#include "game/play/play_move.h"

#include "game/play/play_seams.h"
#include "game/play/player.h"

namespace {

// The last band starting at or below the level wins, so the bands must stay in ascending order.
// Speed does not only rise: level 199 has 36864, level 200 drops to 1024, one row in 64 frames.
constexpr int32_t gravity_band(unsigned level)
{
    struct Band {
        unsigned first;
        int32_t value;
    };
    constexpr Band bands[] = {
        {0, 1024},     {30, 1536},    {35, 2048},    {40, 2560},    {50, 3072},    {60, 4096},
        {70, 8192},    {80, 12288},   {90, 16384},   {100, 20480},  {120, 24576},  {140, 28672},
        {160, 32768},  {170, 36864},  {200, 1024},   {220, 8192},   {230, 16384},  {233, 24576},
        {236, 32768},  {239, 40960},  {243, 49152},  {247, 57344},  {251, 65536},  {300, 131072},
        {330, 196608}, {360, 262144}, {400, 327680}, {420, 262144}, {450, 196608}, {500, 1310720},
    };
    int32_t value = 0;
    for (const Band &b : bands)
        if (level >= b.first) value = b.value;
    return value;
}

constexpr GravityLevels build_gravity()
{
    GravityLevels g{};
    for (unsigned level = 0; level <= 1000; level++) g.value[level] = gravity_band(level);
    return g;
}

int row_of(uint32_t y)
{
    return int(y >> 16);
}

bool big(const PlayerRecord *p)
{
    return piece_is_big(p->active_piece);
}

bool soft_drop_held(const PlayerRecord *p)
{
    uint16_t down = (p->flags & PF_MODE_REV) ? IN_UP : IN_DOWN;
    return (held_input(p->index) & IN_DIRECTIONS) == down;
}

// Outcome of visiting a rotation's cells: fits, blocked in box column 1, or
// blocked elsewhere.
enum Visit { FITS, CENTRE_BLOCKED, EDGE_BLOCKED };

// Scans from the top row, left to right, and the first blocked cell decides the result. Changing
// the order would change which blocked rotations get a kick.
Visit visit_normal(const PlayerRecord *p, int x, int y, int r)
{
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++) {
            if (!piece_shape_cell(p->active_piece, r, k, j)) continue;
            int row = y - k, col = x + j;
            if (row > 21 || col < 0 || col > 11) continue;
            if (field_cell(p, row, col)) return j == 1 ? CENTRE_BLOCKED : EDGE_BLOCKED;
        }
    return FITS;
}

// Cell k, j covers two rows from y + 1 - 2k down and two columns from x - 2 + 2j. At x 4, y 21,
// cell 1, 1 covers rows 20 and 19, columns 4 and 5.
Visit visit_big(const PlayerRecord *p, int x, int y, int r)
{
    int bx = x - 2, by = y + 1;
    for (int k = 0; k < 4; k++)
        for (int half = 0; half < 2; half++) {
            int row = by - 2 * k - half;
            if (row > 21) continue;
            for (int j = 0; j < 4; j++) {
                if (!piece_shape_cell(p->active_piece, r, k, j)) continue;
                for (int c = 0; c < 2; c++)
                    if (field_cell(p, row, bx + 2 * j + c)) return j == 1 ? CENTRE_BLOCKED : EDGE_BLOCKED;
            }
        }
    return FITS;
}

// Calls fn(row, column, k, j) for every field cell the piece covers.
template <typename Fn>
void for_each_covered(const PlayerRecord *p, int x, int y, int r, Fn fn)
{
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++) {
            if (!piece_shape_cell(p->active_piece, r, k, j)) continue;
            if (!big(p)) {
                fn(y - k, x + j, k, j);
                continue;
            }
            int bx = x - 2, by = y + 1;
            for (int half = 0; half < 2; half++)
                for (int c = 0; c < 2; c++) fn(by - 2 * k - half, bx + 2 * j + c, k, j);
        }
}

void try_rotation(PlayerRecord *p, int r)
{
    int y = row_of(p->y);
    if (rotate_piece(p, p->x, y, r)) return;
    if ((p->active_piece & PIECE_FORM_MASK) != FORM_CHANGING) {
        p->rotation = uint16_t(r);
        return;
    }
    // The kind changes once the turn is known to fit. If the new kind is blocked in the present
    // rotation the old one returns; then the turn is tested again for the kind that stayed. A
    // piece can thus change kind without turning, and each test may kick x.
    PieceCode old = p->active_piece;
    p->active_piece = PieceCode((p->active_piece & 0xFF40) | p->alternate_kind);
    if (rotate_piece(p, p->x, y, p->rotation) == 1) p->active_piece = old;
    if (rotate_piece(p, p->x, y, r) == 0) p->rotation = uint16_t(r);
}

// Moves y' down by whole rows while the row below is free, at most n rows.
uint32_t fall_rows(const PlayerRecord *p, uint32_t y, int n)
{
    if (piece_collides(p, p->x, row_of(y), p->rotation)) return y;
    for (int i = 0; i < n && !piece_collides(p, p->x, row_of(y) - 1, p->rotation); i++) y -= 0x10000;
    return y;
}

} // namespace

constinit const GravityLevels GravityTable = build_gravity();

uint16_t held_input(int index)
{
    return uint16_t(*PlayWords.input_history >> ((index & 1) * 16));
}

uint16_t pressed_input(int index)
{
    return PlayWords.newly_pressed[index & 1];
}

int32_t gravity_for_level(unsigned level)
{
    return GravityTable.value[level > 1000 ? 1000 : level];
}

int piece_collides(const PlayerRecord *p, int x, int y, int rotation)
{
    int hit = 0;
    for_each_covered(p, x, y, rotation, [&](int row, int col, int, int) {
        if (row >= 0 && row <= 21 && field_cell(p, row, col)) hit = 1;
    });
    return hit;
}

// Tries the rotation in place, then one step right, then one left, and returns 1 if it stays
// blocked. Box column 1 blocked first, or kind I, gets no kick. A kick changes p->x at once;
// storing the rotation is left to the caller.
int rotate_piece(PlayerRecord *p, int x, int y, int rotation)
{
    Visit v = big(p) ? visit_big(p, x, y, rotation) : visit_normal(p, x, y, rotation);
    if (v == FITS) return 0;
    if (v == CENTRE_BLOCKED || (p->active_piece & PIECE_KIND_MASK) == KIND_I) return 1;
    int step = big(p) ? 2 : 1;
    if (!piece_collides(p, x + step, y, rotation)) {
        p->x = int16_t(x + step);
        return 0;
    }
    if (!piece_collides(p, x - step, y, rotation)) {
        p->x = int16_t(x - step);
        return 0;
    }
    return 1;
}

// A new press shifts at once and zeroes shift_counter. The next 14 held frames only count; from
// the 15th the shift repeats every frame. With both directions held, left wins if newly pressed or
// once the counter is past 13.
uint16_t read_shift_input(PlayerRecord *p, int index)
{
    uint16_t held = held_input(index), pressed = pressed_input(index);
    uint16_t result = 0;
    if (held & IN_RIGHT) {
        if (pressed & IN_RIGHT) {
            p->shift_counter = 0;
            result = IN_RIGHT;
        } else if (p->shift_counter > 13) {
            result = IN_RIGHT;
        } else {
            p->shift_counter++;
        }
        if (!(held & IN_LEFT)) return result;
    } else if (!(held & IN_LEFT)) {
        return 0;
    }
    if (pressed & IN_LEFT) {
        p->shift_counter = 0;
        return IN_LEFT;
    }
    if (p->shift_counter > 13) return IN_LEFT;
    p->shift_counter++;
    return result;
}

// Writes the cells once: PIECE_LOCKED turns later calls away, also for a piece broken by
// shatter_piece.
void lock_piece(PlayerRecord *p)
{
    if (p->active_piece & PIECE_LOCKED) return;
    for_each_covered(p, p->x, row_of(p->y), p->rotation, [&](int row, int col, int, int) {
        if (row <= 21) set_field_cell(p, row, col, p->active_piece);
    });
    p->active_piece |= PIECE_LOCKED;
}

void shatter_piece(PlayerRecord *p)
{
    if (p->active_piece >= 0x800) PlaySeams.clear_item_icon(p->index);
    play_sound(2);
    int y = row_of(p->y);
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++) {
            if (!piece_shape_cell(p->active_piece, p->rotation, k, j)) continue;
            EffectSpawn s{};
            s.kind = 0;
            s.owner = p;
            s.value[2] = int16_t(p->active_piece & PIECE_KIND_MASK);
            if (big(p)) {
                s.param = 1;
                s.value[0] = int16_t(y + 1 - 2 * k);
                s.value[1] = int16_t(p->x - 2 + 2 * j);
            } else {
                s.value[0] = int16_t(y - k);
                s.value[1] = int16_t(p->x + j);
            }
            PlaySeams.spawn_object(&s);
        }
    // Changed only after the loop, which still reads kind and form from the code.
    p->active_piece = PieceCode((p->active_piece & ~0x50u) | PIECE_LOCKED);
}

int field_is_empty(const PlayerRecord *p)
{
    for (int row = 1; row <= 20; row++)
        for (int col = 1; col <= 10; col++)
            if (p->field.cell[row][col]) return 0;
    return 1;
}

void place_spawned_piece(PlayerRecord *p)
{
    uint16_t held = held_input(p->index);
    if (held & (IN_A | IN_B | IN_C)) {
        // A or C wins over B and gives rotation 1, B gives 3. If that does not fit, the piece
        // stays at 0, without a kick.
        if (held & (IN_A | IN_C))
            p->flags &= ~PF_SPAWN_CLOCKWISE;
        else
            p->flags |= PF_SPAWN_CLOCKWISE;
        int r = (p->flags & PF_SPAWN_CLOCKWISE) ? 3 : 1;
        if (!piece_collides(p, 4, 21, r)) {
            play_sound(4);
            p->rotation = uint16_t(r);
        }
    }
    int32_t g = (p->flags & PF_MODE_20G) ? GRAVITY_20G : gravity_for_level(p->level);
    int n = g >> 16;
    // Gravity below one row a frame does not act on the spawn frame. The fraction from step_spawn
    // is full, so subtracting the low 16 bits of g cannot borrow a row.
    if (n > 0) p->y = fall_rows(p, p->y - uint32_t(g & 0xFFFF), n);
}

void rotate_falling_piece(PlayerRecord *p)
{
    uint16_t pressed = pressed_input(p->index);
    if ((pressed & (IN_A | IN_C)) || (p->flags & PF_FORCED_ROTATION)) try_rotation(p, (p->rotation + 1) & 3);
    p->flags &= ~PF_FORCED_ROTATION;
    if (pressed & IN_B) try_rotation(p, (p->rotation + 3) & 3);
}

void shift_falling_piece(PlayerRecord *p, uint16_t shift)
{
    int dx = 0;
    if (shift == IN_RIGHT) dx = 1;
    if (shift == IN_LEFT) dx = -1;
    if (p->flags & PF_MODE_REV) dx = -dx;
    if (dx && !piece_collides(p, p->x + dx, row_of(p->y), p->rotation)) p->x = int16_t(p->x + dx);
}

void drop_falling_piece(PlayerRecord *p)
{
    int32_t g = gravity_for_level(p->level);
    if ((*PlayWords.developer_flags & 0x2) && (held_input(0) & 0x0040)) g = 0x400;
    bool soft = soft_drop_held(p);
    if (soft) {
        SoftDropFrames[p->index & 1]++;
        if (g < 0x10001) g = 0x10000;
    }
    if (p->flags & PF_MODE_20G) g = GRAVITY_20G;
    int n = g >> 16;
    // This y is only a proposal: 0x50100 less 0x400 is 0x4FD00, row 4, and p->y is kept if that
    // row is blocked.
    uint32_t y = n > 0 ? fall_rows(p, p->y - uint32_t(g & 0xFFFF), n) : p->y - uint32_t(g);
    if (!piece_collides(p, p->x, row_of(y), p->rotation)) {
        // Only reaching a lower row restores the delay; a shift or turn alone does not.
        if (row_of(y) < row_of(p->y)) p->lock_counter = LOCK_DELAY;
        p->y = y;
    }
    // Refilling the fraction keeps slow gravity from adding up while the piece rests. The counter
    // runs out after 30 resting frames, landing frame included; a soft drop empties it at once,
    // and step_falling goes on to STEP_LOCK in the same frame.
    if (piece_collides(p, p->x, row_of(p->y) - 1, p->rotation)) {
        if (p->lock_counter == LOCK_DELAY) play_sound(1);
        p->y |= 0xFFFF;
        p->lock_counter--;
        if (soft) p->lock_counter = 0;
    }
}
