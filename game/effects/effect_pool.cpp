/*
 * Hands out effect slots from a stack of free pointers and runs the live ones through the handler
 * table. The pool must be cleared before the first allocation, because a zeroed pool counts no
 * free slots. An allocated slot is not yet live: the caller fills it and sets the mark, and until
 * then run_objects passes over it.
 */
#include "game/effects/effect_pool.h"

#include "game/effects/effect_kinds.h"

#include <cstring>

EffectPool Effects;

const EffectHandler EffectHandlers[EFFECT_KINDS] = {
    effect_block_break, effect_item_ring,    effect_item_gather, effect_burst,
    effect_item_star,   effect_item_square,  effect_fireworks,   effect_grade_mark,
    effect_bravo,       effect_counter_text, effect_grade_flash,
};

static void push_free(EffectObject *object)
{
    Effects.free_stack[--Effects.top] = object;
    Effects.free_count++;
}

// Pushed from the last slot down, so the first allocations are slots 0, 1, 2...
void clear_effect_pool(void)
{
    memset(&Effects, 0, sizeof Effects);
    Effects.top = EFFECT_POOL_SIZE;
    for (int i = EFFECT_POOL_SIZE - 1; i >= 0; i--) push_free(&Effects.slot[i]);
}

EffectObject *alloc_object(void)
{
    if (Effects.free_count <= 0 || Effects.top >= EFFECT_POOL_SIZE) return nullptr;
    Effects.free_count--;
    return Effects.free_stack[Effects.top++];
}

// A second release would push the slot twice and run the stack past its start.
void release_object(EffectObject *object)
{
    if (!object->live || Effects.free_count >= EFFECT_POOL_SIZE || Effects.top <= 0) return;
    // The values, owner and work area keep their old contents, so the next user must set what it
    // reads. State 0 is EFFECT_START.
    object->live = object->kind = object->param = 0;
    object->state = object->phase = object->aux = 0;
    push_free(object);
}

void run_objects(void)
{
    // An effect spawned by a handler runs in this same pass if its slot lies further on, otherwise
    // in the next.
    for (EffectObject &object : Effects.slot)
        if (object.live && object.kind < EFFECT_KINDS) EffectHandlers[object.kind](&object);
}

void run_effect_life_cycle(EffectObject *object, EffectHandler start, EffectHandler run)
{
    switch (object->state) {
    case EFFECT_START:
        start(object);
        object->state = EFFECT_RUNNING;
        break;
    case EFFECT_RUNNING: run(object); break;
    case EFFECT_ENDING: object->state = EFFECT_RELEASE; break;
    default: release_object(object); break;
    }
}
