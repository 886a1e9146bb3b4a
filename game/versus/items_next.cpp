// The attack items on the opponent's coming pieces: BIG, hard, grey with
// forced turns, and shape-shifting.
#include "game/play/play_frame.h"
#include "game/play/player.h"
#include "game/versus/item_handlers.h"

namespace {

constexpr uint32_t HOLD_AND_BREAK = PF_HOLD | PF_BREAK_NOW;

// The start of the four: announce over the target's field and hold it.
void start_next_item(ItemEffectRecord *r, int kind, int frames, int wait)
{
    if (!attack_item_starts(r, false)) return;
    PlayerRecord *target = item_target(r);
    spawn_announcement(kind, frames, target);
    target->flags |= HOLD_AND_BREAK;
    item_wait(r, wait);
    r->step = 1;
}

// Items 1 and 11: one next piece takes the form, the target resumes after it.
void one_next_piece(ItemEffectRecord *r, int kind, int frames, uint16_t form, int wait_after)
{
    if (cancel_item_if_idle(r)) return;
    PlayerRecord *target = item_target(r);
    switch (r->step) {
    case 0: start_next_item(r, kind, frames, 60); return;
    case 1:
        if (!item_wait_over(r)) return;
        set_next_form(target, form);
        r->step = 2;
        return;
    case 2:
        target->flags |= PF_ITEM_RESUME;
        item_wait(r, wait_after);
        r->step = 3;
        return;
    case 3:
        if (wait_after && !item_wait_over(r)) return;
        target->flags &= ~HOLD_AND_BREAK;
        end_item(r);
        return;
    default: return;
    }
}

// Item 14's every frame: the kind a blocked rotation turns into, never the
// falling piece's own.
void choose_alternate_kind(PlayerRecord *target)
{
    int v = int(unsigned(VersusRandom()) % 6);
    int type = (target->active_piece & PIECE_KIND_MASK) - 2;
    target->alternate_kind = uint16_t(v == type ? KIND_T : v + 2);
}

// One frame of the piece-following steps of items 13 and 14.
void follow_frame(ItemEffectRecord *r, uint16_t form, bool rotate)
{
    PlayerRecord *target = item_target(r);
    if (!rotate) choose_alternate_kind(target);
    r->count_b++;
    if (r->step == 2) {
        bool last_spawned = r->count_a == 3 && !next_has_form(target, form);
        if (rotate && r->count_b % 30 == 0) {
            target->flags |= PF_FORCED_ROTATION;
            r->count_b = 0;
        }
        if (r->count_a <= 2 && !next_has_form(target, form)) {
            r->count_a++;
            r->count_b = 1;
            set_next_form(target, form);
        }
        if (last_spawned) r->step = 3;
        return;
    }
    if (target->sub_state == STEP_PRE_SPAWN) {
        uint32_t closing = PF_ITEM_RESUME | PF_BREAK_NOW | (rotate ? uint32_t(PF_FORCED_ROTATION) : 0u);
        target->flags = (target->flags & ~closing) | PF_ITEM_RESUME;
        end_item(r);
        return;
    }
    if (rotate && r->count_b % 30 == 0) {
        target->flags |= PF_FORCED_ROTATION;
        r->count_b = 0;
    }
}

// Items 13 and 14: three pieces in a row take the form.
void three_next_pieces(ItemEffectRecord *r, int kind, int frames, int wait, uint16_t form, bool rotate)
{
    if (cancel_item_if_idle(r)) return;
    PlayerRecord *target = item_target(r);
    switch (r->step) {
    case 0: start_next_item(r, kind, frames, wait); return;
    case 1:
        if (!item_wait_over(r)) return;
        set_next_form(target, form);
        target->flags &= ~PF_HOLD;
        r->count_a = 1;
        r->count_b = 0;
        r->step = 2;
        return;
    case 2:
    case 3: follow_frame(r, form, rotate); return;
    default: return;
    }
}

} // namespace

void item_01_big_next(ItemEffectRecord *r)
{
    one_next_piece(r, 4, 65, FORM_BIG, 50);
}

void item_11_next_form_2(ItemEffectRecord *r)
{
    one_next_piece(r, 2, 45, FORM_HARD, 0);
}

void item_13_next_form_1(ItemEffectRecord *r)
{
    three_next_pieces(r, 5, 55, 60, FORM_GREY, true);
}

void item_14_next_form_4(ItemEffectRecord *r)
{
    three_next_pieces(r, 2, 45, 50, FORM_CHANGING, false);
}
