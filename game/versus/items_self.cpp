// The self items: they rework the field of the player who set them off while
// that player is held.
#include <algorithm>

#include "game/play/player.h"
#include "game/versus/item_handlers.h"

namespace {

constexpr uint8_t W = SELF_ITEM_WORKING;

bool has_kind(FieldCell cell)
{
    return cell & PIECE_KIND_MASK;
}

bool row_full(const PlayerRecord *p, int row)
{
    for (int col = 1; col <= 10; col++)
        if (!has_kind(p->field.cell[row][col])) return false;
    return true;
}

void release_self_item(ItemEffectRecord *r)
{
    r->user->flags &= ~PF_HOLD;
    r->work.self.wait_marker = 0;
    end_item(r);
}

// One sweep frame over `count` rows from `first` in the direction `step`:
// the i-th row passed greys the block at column s - (i + 1) / 2 and removes
// the one three columns to its left.
void sweep_rows(ItemEffectRecord *r, int first, int count, int step)
{
    HalfClearWork &w = r->work.half;
    if (w.sweep_column == 1) item_sound(16);
    for (int i = 0; i < count; i++) {
        FieldCell *row = r->user->field.cell[first + step * i];
        int k = w.sweep_column - (i + 1) / 2;
        if (k >= 1 && k <= 10 && row[k]) row[k] = FieldCell((row[k] & 0xFF0F) | FORM_GREY);
        if (k - 3 >= 1 && k - 3 <= 10) row[k - 3] = 0;
    }
    w.sweep_column++;
}

// The outline's rows and the sweep's frames; true once the sweep is over.
bool half_sweep_frame(ItemEffectRecord *r, int first, int count, bool top_down)
{
    HalfClearWork &w = r->work.half;
    FieldRect rect = {-70, int16_t(14 * first), 70, int16_t(14 * (first + count)), 5};
    draw_field_outline(r->user, &w.outline, rect);
    if (r->timer < 40 && (r->timer & 1)) sweep_rows(r, top_down ? first + count - 1 : first, count, top_down ? -1 : 1);
    r->timer--;
    return r->timer == -20;
}

// Measures the upper or lower half of the stack; false when it is empty.
bool measure_half(ItemEffectRecord *r, bool upper)
{
    HalfClearWork &w = r->work.half;
    int height = stack_height(r->user, false);
    w.rows = int16_t(height - height / 2);
    w.first_row = int16_t(upper ? height / 2 + 1 : 1);
    empty_row(r->user, 21);
    if (w.rows == 0) {
        release_self_item(r);
        return false;
    }
    init_outline(&w.outline, rgb_word(0, 0, 250), rgb_word(250, 250, 250));
    r->timer = 60;
    w.sweep_column = 1;
    return true;
}

// The sweep over the half's rows; the lower half's sweep notices its end a
// frame after the last sweep, the upper half's in that frame.
bool half_sweep_over(ItemEffectRecord *r, bool upper)
{
    HalfClearWork &w = r->work.half;
    if (upper) return half_sweep_frame(r, w.first_row, w.rows, true);
    if (r->timer <= -20) return true;
    half_sweep_frame(r, 1, w.rows, false);
    return false;
}

// Items 4 and 5: the upper half is erased where it stands; the lower half is
// erased and the rest drops into its place.
void clear_half(ItemEffectRecord *r, bool upper)
{
    if (cancel_item_if_idle(r) || !self_item_working(r)) return;
    HalfClearWork &w = r->work.half;
    switch (r->step) {
    case W:
        if (!measure_half(r, upper)) return;
        r->user->flags |= PF_HOLD;
        r->step = W + 1;
        return;
    case W + 1:
        if (!half_sweep_over(r, upper)) return;
        r->timer = 0;
        for (int row = w.first_row; row < w.first_row + w.rows; row++) empty_row(r->user, row);
        if (!upper) {
            item_sound(3);
            drop_rows(r->user, 1, w.rows);
        }
        item_wait(r, 50);
        r->step = W + 2;
        return;
    case W + 2:
        if (item_wait_over(r)) release_self_item(r);
        return;
    default: return;
    }
}

// Packs every row towards one side, keeping the blocks' order.
void pack_rows(PlayerRecord *p, bool right)
{
    int first = right ? 10 : 1, last = right ? 2 : 9, step = right ? -1 : 1;
    for (int row = 1; row <= 21; row++) {
        FieldCell *cells = p->field.cell[row];
        for (int k = first; k != last + step; k += step) {
            if (cells[k]) continue;
            int from = k + step;
            while (from >= 1 && from <= 10 && !cells[from]) from += step;
            if (from < 1 || from > 10) break;
            cells[k] = cells[from];
            cells[from] = 0;
        }
    }
}

void push_sideways(ItemEffectRecord *r, int dir)
{
    int16_t &x = r->user->view.translation[0];
    switch (r->step) {
    case W:
        r->count_a = 0;
        r->step = W + 1;
        [[fallthrough]];
    case W + 1:
        x = int16_t(x - 4 * dir);
        if (dir * x > -49) return;
        item_wait(r, 10);
        r->step = W + 2;
        return;
    case W + 2:
        if (item_wait_over(r)) r->step = W + 3;
        return;
    case W + 3:
        x = int16_t(x + 32 * dir);
        if (dir * x >= 16) r->step = W + 4;
        return;
    case W + 4:
        pack_rows(r->user, dir > 0);
        item_sound(3);
        r->step = W + 5;
        return;
    case W + 5:
        x = int16_t(x - 2 * dir);
        if (dir * x > 0) return;
        x = 0;
        item_wait(r, 20);
        r->step = W + 6;
        return;
    case W + 6:
        if (!item_wait_over(r)) return;
        if (collapse_field(r->user)) item_sound(3);
        item_wait(r, 50);
        r->step = W + 7;
        return;
    case W + 7:
        if (!item_wait_over(r)) return;
        zero_view(r->user);
        r->count_a = r->count_b = 0;
        release_self_item(r);
        r->timer = 0;
        return;
    default: return;
    }
}

// One settling pass: in every column the blocks above its highest gap come
// down by one row; true when any column moved.
bool drop_one_step(PlayerRecord *p)
{
    bool moved = false;
    for (int col = 1; col <= 10; col++) {
        int top = 21;
        while (top >= 2 && !has_kind(p->field.cell[top][col])) top--;
        if (top < 2) continue;
        int gap = top - 1;
        while (gap >= 1 && has_kind(p->field.cell[gap][col])) gap--;
        if (gap < 1) continue;
        for (int k = gap + 1; k <= 21; k++) {
            p->field.cell[k - 1][col] = p->field.cell[k][col];
            p->field.cell[k][col] = 0;
        }
        moved = true;
    }
    return moved;
}

// The full rows at the bottom go to the opponent as rising rows with one
// hole; what does not fit in its queue is taken away all the same.
void send_full_rows(PlayerRecord *user)
{
    PlayerRecord *opponent = user->opponent;
    collapse_field(user);
    int full = 0;
    while (full < 20 && row_full(user, full + 1)) full++;
    int value = VersusRandom();
    if (full == 0) return;
    int hole = int(unsigned(value) % 10) + 1, waiting = opponent->rising_rows;
    for (int i = 0; i < full; i++) {
        int row = full - i;
        if (waiting + i <= 7)
            for (int col = 1; col <= 10; col++)
                opponent->rising_queue.cell[waiting + i][col - 1] = col == hole ? 0 : user->field.cell[row][col];
        empty_row(user, row);
    }
    // Past eight waiting rows the count is negative and, below two, sends nothing.
    int sent = full + waiting >= 9 ? 8 - waiting : full;
    if (sent >= 2) {
        opponent->rising_rows = uint8_t(waiting + sent);
        item_sound(6);
    }
    item_sound(3);
    drop_rows(user, 1, full);
}

} // namespace

void item_05_erase_lower_half(ItemEffectRecord *r)
{
    clear_half(r, false);
}

void item_04_clear_half(ItemEffectRecord *r)
{
    clear_half(r, true);
}

void item_08_clear_alternate_rows(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r) || !self_item_working(r)) return;
    AlternateRowsWork &w = r->work.alternate;
    PlayerRecord *user = r->user;
    switch (r->step) {
    case W:
        w.row = int16_t(std::max(stack_height(user, true), 1));
        empty_row(user, 21);
        if (w.row <= 1) {
            end_item(r);
            user->flags &= ~PF_HOLD;
            return;
        }
        init_shaded_quad(&w.quad, grey_word(240), 0, true);
        w.frames = 0;
        r->step = W + 1;
        return;
    case W + 1:
        draw_field_rect(user, &w.quad, {-70, int16_t(14 * w.row), 70, int16_t(14 * w.row + 14), 10});
        if (++w.frames % 8) return;
        item_sound(5);
        empty_row(user, w.row);
        w.row = int16_t(w.row - 2);
        if (w.row > 0) return;
        item_wait(r, 30);
        r->step = W + 2;
        return;
    case W + 2:
        if (!item_wait_over(r)) return;
        item_sound(3);
        for (int k = w.row == 0 ? 2 : 1; k <= 10; k++) copy_field_row(user, k, user, w.row == 0 ? 2 * k - 1 : 2 * k);
        for (int row = 11; row <= 20; row++) empty_row(user, row);
        item_wait(r, 50);
        r->step = W + 3;
        return;
    case W + 3:
        if (item_wait_over(r)) release_self_item(r);
        return;
    default: return;
    }
}

void item_06_push_right(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r) || !self_item_working(r)) return;
    push_sideways(r, 1);
}

void item_07_push_left(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r) || !self_item_working(r)) return;
    push_sideways(r, -1);
}

void item_15_drop_blocks(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r) || !self_item_working(r)) return;
    int16_t &y = r->user->view.translation[1];
    switch (r->step) {
    case W:
        empty_row(r->user, 21);
        item_wait(r, 30);
        r->step = W + 1;
        return;
    case W + 1:
        if (!item_wait_over(r)) return;
        r->count_a = 0;
        r->step = W + 2;
        return;
    case W + 2:
        y = int16_t(y + (++r->count_a <= 4 ? 8 : -16));
        if (r->count_a < 6) return;
        item_sound(3);
        item_wait(r, 12);
        r->step = W + 3;
        return;
    case W + 3:
        if (!item_wait_over(r)) return;
        if (drop_one_step(r->user)) {
            r->count_a = 0;
            r->step = W + 2;
            return;
        }
        item_wait(r, 8);
        r->step = W + 4;
        return;
    case W + 4:
        if (!item_wait_over(r)) return;
        y = 0;
        r->count_b = 16;
        r->step = W + 5;
        return;
    case W + 5:
        if (--r->count_b == 3) send_full_rows(r->user);
        if (r->count_b > 0) return;
        item_wait(r, 50);
        r->step = W + 6;
        return;
    case W + 6:
        if (!item_wait_over(r)) return;
        zero_view(r->user);
        release_self_item(r);
        return;
    default: return;
    }
}
