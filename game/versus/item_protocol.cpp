/*
 * Decides when an item effect may begin and supplies the field edits that handlers are built from.
 * busy_item is the lock between the two players: a start routine is called once a frame and
 * returns false until both sides allow it, then writes the item id there, and end_item clears it.
 * Self items pass through three shared steps before their own work begins at step 3. The row
 * helpers touch columns 1 to 10, so cells outside them keep their values.
 */
#include <cstring>

#include "game/play/play_frame.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/versus/item_handlers.h"
#include "game/versus/item_lists.h"

namespace {

enum : uint8_t { SELF_START = 0, SELF_WAIT_TURN = 1, SELF_WAIT_PRE_SPAWN = 2 };

bool has_kind(FieldCell cell)
{
    return cell & PIECE_KIND_MASK;
}

// Whether the self item may take its turn now; marks it as waiting for a
// piece of the user's to settle when the opponent's view item was running.
bool self_item_turn(ItemEffectRecord *r)
{
    PlayerRecord *user = r->user, *opponent = user->opponent;
    clear_item_marks(user);
    if ((user->flags & PF_FIELD_BUSY) || user->busy_item) return false;
    // The view ids are attack ids as well, so an opponent running item 16 sets the marker here and
    // then still fails the next test. The marker outlives that wait and selects the longer start
    // once the turn comes.
    if (item_view_blocked(opponent)) r->work.self.wait_marker = 1;
    if (item_blocked_2(opponent)) {
        user->flags |= PF_ITEM_WAIT;
        return false;
    }
    user->busy_item = r->item_id;
    return true;
}

} // namespace

bool attack_item_starts(ItemEffectRecord *r, bool target_idle)
{
    PlayerRecord *user = r->user, *target = item_target(r);
    clear_item_marks(user);
    // An attack by the target does not stop this one unless target_idle is set, so both players
    // can be attacking each other at the same time.
    if ((target->flags & PF_FIELD_BUSY) || user->busy_item || item_blocked(target)) return false;
    if (target_idle && item_blocked_2(target)) return false;
    user->busy_item = r->item_id;
    return true;
}

bool self_item_working(ItemEffectRecord *r)
{
    PlayerRecord *user = r->user;
    bool freezes = r->item_id == 8; // the falling piece stays, frozen
    switch (r->step) {
    case SELF_START:
        r->work.self.wait_marker = 0;
        r->step = SELF_WAIT_TURN;
        [[fallthrough]];
    case SELF_WAIT_TURN:
        if (!self_item_turn(r)) return false;
        // Without the marker the hold is set at once. With it the falling piece is broken first
        // and the hold waits for STEP_PRE_SPAWN; item 8 skips that break and gets PF_BREAK_NOW
        // together with its late hold.
        if (r->work.self.wait_marker) {
            if (!freezes) user->flags |= PF_BREAK_NOW;
            r->step = SELF_WAIT_PRE_SPAWN;
        } else {
            user->flags |= freezes ? PF_HOLD : PF_HOLD | PF_BREAK_NOW;
            r->step = SELF_ITEM_WORKING;
        }
        return false;
    case SELF_WAIT_PRE_SPAWN:
        if (user->sub_state != STEP_PRE_SPAWN) return false;
        user->flags |= freezes ? PF_HOLD | PF_BREAK_NOW : PF_HOLD;
        r->step = SELF_ITEM_WORKING;
        return false;
    case SELF_ITEM_WORKING: user->flags &= ~PF_ITEM_WAIT; return true;
    default: return true;
    }
}

bool item_wait_over(ItemEffectRecord *r)
{
    // Armed with 50, the timer reaches 0 on the 50th call; a wait of 0 or 1 is over on the first.
    return --r->timer <= 0;
}

void end_item(ItemEffectRecord *r)
{
    r->user->busy_item = 0;
    finish_item_effect(r);
}

void item_sound(int effect)
{
    PlaySeams.play_sound_effect(0, effect, -1);
}

void spawn_block_break(PlayerRecord *owner, int row, int column, uint16_t value)
{
    EffectSpawn s{};
    s.kind = 0;
    s.owner = owner;
    s.value[0] = int16_t(row);
    s.value[1] = int16_t(column);
    s.value[2] = int16_t(value);
    PlaySeams.spawn_object(&s);
}

void spawn_announcement(int kind, int frames, const PlayerRecord *target)
{
    EffectSpawn s{};
    s.kind = uint8_t(kind);
    s.param = target->index;
    s.value[0] = int16_t(frames);
    s.owner = const_cast<PlayerRecord *>(target);
    PlaySeams.spawn_object(&s);
}

int stack_height(const PlayerRecord *p, bool any_value)
{
    for (int row = 20; row >= 1; row--)
        for (int col = 1; col <= 10; col++) {
            FieldCell cell = p->field.cell[row][col];
            if (any_value ? cell != 0 : has_kind(cell)) return row;
        }
    return 0;
}

void empty_row(PlayerRecord *p, int row)
{
    std::memset(&p->field.cell[row][1], 0, 10 * sizeof(FieldCell));
}

void copy_field_row(PlayerRecord *to, int to_row, const PlayerRecord *from, int from_row)
{
    std::memmove(&to->field.cell[to_row][1], &from->field.cell[from_row][1], 10 * sizeof(FieldCell));
}

void drop_rows(PlayerRecord *p, int first, int n)
{
    // Rows go upward so that each source is read before it is overwritten. With first 3 and n 2,
    // rows 3..18 take rows 5..20, then 19 and 20 are emptied. first + n must not exceed 21, or
    // rows below first are emptied as well.
    for (int row = first; row + n <= 20; row++) copy_field_row(p, row, p, row + n);
    for (int row = 21 - n; row <= 20; row++) empty_row(p, row);
}

void zero_view(PlayerRecord *p)
{
    std::memset(&p->view, 0, sizeof p->view);
}

void set_next_form(PlayerRecord *p, uint16_t form)
{
    // The form is or-ed in unshifted, so it must already sit in bits 4 to 7: 0x20 turns 0x0143
    // into 0x0123.
    p->next_piece = PieceCode((p->next_piece & 0xFF0F) | form);
}

bool next_has_form(const PlayerRecord *p, uint16_t form)
{
    return (p->next_piece & PIECE_FORM_MASK) == form;
}

bool collapse_field(PlayerRecord *p)
{
    bool moved = false;
    // Each empty cell, from the bottom up, takes the nearest block above it, so one call packs a
    // column completely. Blocks in rows 2 and 5 end in rows 1 and 2. Row 21 can give a block but
    // has nothing above to take from.
    for (int row = 1; row <= 21; row++)
        for (int col = 1; col <= 10; col++) {
            if (p->field.cell[row][col]) continue;
            for (int above = row + 1; above <= 21; above++) {
                FieldCell &cell = p->field.cell[above][col];
                if (!cell) continue;
                p->field.cell[row][col] = cell;
                cell = 0;
                moved = true;
                break;
            }
        }
    return moved;
}
