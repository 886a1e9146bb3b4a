#pragma once
// The game's short-lived visual effects: a fixed pool of small state machines
// (breaking blocks, item rings and sparks, bursts, fireworks, the all-clear
// banner, grade marks and their glow), each run once a frame by the handler
// of its kind until it hands its slot back.
#include "game/effects/effect_work.h"

#include <cstdint>

struct PlayerRecord;

constexpr int EFFECT_POOL_SIZE = 106;

enum EffectKind : uint8_t {
    EFFECT_BLOCK_BREAK = 0,
    EFFECT_ITEM_RING = 1,
    EFFECT_ITEM_GATHER = 2,
    EFFECT_BURST = 3,
    EFFECT_ITEM_STAR = 4,
    EFFECT_ITEM_SQUARE = 5,
    EFFECT_FIREWORKS = 6,
    EFFECT_GRADE_MARK = 7,
    EFFECT_BRAVO = 8,
    EFFECT_NUMBER_POPUP = 9,
    EFFECT_GRADE_FLASH = 10,
    EFFECT_KINDS = 11,
};

// The life cycle every kind shares.
enum EffectState : uint8_t { EFFECT_START = 0, EFFECT_RUNNING = 1, EFFECT_ENDING = 2, EFFECT_RELEASE = 3 };

struct EffectObject {
    uint8_t live;
    uint8_t kind;
    uint8_t param;
    uint8_t state;
    uint8_t phase;
    uint8_t aux;
    int16_t val_a, val_b, val_c, val_d;
    int16_t pos_x, pos_y;
    PlayerRecord *owner;
    EffectWork work;
};

// The free stack grows towards its start: `top` is the index of the slot
// handed out next.
struct EffectPool {
    EffectObject slot[EFFECT_POOL_SIZE];
    EffectObject *free_stack[EFFECT_POOL_SIZE];
    int16_t top;
    int16_t free_count;
};
extern EffectPool Effects;

void clear_effect_pool(void);
// A free slot as the last release or the clear left it, or null when none is free.
EffectObject *alloc_object(void);
// A slot that is not live (already released) is left alone.
void release_object(EffectObject *object);
// Every live object through the handler of its kind; a kind past the table is skipped.
void run_objects(void);

typedef void (*EffectHandler)(EffectObject *object);
extern const EffectHandler EffectHandlers[EFFECT_KINDS];

// Runs one frame of the shared life cycle around a kind's start and run steps.
void run_effect_life_cycle(EffectObject *object, EffectHandler start, EffectHandler run);
