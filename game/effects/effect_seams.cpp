/*
 * Connects the play rules to the effect pool and the endings by setting four function pointers in
 * PlaySeams. A spawn request takes a free slot, is copied into it field by field and is marked
 * live last; the result is 0 when no slot is free.
 */
#include "game/effects/effect_seams.h"

#include "game/effects/effect_pool.h"
#include "game/ending/ending.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/panels.h"

static int spawn_for_rules(const EffectSpawn *given)
{
    EffectObject *o = alloc_object();
    if (!o) return 0;
    // The place callback gets a copy it can write to, so the caller's request stays unchanged.
    EffectSpawn s = *given;
    if (s.place) s.place(&s);
    o->kind = s.kind;
    o->param = s.param;
    o->val_a = s.value[0];
    o->val_b = s.value[1];
    o->val_c = s.value[2];
    o->val_d = s.value[3];
    o->pos_x = s.screen_x;
    o->pos_y = s.screen_y;
    o->owner = s.owner;
    o->live = 1;
    return 1;
}

// A grade's glow centred on the panel's mark, as a secret grade's mark places its own.
static void grade_glow_place(const PlayerRecord *player, int16_t *x, int16_t *y)
{
    grade_mark_place(player->index, x, y);
    *y = int16_t(*y - 10);
}

static void run_ending(PlayerRecord *player)
{
    run_player_ending(player);
}

void aim_effect_seams(void)
{
    PlaySeams.spawn_object = spawn_for_rules;
    PlaySeams.grade_mark_position = grade_glow_place;
    PlaySeams.start_player_ending = start_player_ending;
    PlaySeams.run_player_ending = run_ending;
}
