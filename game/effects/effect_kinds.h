#pragma once
// The handlers of the effect kinds, one per entry of the pool's table, and
// what the endings and the all-clear banner share with them.
#include <cstdint>

struct EffectObject;
struct PlayerRecord;

void effect_block_break(EffectObject *object);
void effect_item_ring(EffectObject *object);
void effect_item_gather(EffectObject *object);
void effect_burst(EffectObject *object);
void effect_item_star(EffectObject *object);
void effect_item_square(EffectObject *object);
void effect_fireworks(EffectObject *object);
void effect_grade_mark(EffectObject *object);
void effect_bravo(EffectObject *object);
void effect_counter_text(EffectObject *object);
void effect_grade_flash(EffectObject *object);

// The ring colour of an item id; black for an id past the table.
uint32_t item_ring_colour(int id);

// Two fireworks halves whose rays interleave, over the middle of a one-field
// screen or over the player's side of a two-field one.
void spawn_fireworks_pair(int player_index);

// An index 0..17 into the item weights of the player's play time, drawn with one value
// of the shared generator.
int weighted_item_roll(const PlayerRecord *player);
