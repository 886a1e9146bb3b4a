#include "game/versus/versus_seams.h"

#include "game/cabinet/sound_requests.h"
#include "game/present/fade.h"
#include "game/present/field.h"
#include "game/present/view.h"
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

constexpr VersusServices DefaultSeams = {play_sound_effect_scaled,
                                         queue_music_command,
                                         release,
                                         stop_all_voices,
                                         draw_field,
                                         no_call,
                                         no_call,
                                         no_call,
                                         no_call,
                                         no_call,
                                         no_call,
                                         start_fade,
                                         stop_fade,
                                         set_default_camera,
                                         display_mask};

} // namespace

constinit VersusServices VersusSeams = DefaultSeams;

void reset_versus_seams(void)
{
    VersusSeams = DefaultSeams;
}
