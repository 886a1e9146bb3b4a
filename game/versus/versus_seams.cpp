/*
 * Holds the live table of function pointers the match calls through, filled at start-up with the
 * default routines and refilled by reset_versus_seams after a caller has swapped entries.
 */
#include "game/versus/versus_seams.h"

#include "game/cabinet/sound_requests.h"
#include "game/effects/effect_pool.h"
#include "game/present/fade.h"
#include "game/present/field.h"
#include "game/present/view.h"
#include "game/stage/background.h"
#include "quon/libgpu/libgpu.h"

namespace {

void no_call(void) {}
void release(int voice)
{
    release_voice(voice);
}
void display_mask(int on)
{
    SetDispMask(on);
}
// Each live effect runs its ending step next.
void end_all_objects(void)
{
    for (EffectObject &o : Effects.slot) o.state = EFFECT_ENDING;
}

// The initialiser is positional, so entries must follow the field order of VersusServices. The two
// no_call entries stand for draw_play_screen and init_frame_sprites, which do nothing until the
// game flow installs its own.
constexpr VersusServices DefaultSeams = {play_sound_effect_scaled,
                                         queue_music_command,
                                         release,
                                         stop_all_voices,
                                         draw_field,
                                         no_call,
                                         no_call,
                                         run_objects,
                                         clear_effect_pool,
                                         end_all_objects,
                                         draw_stage_background,
                                         start_fade,
                                         stop_fade,
                                         set_default_camera,
                                         display_mask};

} // namespace

// constinit makes the table ready before any dynamic initialiser runs.
constinit VersusServices VersusSeams = DefaultSeams;

void reset_versus_seams(void)
{
    VersusSeams = DefaultSeams;
}
