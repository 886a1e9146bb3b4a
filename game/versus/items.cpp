/*
 * Picks items for pieces and runs the effects they start. pick_item writes an id into a player's
 * next piece, start_item_effect takes a record from a fixed pool and appends it to a linked list,
 * and run_item_effects calls the handler of each running record once a pass. A handler ends by
 * marking its record finished; a later pass unlinks, clears and frees it. free_count, the record
 * states and the list must change together, because allocation relies on all three.
 */
#include "game/versus/items.h"

#include <cstring>

#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/versus/item_handlers.h"
#include "game/versus/versus_display.h"
#include "quon/kernel/rand.h"

ItemEffectList ItemEffects = {{}, ITEM_EFFECT_RECORDS, nullptr, nullptr};
int (*VersusRandom)(void) = Quon_Rand;

#define EARLY 21, 0, 21, 21, 21, 2, 2, 21, 9, 3, 2, 9, 9, 9, 0, 20, 0, 10, 0
#define MIDDLE 20, 1, 20, 21, 21, 2, 2, 20, 9, 3, 2, 9, 9, 9, 1, 20, 1, 10, 0
#define LATE 11, 5, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 5, 11, 5, 11, 0
// Entry i weighs item i + 1. Rows 0 to 6 share one set, 7 and 8 the next, and row 9 has the last.
const uint8_t ItemWeights[10][19] = {{EARLY}, {EARLY}, {EARLY},  {EARLY},  {EARLY},
                                     {EARLY}, {EARLY}, {MIDDLE}, {MIDDLE}, {LATE}};
#undef EARLY
#undef MIDDLE
#undef LATE

namespace {

constexpr int PICK_DRAWS = 10000;
constexpr uint32_t ALL_ITEMS = 0xFFFFF;

const ItemHandler ItemHandlers[ITEM_LAST_ID + 1] = {
    nullptr,
    item_01_big_next,
    item_02_negative_field,
    item_03_field_spin,
    item_04_clear_half,
    item_05_erase_lower_half,
    item_06_push_right,
    item_07_push_left,
    item_08_clear_alternate_rows,
    item_09_flip_field,
    item_10_break_random_blocks,
    item_11_next_form_2,
    item_12_shoot_blocks,
    item_13_next_form_1,
    item_14_next_form_4,
    item_15_drop_blocks,
    item_16_flicker,
    item_17_swap_fields,
    item_18_resize_field,
    item_19_roulette,
};

uint32_t game_flags()
{
    return *PlayWords.game_flags;
}

// A null prev means the record is the head and a null next means it is the tail, so the list's own
// pointer is changed in its place.
void unlink(ItemEffectRecord *r)
{
    ItemEffectList &l = ItemEffects;
    (r->prev ? r->prev->next : l.head) = r->next;
    (r->next ? r->next->prev : l.tail) = r->prev;
}

void release(ItemEffectRecord *r)
{
    unlink(r);
    r->state = ITEM_FREE;
    r->item_id = 0;
    r->timer = 0;
    r->step = 0;
    r->step_aux = 0;
    // Handlers may count on zeroed work, as the random breaks do for their column table. count_a
    // and count_b are not cleared, so a handler must set them before use.
    std::memset(&r->work, 0, sizeof r->work);
    ItemEffects.free_count++;
}

} // namespace

const uint8_t *item_weight_row(uint32_t play_time)
{
    // 12600 frames give row 7; 17999 is the last time the division keeps within row 9.
    return ItemWeights[play_time > 17999 ? 9 : play_time / 1800];
}

int item_weight_index(const uint8_t *weights, int value)
{
    int sum = 0;
    for (int i = 0; i < 17; i++) {
        // With the first row, value 21 gives index 0 and 22 gives index 2, as the zero weight of
        // index 1 adds nothing to the sum. Index 17 takes whatever is left, and index 18 is never
        // returned.
        sum += weights[i];
        if (sum >= value) return i;
    }
    return 17;
}

void pick_item(PlayerRecord *p)
{
    p->pieces_since_item = 0;
    p->next_piece = PieceCode((p->next_piece & 0x6FF) | PIECE_ITEM_MARK);
    const uint8_t *weights = item_weight_row(p->play_time);
    int index = 0;
    // An item already taken is drawn again until a free one turns up, so items do not repeat until
    // the set is refilled at the tenth pick. Should no draw succeed, the last index drawn is used
    // anyway.
    for (int draw = 0; draw < PICK_DRAWS; draw++) {
        index = item_weight_index(weights, int(unsigned(VersusRandom()) % 180));
        if (p->items_available & (1u << index)) {
            p->items_available &= ~(1u << index);
            break;
        }
    }
    p->next_piece = PieceCode(p->next_piece | (index + 1) << PIECE_ITEM_ID_SHIFT);
    if (++p->item_picks >= 10) {
        p->items_available = ALL_ITEMS;
        p->item_picks = 0;
    }
}

ItemEffectRecord *alloc_item_effect(void)
{
    ItemEffectList &l = ItemEffects;
    if (l.free_count == 0) return nullptr;
    ItemEffectRecord *r = nullptr;
    for (ItemEffectRecord &candidate : l.records)
        if (candidate.state == ITEM_FREE) {
            r = &candidate;
            break;
        }
    if (!r) return nullptr;
    // The record is linked but still marked free. The caller must set its state before the next
    // allocation, or the same record would be handed out twice.
    l.free_count--;
    if (l.tail) {
        r->next = l.tail->next;
        l.tail->next = r;
        r->prev = l.tail;
        l.tail = r;
    } else {
        l.head = l.tail = r;
        r->prev = r->next = nullptr;
    }
    return r;
}

int start_item_effect(uint16_t item, PlayerRecord *user)
{
    ItemEffectRecord *r = alloc_item_effect();
    if (!r) return 0;
    r->state = ITEM_RUNNING;
    r->item_id = uint8_t(item);
    r->user = user;
    return 1;
}

void reset_item_effects(void)
{
    ItemEffectList &l = ItemEffects;
    l.free_count = ITEM_EFFECT_RECORDS;
    l.head = l.tail = nullptr;
    for (ItemEffectRecord &r : l.records) {
        r.state = ITEM_FREE;
        r.item_id = 0;
        r.timer = 0;
        r.step = 0;
        r.step_aux = 0;
        std::memset(&r.work, 0, sizeof r.work);
    }
}

void run_item_effects(void)
{
    ItemEffectRecord *r = ItemEffects.head;
    while (r) {
        if (r->state == ITEM_RUNNING) {
            if (r->item_id >= 1 && r->item_id <= ITEM_LAST_ID)
                ItemHandlers[r->item_id](r);
            else
                r->state = ITEM_FINISHED;
            // The link is read after the handler has run, so an effect appended meanwhile still
            // gets its first frame in this pass.
            r = r->next;
        } else {
            ItemEffectRecord *next = r->next;
            release(r);
            r = next;
        }
    }
    if (ItemEffects.head) draw_item_effect_icons(ItemEffects.head);
}

void finish_item_effect(ItemEffectRecord *r)
{
    r->state = ITEM_FINISHED;
}

int cancel_item_if_idle(ItemEffectRecord *r)
{
    // Frozen play leaves the record untouched, so the effect resumes where it stopped. Otherwise a
    // user who has left the game, or the 0x40 flag, ends it and resets the user's view.
    if (game_flags() & GF_FROZEN) return 1;
    if (!(game_flags() & 0x40) && (r->user->flags & PF_IN_GAME)) return 0;
    zero_view(r->user);
    r->user->busy_item = 0;
    finish_item_effect(r);
    return 1;
}

void clear_item_marks(PlayerRecord *p)
{
    // The start routines call this on each frame they wait, so marks go even before the item gets
    // its turn. Row 21 is not visited.
    for (int row = 1; row <= 20; row++)
        for (int col = 1; col <= 10; col++) p->field.cell[row][col] &= 0xFEFF;
    p->next_piece &= ~PIECE_ITEM_MARK;
    clear_item_icon(p->index);
}

void aim_item_seams(void)
{
    PlaySeams.pick_item = pick_item;
    PlaySeams.start_item_effect = start_item_effect;
    PlaySeams.clear_item_icon = clear_item_icon;
}
