#pragma once
// Versus items: every twentieth piece dealt carries one, picked by weights
// that change with the play time. A cleared item block starts an item
// effect, one of six records run once a frame until its handler finishes it.
#include "game/versus/item_work.h"

#include <cstdint>

struct PlayerRecord;

constexpr int ITEM_EFFECT_RECORDS = 6;
constexpr int ITEM_LAST_ID = 19;

enum : uint8_t { ITEM_FREE = 0, ITEM_RUNNING = 1, ITEM_FINISHED = 2 };

struct ItemEffectRecord {
    uint8_t state;
    uint8_t item_id;
    int16_t timer;
    int16_t count_a;
    int16_t count_b;
    uint8_t step;
    uint8_t step_aux;
    ItemWork work;
    PlayerRecord *user;
    ItemEffectRecord *prev;
    ItemEffectRecord *next;
};

struct ItemEffectList {
    ItemEffectRecord records[ITEM_EFFECT_RECORDS];
    uint16_t free_count;
    ItemEffectRecord *head;
    ItemEffectRecord *tail;
};
extern ItemEffectList ItemEffects;

// Weights of ids 1..18 by play-time row (1800 frames a row), each row 180 in all.
extern const uint8_t ItemWeights[10][19];
// The row of a play time: one per 1800 frames, the last from 16200 frames on.
const uint8_t *item_weight_row(uint32_t play_time);

// The generator every random choice of the versus game draws from.
extern int (*VersusRandom)(void);

// Marks the player's next piece with a picked item.
void pick_item(PlayerRecord *player);
// The first index whose running weight sum reaches the value (0..179).
int item_weight_index(const uint8_t *weights, int value);

ItemEffectRecord *alloc_item_effect(void);
// Starts an effect of the item for its user; 0 when every record is taken.
int start_item_effect(uint16_t item, PlayerRecord *user);
void reset_item_effects(void);
void run_item_effects(void);
void finish_item_effect(ItemEffectRecord *record);

// The first thing every handler does; 1 means nothing more this frame.
int cancel_item_if_idle(ItemEffectRecord *record);
// Every item mark of the player's field and next piece goes, and its held icon.
void clear_item_marks(PlayerRecord *player);

// The play rules' item calls reach these routines.
void aim_item_seams(void);

// Routines nothing calls: a player's held item and running item cleared, each
// player's held item started as an effect, and a text stream that shows both
// players' grades.
void clear_item_state(PlayerRecord *player);
// In versus, player 1's and then player 2's held item (id 1 to 19) gets a record of its
// own and is handed back (0) once it has one; while every record is taken it stays held.
void dispatch_held_items(void);
extern uint32_t DebugTextStream;
extern uint32_t DebugTextStreamShown;
void open_debug_text(void);
void print_grades_debug(void);
