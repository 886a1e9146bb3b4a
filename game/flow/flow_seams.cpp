/*
 * Points the hooks of the play and versus rules at the flow's flags and functions; aim_flow_seams
 * has to run before the first of these hooks is used.
 */
#include "game/flow/flow_seams.h"

#include "game/flow/credits.h"
#include "game/flow/game_flow.h"
#include "game/play/play_seams.h"
#include "game/versus/versus_seams.h"
#include "game/versus/versus_state.h"

static void hold_prompts(void)
{
    PromptHold = 1;
}

static void reset_versus_streak(void)
{
    VersusStreak = 0;
}

// Supplies the frame record that the hook has no argument for, so versus and normal play draw with
// the same one.
static void draw_match_screen(void)
{
    draw_play_screen(&PlayScreenFrame);
}

static void init_match_frame(void)
{
    init_frame_sprites(&PlayScreenFrame);
}

void aim_flow_seams(void)
{
    PlayWords.game_flags = &GameFlags;
    PlayWords.game_flags_shadow = &GameFlagsShadow;
    PlaySeams.try_start_player = try_start_player;
    PlaySeams.commands_allowed = player_commands_allowed;
    PlaySeams.challenge_started = hold_prompts;
    PlaySeams.reset_versus_streak = reset_versus_streak;
    VersusSeams.draw_play_screen = draw_match_screen;
    VersusSeams.init_frame_sprites = init_match_frame;
}
