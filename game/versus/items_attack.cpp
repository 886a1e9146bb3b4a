// The attack items that rework the opponent's blocks: negative, flip, random
// breaks and the laser; the field swap works on both players.
#include <cstring>

#include "game/play/play_frame.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/versus/item_attack.h"
#include "game/versus/item_handlers.h"
#include "game/versus/versus_seams.h"
#include "port/model_render.h"

namespace {

constexpr uint32_t HOLD_AND_BREAK = PF_HOLD | PF_BREAK_NOW;

bool has_kind(FieldCell cell)
{
    return cell & PIECE_KIND_MASK;
}

bool marked(FieldCell cell)
{
    return cell & PIECE_ITEM_MARK;
}

// Fullness is judged by kind bits over rows 1 to 20, so a cell holding other bits alone counts as
// a gap.
bool any_full_row(const PlayerRecord *p)
{
    for (int row = 1; row <= 20; row++) {
        int col = 1;
        while (col <= 10 && has_kind(p->field.cell[row][col])) col++;
        if (col > 10) return true;
    }
    return false;
}

// The target is held with its falling piece broken; the user is busy.
bool attack_starts_holding(ItemEffectRecord *r, int wait)
{
    // A failed start leaves the step at 0, so it is tried again next frame. Success moves to step
    // 1 and so comes once, which lets callers do their one-time setup on a true result.
    if (!attack_item_starts(r, false)) return false;
    item_target(r)->flags |= HOLD_AND_BREAK;
    item_wait(r, wait);
    r->step = 1;
    return true;
}

void release_target(ItemEffectRecord *r)
{
    item_target(r)->flags &= ~HOLD_AND_BREAK;
    end_item(r);
}

// Item 2's change of one row in the given pass.
void negative_row(FieldCell *cells, int pass, int row)
{
    // A wholly blank row stays blank; without this test the second pass would fill it with grey.
    if (pass == 2) {
        bool blank = true;
        for (int col = 1; col <= 10; col++) blank = blank && !has_kind(cells[col]);
        if (blank) return;
    }
    for (int col = 1; col <= 10; col++) {
        FieldCell &c = cells[col];
        // The first pass greys unmarked blocks. The second swaps blocks and gaps, so a row filled
        // but for column 10 keeps one grey block there. The third recolours grey by row: row 1
        // becomes 3 and row 7 becomes 2. Marked cells sit out the first two passes, so a row whose
        // only block is marked comes out of the second full.
        if (pass == 1 && has_kind(c) && !marked(c)) c = KIND_GREY;
        if (pass == 2 && !marked(c)) c = has_kind(c) ? 0 : KIND_GREY;
        if (pass == 3 && (c & PIECE_KIND_MASK) == KIND_GREY) c = FieldCell(row % 7 + 2);
    }
}

void negative_pass_frame(ItemEffectRecord *r)
{
    NegativeWork &w = r->work.negative;
    PlayerRecord *target = item_target(r);
    // The row changes in the first of its four frames and then rests. A stack 12 high takes 3 x 12
    // x 4 = 144 frames.
    if (r->count_a == 4) negative_row(target->field.cell[w.row], w.pass, w.row);
    if (w.pass == 1) empty_row(target, 21);
    if (--r->count_a) return;
    r->count_a = 4;
    if (++w.row > w.height) {
        w.row = 1;
        if (++w.pass > 3) {
            // Checked after the last pass, because the inversion can fill a row that had gaps
            // before.
            w.full_row = any_full_row(target);
            item_wait(r, 50);
            r->step = 3;
            return;
        }
    }
    item_sound(5);
}

// Turns the target's view half a turn in the screen plane about the field's middle.
bool flip_turn_frame(ItemEffectRecord *r)
{
    PlayerRecord *target = item_target(r);
    FieldView &v = target->view;
    bool reversed = (r->user->flags | target->flags) & PF_MODE_REV;
    int dir = reversed ? 1 : -1;
    // 154 is halfway between the field's edges at 14 and 294.
    v.offset[1] = int16_t(-154 * dir);
    v.translation[1] = int16_t(154 * dir);
    // 64 a frame out of 4096 to a turn makes the half turn last 32 frames. The angle runs to -2048
    // normally and to +2048 when either player has PF_MODE_REV; multiplying by dir lets one test
    // serve both.
    v.rotation2[2] = int16_t(v.rotation2[2] + 64 * dir);
    return dir * v.rotation2[2] >= 2048;
}

// The stack hangs from the top: saved rows H..1 into rows 20..21-H.
void hang_stack(ItemEffectRecord *r)
{
    FlipWork &w = r->work.flip;
    PlayerRecord *target = item_target(r);
    // This wipes the floor and walls too, which turn_data_back later restores from the saved
    // field. The view is half turned by now, so row 20 shows at the bottom and the stack seems to
    // have dropped. A height of 5 puts rows 1..5 into 16..20.
    std::memset(&target->field, 0, sizeof target->field);
    for (int j = 1; j <= w.height; j++)
        std::memcpy(&target->field.cell[20 - w.height + j][1], &w.saved.cell[j][1], 10 * sizeof(FieldCell));
}

// Rows 20..1 of the target, mirrored, into rows 1..20 of the copy, which
// goes back whole with its floor and walls.
void turn_data_back(ItemEffectRecord *r)
{
    FlipWork &w = r->work.flip;
    PlayerRecord *target = item_target(r);
    for (int i = 1; i <= 20; i++)
        for (int n = 1; n <= 10; n++) w.saved.cell[i][11 - n] = target->field.cell[21 - i][n];
    std::memset(&w.saved.cell[21][1], 0, 10 * sizeof(FieldCell));
    target->field = w.saved;
    zero_view(target);
}

void choose_broken_blocks(ItemEffectRecord *r)
{
    BreakWork &w = r->work.breaks;
    PlayerRecord *target = item_target(r);
    w.saved = target->field;
    for (int row = 1; row <= 20; row++) {
        int v;
        // Values 10 to 15 are thrown away and drawn again, so each of the ten columns is equally
        // likely.
        do v = VersusRandom() & 15;
        while (v > 9);
        // A row whose drawn column is empty loses nothing; its column entry stays 0 from the
        // cleared record.
        if (!target->field.cell[row][v + 1]) continue;
        w.column[row] = uint8_t(v + 1);
        w.chosen++;
    }
}

void init_laser(ItemEffectRecord *r)
{
    LaserWork &w = r->work.laser;
    w.aim = aim_column(item_target(r));
    // The aim comes from the falling piece's position, which can lie outside the field's ten
    // columns.
    if (w.aim < 0) w.aim = 0;
    if (w.aim > 9) w.aim = 9;
    // Left edge of the aimed column: aim 0 gives -70, aim 9 gives 56.
    w.beam_x = int16_t(14 * w.aim - 70);
    // How far the charge square reaches beyond the cannon on each side; it has to shrink to 0
    // before the laser fires.
    w.height = 84;
    w.frames = w.presses[0] = w.presses[1] = w.trail_index = 0;
    init_outline(&w.cannon, rgb_word(0, 255, 0), rgb_word(255, 255, 0));
    init_outline(&w.charge, rgb_word(0, 200, 0), rgb_word(0, 200, 0));
    for (auto &buffer : w.trail)
        for (Polyline3Record &line : buffer) InitPolyline3(&line);
    static const uint32_t Green = rgb_word(0, 200, 0), White = grey_word(255);
    // Left and right colours of five adjoining strips: black to green to white, a white core, and
    // back again.
    static const uint32_t Edges[5][2] = {{0, Green}, {Green, White}, {White, White}, {White, Green}, {Green, 0}};
    for (int i = 0; i < 5; i++) init_shaded_strip(&w.beam[i], Edges[i][0], Edges[i][1], false);
}

// Steering by the target: every third press of a side moves the aim one column.
void steer_laser(LaserWork &w, const PlayerRecord *target)
{
    uint16_t pressed = PlayWords.newly_pressed[target->index & 1];
    const uint16_t sides[2] = {IN_RIGHT, IN_LEFT};
    for (int i = 0; i < 2; i++) {
        // The press is tested first, so the counter moves only when the button is newly pressed.
        // Presses 3, 6 and so on shift the aim, and those made at the field's edge are counted
        // too.
        if (!(pressed & sides[i]) || ++w.presses[i] % 3) continue;
        w.aim = int16_t(w.aim + (i ? -1 : 1));
        if (w.aim < 0) w.aim = 0;
        if (w.aim > 9) w.aim = 9;
        w.beam_x = int16_t(14 * w.aim - 70);
    }
}

void draw_trail(LaserWork &w)
{
    int b = current_display_index & 1;
    for (int i = 0; i < 6; i++) {
        if (!w.trail_level[i]) continue;
        // Only the copy about to be linked is recoloured; the other buffer's copy gets its own
        // level on its turn.
        set_packet_colour(w.trail[b][i].code, rgb_word(0, w.trail_level[i], 0));
        PortLinkPrimitive(current_ot_entry(OT_PIECE), &w.trail[b][i]);
        // A level of 12 or less goes straight to 0, as subtracting would wrap the byte. From 200 a
        // line would be drawn 17 times.
        w.trail_level[i] = uint8_t(w.trail_level[i] > 12 ? w.trail_level[i] - 12 : 0);
    }
}

// The charge square closes in on the cannon; every fourth frame a copy of it
// stays behind in the trail.
void laser_charge_frame(ItemEffectRecord *r)
{
    LaserWork &w = r->work.laser;
    PlayerRecord *target = item_target(r);
    steer_laser(w, target);
    draw_laser_cannon(r, target);
    int16_t x = w.beam_x, h = w.height;
    draw_field_outline(target, &w.charge, {int16_t(x - h), int16_t(294 - h), int16_t(x + 14 + h), int16_t(308 + h), 5});
    draw_trail(w);
    // 84 shrinks by 4 on every fourth frame, so the charge lasts 84 frames. At 0 the square would
    // match the cannon's outline.
    if (++w.frames % 4) return;
    w.height = int16_t(w.height > 4 ? w.height - 4 : 0);
    item_sound(26);
    // These lines hold screen positions from the draw above, so the copy has to follow it. It goes
    // to both buffers because the trail is drawn over several frames.
    const Polyline3Record *lines = w.charge.line[current_display_index & 1];
    for (int b = 0; b < 2; b++) {
        w.trail[b][w.trail_index] = lines[0];
        w.trail[b][w.trail_index + 1] = lines[1];
    }
    w.trail_level[w.trail_index] = w.trail_level[w.trail_index + 1] = 200;
    // Three squares of two lines each share the six slots. A slot is reused after 12 frames, when
    // its level is down to 56.
    w.trail_index = int16_t((w.trail_index + 2) % 6);
}

void draw_beam(ItemEffectRecord *r, int16_t bottom)
{
    LaserWork &w = r->work.laser;
    // The strips adjoin and span 30 units, wider than a 14-unit column, with the white core at
    // 13..15 on the column's centre line.
    static const int16_t Offsets[5] = {0, 10, 13, 15, 18}, Widths[5] = {10, 3, 2, 3, 12};
    int16_t left = int16_t(14 * w.aim - 77);
    for (int i = 0; i < 5; i++)
        draw_field_rect(item_target(r), &w.beam[i],
                        {int16_t(left + Offsets[i]), bottom, int16_t(left + Offsets[i] + Widths[i]), 294, 5});
}

void laser_fire_frame(ItemEffectRecord *r)
{
    LaserWork &w = r->work.laser;
    PlayerRecord *target = item_target(r);
    if (++r->timer == 1) VersusSeams.play_sound_scaled(0, 14, -1, 100, 0);
    draw_beam(r, int16_t(294 - 14 * r->timer));
    // The row is read before it steps down, so frame 1 hits row 21 and frame 21 hits row 1. The
    // beam's lower end drops a cell a frame with it, from 280 to 0.
    int row = w.row;
    if (w.row >= 2) w.row--;
    if (target->field.cell[row][w.aim + 1]) {
        spawn_block_break(target, row, w.aim + 1, target->field.cell[row][w.aim + 1]);
        target->field.cell[row][w.aim + 1] = 0;
        item_sound(2);
    }
    if (r->timer < 21) return;
    // The timer becomes the number of frames the beam stands at full brightness before the 30
    // fading ones.
    r->timer = 15;
    w.fade = 30;
    r->step = 4;
}

bool laser_fade_frame(ItemEffectRecord *r)
{
    LaserWork &w = r->work.laser;
    draw_beam(r, 14);
    if (r->timer > 0) {
        r->timer--;
        return false;
    }
    // Both buffers' copies fade together; dimming just the current one would leave the two out of
    // step and make the beam flicker.
    for (ShadedQuadPackets &strip : w.beam)
        for (GouraudQuadRecord &q : strip.quad) fade_gradient_quad(&q, 16);
    return --w.fade <= 0;
}

// Column k of rows 1..20 changes sides; a marked block of the target stays
// and the user gets it without its mark.
void swap_column(PlayerRecord *user, PlayerRecord *target, int col)
{
    for (int row = 1; row <= 20; row++) {
        FieldCell t = target->field.cell[row][col];
        // The user's own block in such a cell is overwritten and lost, as the target's cell keeps
        // its marked block.
        if (marked(t)) {
            user->field.cell[row][col] = FieldCell(t & ~PIECE_ITEM_MARK);
            continue;
        }
        target->field.cell[row][col] = user->field.cell[row][col];
        user->field.cell[row][col] = t;
    }
}

} // namespace

int16_t aim_column(const PlayerRecord *p)
{
    bool standing_i = (p->active_piece & PIECE_KIND_MASK) == KIND_I && (p->rotation & 1);
    return int16_t(p->x + (standing_i ? 1 : 0));
}

void fade_gradient_quad(GouraudQuadRecord *q, int n)
{
    uint32_t *colours[4] = {&q->c0, &q->c1, &q->c2, &q->c3};
    for (uint32_t *c : colours)
        for (int shift = 0; shift < 24; shift += 8) {
            uint32_t byte = (*c >> shift) & 0xFF;
            // A byte smaller than n is left alone, because subtracting would borrow from the next
            // colour. By steps of 16, 255 stops at 15. The top byte of the word is never touched.
            if (byte >= uint32_t(n)) *c -= uint32_t(n) << shift;
        }
}

void draw_laser_cannon(ItemEffectRecord *r, PlayerRecord *target)
{
    LaserWork &w = r->work.laser;
    draw_field_outline(target, &w.cannon, {w.beam_x, 294, int16_t(w.beam_x + 14), 308, 5});
}

void item_02_negative_field(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r)) return;
    NegativeWork &w = r->work.negative;
    PlayerRecord *target = item_target(r);
    switch (r->step) {
    case 0: attack_starts_holding(r, 50); return;
    case 1:
        if (!item_wait_over(r)) return;
        w.height = int16_t(stack_height(target, false));
        // With nothing stacked there are no rows to go through, so the item ends without any pass.
        if (w.height == 0) {
            target->flags &= ~PF_HOLD;
            end_item(r);
            return;
        }
        w.row = w.pass = 1;
        r->count_a = 4;
        item_sound(5);
        r->step = 2;
        return;
    case 2: negative_pass_frame(r); return;
    case 3:
        if (!item_wait_over(r)) return;
        // A row left full by the passes sends the target to STEP_LOCK before its hold is lifted.
        if (w.full_row) target->sub_state = STEP_LOCK;
        release_target(r);
        return;
    default: return;
    }
}

void item_09_flip_field(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r)) return;
    FlipWork &w = r->work.flip;
    PlayerRecord *target = item_target(r);
    switch (r->step) {
    case 0: attack_starts_holding(r, 50); return;
    case 1:
        if (!item_wait_over(r)) return;
        w.saved = target->field;
        w.height = int16_t(stack_height(target, false));
        // The turn adds to this angle and ends at 2048 either way, so it has to start from 0.
        target->view.rotation2[2] = 0;
        r->step = 2;
        return;
    case 2:
        if (!flip_turn_frame(r)) return;
        item_wait(r, 20);
        r->step = 3;
        return;
    case 3:
        if (!item_wait_over(r)) return;
        r->count_a = 0;
        r->step = 4;
        return;
    case 4:
        // Four frames of -8 and two of +16 sum to 0, so the jolt leaves the view where it was.
        target->view.translation[1] = int16_t(target->view.translation[1] + (++r->count_a <= 4 ? -8 : 16));
        if (r->count_a < 6) return;
        item_sound(3);
        // An empty field needs no data turned; the view alone is reset in step 6.
        if (w.height == 0) {
            item_wait(r, 50);
            r->step = 6;
            return;
        }
        hang_stack(r);
        item_wait(r, 20);
        r->step = 5;
        return;
    case 5:
        if (!item_wait_over(r)) return;
        turn_data_back(r);
        item_wait(r, 50);
        r->step = 6;
        return;
    case 6:
        if (!item_wait_over(r)) return;
        zero_view(target);
        release_target(r);
        return;
    default: return;
    }
}

void item_10_break_random_blocks(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r)) return;
    BreakWork &w = r->work.breaks;
    PlayerRecord *target = item_target(r);
    switch (r->step) {
    case 0:
        if (!attack_starts_holding(r, 50)) return;
        r->count_a = 0;
        w.chosen = 0;
        return;
    case 1:
        if (!item_wait_over(r)) return;
        choose_broken_blocks(r);
        r->step = 2;
        return;
    case 2:
        for (int row = 1; row <= 20; row++)
            if (w.column[row]) target->field.cell[row][w.column[row]] = (r->count_a & 1) ? 3 : 7;
        if (++r->count_a < 30) return;
        target->field = w.saved;
        r->count_a = 0;
        item_sound(28);
        r->step = 3;
        return;
    case 3:
        // Rows 1 to 20 break one a frame. The end test must come before the column table is read,
        // as its last index is 20.
        if (++r->count_a == 21) {
            target->view.translation[1] = 0;
            item_wait(r, 50);
            r->step = 4;
            return;
        }
        // The field shakes 3 units up and down, changing direction every two frames.
        target->view.translation[1] = int16_t((r->count_a & 2) ? 3 : -3);
        if (int col = w.column[r->count_a]) {
            // The block's value is handed to the breaking object before the cell is cleared.
            spawn_block_break(target, r->count_a, col, target->field.cell[r->count_a][col]);
            target->field.cell[r->count_a][col] = 0;
        }
        return;
    case 4:
        if (item_wait_over(r)) release_target(r);
        return;
    default: return;
    }
}

void item_12_shoot_blocks(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r)) return;
    LaserWork &w = r->work.laser;
    PlayerRecord *target = item_target(r);
    switch (r->step) {
    case 0:
        if (attack_starts_holding(r, 20)) init_laser(r);
        return;
    case 1:
        if (!item_wait_over(r)) return;
        r->count_b = 30;
        r->step = 2;
        return;
    case 2:
        // Steering happens inside the charge frame only, so the aim is fixed for the 30 frames the
        // cannon then stands alone.
        if (w.height > 0) {
            laser_charge_frame(r);
            return;
        }
        draw_laser_cannon(r, target);
        if (--r->count_b > 0) return;
        // laser_fire_frame counts its timer up from 0 and starts its row at 21, so both must be
        // set on the way in.
        r->timer = 0;
        w.row = 21;
        r->step = 3;
        return;
    case 3: laser_fire_frame(r); return;
    case 4:
        if (!laser_fade_frame(r)) return;
        item_wait(r, 50);
        r->step = 5;
        return;
    case 5:
        if (!item_wait_over(r)) return;
        zero_view(target);
        release_target(r);
        return;
    default: return;
    }
}

void item_17_swap_fields(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r)) return;
    SwapWork &w = r->work.swap;
    PlayerRecord *user = r->user, *target = item_target(r);
    switch (r->step) {
    case 0:
        // Both fields are rewritten, so this start also waits for any attack item the target is
        // running.
        if (!attack_item_starts(r, true)) return;
        for (ShadedQuadPackets &band : w.band) init_shaded_strip(&band, 0, grey_word(240), true);
        w.column = 1;
        w.frames = 0;
        w.x0 = -70;
        w.x1 = -56;
        user->flags |= HOLD_AND_BREAK;
        target->flags |= HOLD_AND_BREAK;
        item_wait(r, 50);
        r->step = 1;
        return;
    case 1:
        if (!item_wait_over(r)) return;
        item_sound(6);
        r->step = 2;
        return;
    case 2:
        // A column changes sides every second frame while the bands move 7 units a frame, so they
        // advance one 14-unit cell per column and the sweep takes 20 frames.
        if (w.frames++ & 1) swap_column(user, target, w.column++);
        draw_field_rect(user, &w.band[0], {w.x0, 14, w.x1, 294, 10});
        draw_field_rect(target, &w.band[1], {w.x0, 14, w.x1, 294, 10});
        w.x0 = int16_t(w.x0 + 7);
        w.x1 = int16_t(w.x1 + 7);
        // The swap covers rows 1 to 20, so whatever lies in row 21 is removed on both sides.
        empty_row(user, 21);
        empty_row(target, 21);
        if (w.column < 11) return;
        item_wait(r, 50);
        r->step = 3;
        return;
    case 3:
        if (!item_wait_over(r)) return;
        // release_target deals with the target alone, so the user's hold is lifted here.
        user->flags &= ~PF_HOLD;
        release_target(r);
        return;
    default: return;
    }
}
