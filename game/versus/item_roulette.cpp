// The roulette: a wheel of piece kinds over the opponent's field, stopped by
// a button, then a block of the chosen kind that digs down through it. No
// piece ever carries this item; the handler is complete all the same.
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/versus/item_handlers.h"
#include "game/versus/versus_state.h"
#include "quon/libgte/gte.h"

namespace {

constexpr uint32_t HOLD_AND_BREAK = PF_HOLD | PF_BREAK_NOW;
constexpr uint32_t SHOW_KIND = 0x1000;
// The counter is raised before it is compared, so the spin ends in its 239th frame at the latest.
constexpr int ROULETTE_FRAMES = 239;
enum : uint8_t { START, WAIT, SPIN, BLINK, FALL, DIG };

uint16_t random_kind()
{
    // The cast to unsigned keeps the remainder from being negative; the result is 2 to 8.
    return uint16_t(unsigned(VersusRandom()) % 7 + 2);
}

uint32_t kind_colour(int kind)
{
    const uint8_t *c = PieceColourTable[kind & 15];
    return rgb_word(c[0], c[1], c[2]);
}

void show_kind(ItemEffectRecord *r, uint16_t kind)
{
    // The kind stored here is the one that falls later, so the last kind shown before the spin
    // stops is the result. Both colour pairs are equal, which makes the faces flat.
    RouletteWork &w = r->work.roulette;
    w.kind = kind;
    HighlightKind[item_target(r)->index & 1] = uint8_t(kind);
    init_shaded_quad(&w.wheel, kind_colour(kind), kind_colour(kind), false);
    for (ShadedQuadPackets &face : w.face) init_shaded_quad(&face, kind_colour(kind), kind_colour(kind), false);
}

void draw_roulette_wheel(ItemEffectRecord *r)
{
    // 42 units square, three cells each way, centred on x 0 and y 154, the middle of the field's
    // 14..294.
    draw_field_rect(item_target(r), &r->work.roulette.wheel, {-21, 133, 21, 175, 10});
}

// The falling block as its front, top and side faces.
void draw_roulette_block(ItemEffectRecord *r)
{
    RouletteWork &w = r->work.roulette;
    PlayerRecord *target = item_target(r);
    // Cells are 14 units wide and column 1 starts at -70, so column 5 spans -14 to 0. The row's
    // whole and fractional parts are scaled separately: row 21.5 gives 294 + 7 = 301.
    int16_t x0 = int16_t(14 * w.column - 84), x1 = int16_t(x0 + 14);
    int16_t y0 = int16_t(14 * int(w.row >> 16) + ((14 * (w.row & 0xFFFF)) >> 16)), y1 = int16_t(y0 + 14);
    const ShortVector faces[3][4] = {
        {{x0, y1, 5, 0}, {x1, y1, 5, 0}, {x0, y0, 5, 0}, {x1, y0, 5, 0}},
        {{x0, y1, -5, 0}, {x1, y1, -5, 0}, {x0, y1, 5, 0}, {x1, y1, 5, 0}},
        {{x1, y1, 5, 0}, {x1, y1, -5, 0}, {x1, y0, 5, 0}, {x1, y0, -5, 0}},
    };
    for (int i = 0; i < 3; i++) {
        // The scratch area holds one set of corners, so each face is loaded and drawn before the
        // next.
        set_field_quad_points(faces[i]);
        draw_field_quad(target, &w.face[i].quad[current_display_index & 1]);
    }
}

bool free_cell(FieldCell cell)
{
    return cell == 0;
}

// Anything but grey (walls included) and the block's own kind breaks; the
// floor row and the walls are never dug into.
bool breakable(const RouletteWork &w, int row, int col, FieldCell cell)
{
    if (row < 1 || col < 1 || col > 10 || cell == 0) return false;
    // Comparing kind bits alone means that a block's other bits make no difference to whether it
    // breaks.
    int kind = cell & PIECE_KIND_MASK;
    return kind != KIND_GREY && kind != w.kind;
}

// Moves the block into the cell, breaking what is there; false when it blocks.
bool dig_into(ItemEffectRecord *r, int row, int col)
{
    RouletteWork &w = r->work.roulette;
    PlayerRecord *target = item_target(r);
    FieldCell cell = field_cell(target, row, col);
    bool inside = row >= 1 && row <= 21 && col >= 1 && col <= 10;
    if (!inside || !(free_cell(cell) || breakable(w, row, col, cell))) return false;
    if (cell) {
        item_sound(16);
        spawn_block_break(target, row, col, (target->flags & PF_MODE_MONO) ? KIND_GREY : cell);
    }
    // w.row and w.column still name the old cell here, so they must be updated after it is cleared
    // or the block would leave a copy behind.
    target->field.cell[w.row >> 16][w.column] = 0;
    target->field.cell[row][col] = w.kind;
    w.row = uint32_t(row) << 16;
    w.column = int16_t(col);
    return true;
}

// One move of the digging block; true when it can go no further.
bool dig_step(ItemEffectRecord *r)
{
    RouletteWork &w = r->work.roulette;
    int row = int(w.row >> 16), col = w.column;
    // Direction 0 means down, which is tried again after each sideways move. When down is blocked
    // the block goes on towards its last successful side, so it does not swing back and forth
    // between two cells. The first sideways obstacle turns it round and the second ends the dig;
    // only a move down clears that count.
    if (w.direction == 0) {
        if (dig_into(r, row - 1, col))
            w.blocked = 0;
        else
            w.direction = w.side;
        return false;
    }
    if (dig_into(r, row, col + w.direction)) {
        w.side = w.direction;
        w.direction = 0;
        return false;
    }
    if (++w.blocked >= 2) return true;
    w.direction = int8_t(-w.direction);
    return false;
}

void roulette_text(const PlayerRecord *target)
{
    bool two_fields = *PlayWords.game_flags & (GF_TWO_FIELDS | GF_VERSUS);
    // With two fields the text goes over the target's own side; a single field has it in the
    // middle.
    int x = two_fields ? (target->index ? 220 : 20) : 120;
    PlaySeams.draw_text(x, 100, "ROULETTE!!", 1);
}

} // namespace

void item_19_roulette(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r)) return;
    RouletteWork &w = r->work.roulette;
    PlayerRecord *target = item_target(r);
    switch (r->step) {
    case START:
        if (!attack_item_starts(r, false)) return;
        target->flags |= HOLD_AND_BREAK;
        show_kind(r, random_kind());
        item_wait(r, 50);
        r->step = WAIT;
        return;
    case WAIT:
        if (!item_wait_over(r)) return;
        item_sound(6);
        target->flags |= SHOW_KIND;
        r->count_a = 0;
        r->step = SPIN;
        return;
    case SPIN:
        roulette_text(target);
        if ((PlaySeams.frame_counter() & 7) == 0) show_kind(r, random_kind());
        draw_roulette_wheel(r);
        // The target's buttons stop the wheel, so the player under attack picks the moment.
        if (++r->count_a < ROULETTE_FRAMES && !(PlayWords.newly_pressed[target->index & 1] & (IN_A | IN_B | IN_C)))
            return;
        // From here the timer counts upward as the blink clock, not down as a wait.
        r->timer = 0;
        r->step = BLINK;
        return;
    case BLINK:
        // In each eight frames the flag is off for counts 0 to 2 and on for the other five.
        if ((++r->timer & 7) > 2)
            target->flags |= SHOW_KIND;
        else
            target->flags &= ~SHOW_KIND;
        if (r->timer < 60) return;
        target->flags |= SHOW_KIND;
        w.column = 5;
        // The block starts just under row 22, so its whole row is 21 and the first cell tested
        // below it is in row 20.
        w.row = (21u << 16) | 0xFFFF;
        r->step = FALL;
        return;
    case FALL:
        draw_roulette_block(r);
        if (!target->field.cell[(w.row >> 16) - 1][w.column] && (w.row >> 16) > 1) {
            // Half a row a frame, so the whole row changes every second frame.
            w.row -= 0x8000;
            return;
        }
        // Dropping the fraction settles the block on its whole row. From here it is an ordinary
        // field cell that dig_into moves, no longer drawn as three faces.
        w.row &= 0xFFFF0000u;
        target->field.cell[w.row >> 16][w.column] = w.kind;
        w.direction = 0;
        w.side = -1;
        w.blocked = 0;
        r->step = DIG;
        return;
    case DIG:
        if (!dig_step(r)) return;
        target->flags &= ~(SHOW_KIND | HOLD_AND_BREAK);
        r->user->busy_item = 0;
        r->state = ITEM_FINISHED;
        return;
    default: return;
    }
}

void set_rotation_from_angles(int16_t ax, int16_t ay, int16_t az)
{
    const ShortVector angles = {ax, ay, az, 0};
    TransformMatrix m = {};
    SetRotationMatrix(MatrixFromAnglesXYZ(&angles, &m));
}
