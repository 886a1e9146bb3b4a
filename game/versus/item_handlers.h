#pragma once
// The item handlers and what they share: the start of an attack item and of
// a self item, waits, stack height, sounds and the effect objects they spawn.
#include "game/versus/items.h"

#include <cstdint>

using ItemHandler = void (*)(ItemEffectRecord *record);

void item_01_big_next(ItemEffectRecord *record);
void item_02_negative_field(ItemEffectRecord *record);
void item_03_field_spin(ItemEffectRecord *record);
void item_04_clear_half(ItemEffectRecord *record);
void item_05_erase_lower_half(ItemEffectRecord *record);
void item_06_push_right(ItemEffectRecord *record);
void item_07_push_left(ItemEffectRecord *record);
void item_08_clear_alternate_rows(ItemEffectRecord *record);
void item_09_flip_field(ItemEffectRecord *record);
void item_10_break_random_blocks(ItemEffectRecord *record);
void item_11_next_form_2(ItemEffectRecord *record);
void item_12_shoot_blocks(ItemEffectRecord *record);
void item_13_next_form_1(ItemEffectRecord *record);
void item_14_next_form_4(ItemEffectRecord *record);
void item_15_drop_blocks(ItemEffectRecord *record);
void item_16_flicker(ItemEffectRecord *record);
void item_17_swap_fields(ItemEffectRecord *record);
void item_18_resize_field(ItemEffectRecord *record);
void item_19_roulette(ItemEffectRecord *record);

// Loads Rx(ax) . Ry(ay) . Rz(az) as the geometry engine's rotation (4096 a turn).
void set_rotation_from_angles(int16_t ax, int16_t ay, int16_t az);

// Steps 0 to 2 of every self item; working steps start at this one.
constexpr uint8_t SELF_ITEM_WORKING = 3;

inline PlayerRecord *item_target(const ItemEffectRecord *record)
{
    return record->user->opponent;
}

// The attack start: true (and the user busy with the item) once neither the
// target nor the user is in the way; until then the record waits.
bool attack_item_starts(ItemEffectRecord *record, bool target_idle);
// Runs the self start while the record is in it; true once the working
// steps run (from the frame after the start, with the pending flag cleared).
bool self_item_working(ItemEffectRecord *record);

// Arms a wait of n frames.
inline void item_wait(ItemEffectRecord *record, int frames)
{
    record->timer = int16_t(frames);
}
// Counts one frame of the wait; true in its last frame.
bool item_wait_over(ItemEffectRecord *record);

// The user is no longer busy and the record is done.
void end_item(ItemEffectRecord *record);

void item_sound(int effect);
// A block leaves the owner's field as a breaking-block object.
void spawn_block_break(PlayerRecord *owner, int row, int column, uint16_t value);
// An announcement over the target's field for the given frames.
void spawn_announcement(int kind, int frames, const PlayerRecord *target);

// The highest row 1..20 with a block in columns 1..10 (0 when none), by
// kind bits or by any non-zero cell.
int stack_height(const PlayerRecord *player, bool any_value);
void empty_row(PlayerRecord *player, int row);
void copy_field_row(PlayerRecord *to, int to_row, const PlayerRecord *from, int from_row);
// Moves rows first..20 down by n and empties the n rows left at the top.
void drop_rows(PlayerRecord *player, int first, int n);
void zero_view(PlayerRecord *player);
// The next piece takes the form, keeping kind, mark and id.
void set_next_form(PlayerRecord *player, uint16_t form);
bool next_has_form(const PlayerRecord *player, uint16_t form);

// Lets every block fall into the empty cells below it; true when one moved.
bool collapse_field(PlayerRecord *player);
