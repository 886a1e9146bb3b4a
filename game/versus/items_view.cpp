// The attack items that only change how the opponent's field is shown; the
// opponent plays on.
#include "game/play/player.h"
#include "game/versus/item_handlers.h"

namespace {

// Bit that hides a block while the rest of its cell is kept, so clearing it brings the same block
// back.
constexpr uint16_t HIDDEN = 0x200;

// The spin slows quadratically to rest; a player-2 user turns it the other way.
int16_t spin_angle(int t, bool second_player)
{
    // This works out as t * (t + 1) / 8: t = 300 gives 11287, t = 100 gives 1262 and t = 1 gives
    // 0. The largest product, about 740 million, fits in 32 bits.
    uint32_t p = 8192u * uint32_t(t) * uint32_t(t + 1);
    if (second_player) p = 0u - p;
    return int16_t(uint16_t(p >> 16));
}

void set_hidden(PlayerRecord *p, bool hidden, int last_row)
{
    for (int row = 1; row <= last_row; row++)
        for (int col = 1; col <= 10; col++) {
            FieldCell &cell = p->field.cell[row][col];
            if (!(cell & PIECE_KIND_MASK)) continue;
            cell = FieldCell(hidden ? cell | HIDDEN : cell & ~HIDDEN);
        }
}

// Width and height start equal and take the same step, which is why item 18 needs to test only x.
void set_scale(ItemEffectRecord *r, int step)
{
    ResizeWork &w = r->work.resize;
    w.x = int16_t(w.x + step);
    w.y = int16_t(w.y + step);
    item_target(r)->scale_x = w.x;
    item_target(r)->scale_y = w.y;
}

} // namespace

void item_03_field_spin(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r)) return;
    PlayerRecord *target = item_target(r);
    switch (r->step) {
    case 0:
        if (!attack_item_starts(r, false)) return;
        r->timer = 323;
        r->step = 1;
        return;
    case 1:
        if (r->timer == 0) {
            item_wait(r, 50);
            r->step = 2;
            return;
        }
        // From 323 down to 301 the field stands still, 23 frames in all; the turning begins at
        // 300.
        if (r->timer <= 300) target->view.rotation[1] = spin_angle(r->timer, r->user->index & 1);
        r->timer--;
        return;
    case 2:
        if (!item_wait_over(r)) return;
        zero_view(target);
        end_item(r);
        return;
    default: return;
    }
}

void item_16_flicker(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r)) return;
    PlayerRecord *target = item_target(r);
    switch (r->step) {
    case 0:
        if (!attack_item_starts(r, false)) return;
        target->flags |= PF_HIDE_SHADOW;
        r->timer = 300;
        r->count_a = 0;
        r->step = 1;
        return;
    case 1:
        if (--r->timer > 0) {
            // Blocks show on counts 0, 1, 60, 61 and so on, two frames in sixty. Setting the bit
            // again on each frame also catches blocks that land meanwhile.
            set_hidden(target, r->count_a % 60 >= 2, 20);
            if (r->count_a % 60 == 0) item_sound(17);
            r->count_a++;
            return;
        }
        // The clean-up takes in row 21 as well, one row more than the hiding covers.
        set_hidden(target, false, 21);
        target->flags &= ~PF_HIDE_SHADOW;
        end_item(r);
        return;
    default: return;
    }
}

void item_18_resize_field(ItemEffectRecord *r)
{
    if (cancel_item_if_idle(r)) return;
    ResizeWork &w = r->work.resize;
    switch (r->step) {
    case 0:
        if (!attack_item_starts(r, false)) return;
        w.x = w.y = 100;
        w.direction = -1;
        w.duration = 360;
        r->step = 1;
        return;
    case 1:
        if (w.x == 100) item_sound(15);
        // Exact tests for 50 and 100 work because the scale moves by one a frame; a larger step
        // could jump past them.
        if (w.x == 50) {
            r->step = 2;
            return;
        }
        set_scale(r, -1);
        return;
    case 2:
        // The scale swings between 50 and 10, 40 frames each way, so after 360 frames it stands at
        // 10 and step 3 needs 90 frames to reach 100.
        if (w.direction == -1 && w.x < 11) w.direction = 1;
        if (w.direction == 1 && w.x >= 50) w.direction = -1;
        set_scale(r, w.direction);
        if (--w.duration > 0) return;
        item_sound(13);
        r->step = 3;
        return;
    case 3:
        if (w.x != 100) {
            set_scale(r, 1);
            return;
        }
        item_target(r)->scale_x = item_target(r)->scale_y = 100;
        r->user->busy_item = 0;
        r->state = ITEM_FINISHED;
        return;
    default: return;
    }
}
