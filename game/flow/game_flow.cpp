/*
 * Runs the game as nested states, one step a frame. After the set-up, the thread copies the shadow
 * flags to GameFlags, runs the scheduled tasks and then the handler picked by GameTopState and
 * GameSubState. A start leads to the normal game, and a challenge leads from there to the versus
 * match. When neither player is marked as playing, GamePhase moves on and the next step hands over
 * to the title thread. Handlers write flag changes to the shadow, so they all read the same flags
 * within a frame.
 */
#include "game/flow/game_flow.h"

#include "game/attract/title.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/sound_requests.h"
#include "game/effects/effect_pool.h"
#include "game/flow/credits.h"
#include "game/flow/startup_graphics.h"
#include "game/main/game_main.h"
#include "game/main/game_threads.h"
#include "game/main/vblank.h"
#include "game/operator/debug_menu.h"
#include "game/play/mode_commands.h"
#include "game/play/play_frame.h"
#include "game/play/player.h"
#include "game/present/field.h"
#include "game/present/palette_cycle.h"
#include "game/present/view.h"
#include "game/stage/background.h"
#include "game/versus/versus_match.h"
#include "game/versus/versus_state.h"
#include "port/sched.h"
#include "quon/kernel/rand.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgte/gte.h"

uint8_t GameTopState;
uint8_t GameSubState;
uint8_t GamePhase;
static uint8_t GameStateSpare;
uint32_t GameFlags;
uint32_t GameFlagsShadow;
uint8_t MusicLevelState;
uint32_t ShowRankingNext;
PlayScreenFrameRecord PlayScreenFrame;

void clear_flow_state(void)
{
    GameTopState = GameSubState = GamePhase = GameStateSpare = 0;
}

static void (*const k_top_states[])(void) = {run_game_state};
// Indexed by the SUB_STATE_ values, so the order must match that enum.
static void (*const k_sub_states[])(void) = {start_game, run_normal_game, run_versus_match};

template <size_t N>
static void run_state(void (*const (&table)[N])(void), uint8_t state)
{
    // A state past the table's end does nothing.
    if (state < N) table[state]();
}

void run_game_state(void)
{
    run_state(k_sub_states, GameSubState);
}

void game_flow_setup(void)
{
    PortSchedReset();
    clear_effect_pool();
    load_base_graphics();
    init_field_packets();
    PortSchedAdd(debug_menu_task, 0, 0, 0, 0, 0);
    PortSchedAdd(palette_cycle_task, 0, 0, 0, 0, 0);
    clear_flow_state();
    StageBackgroundIndex = 0;
    VersusStreak = 0;
    VersusFieldDrops[0] = VersusFieldDrops[1] = 0;
    SetGeometryOffset(160, 120);
    set_default_camera();
    GameFlagsShadow &= ~(0x1u | GF_BANNERS | GF_TWO_FIELDS | GF_JOIN_OPEN | GF_NO_ITEMS);
    // Both bits were cleared just above, which lets += stand for setting them; adding a bit that
    // is already set would carry into its neighbour.
    if (GameSettings & 0x4) GameFlagsShadow += GF_TWO_FIELDS;
    GameFlagsShadow += GF_JOIN_OPEN;
}

void game_flow_frame(void)
{
    GlobalSeed = static_cast<uint16_t>(GlobalSeed + Quon_Rand() + 1);
    GameFlags = GameFlagsShadow;
    // The copy is already made, so the bit has to be cleared in both words to be gone in this
    // frame too.
    if (!((PlayerRecords[0].flags | PlayerRecords[1].flags) & PF_IN_GAME)) {
        GameFlagsShadow &= ~0x2u;
        GameFlags &= ~0x2u;
    }
    PortSchedRun();
    run_state(k_top_states, GameTopState);
}

void game_flow_thread(void)
{
    game_flow_setup();
    sleep_frames(1);
    SetDispMask(1);
    for (;;) {
        sleep_frames(1);
        game_flow_frame();
    }
}

static PlayerRecord *start_target(uint32_t flags)
{
    if (flags & GF_PLAYING_P1) return &PlayerRecords[0];
    if (flags & GF_PLAYING_P2) return &PlayerRecords[1];
    return nullptr;
}

void start_game(void)
{
    GameSubState = SUB_STATE_NORMAL;
    init_players();
    init_frame_sprites(&PlayScreenFrame);
    uint32_t f = GameFlags;
    // Player 1 is tested first, so with both playing bits set only that record is put into
    // PLAYER_RESET here. With neither set the step is skipped.
    if (PlayerRecord *p = start_target(f)) {
        p->state = PLAYER_RESET;
        fill_walls(p->field, 1);
        transfer_mode_requests(p, f);
    }
    VersusFieldDrops[0] = VersusFieldDrops[1] = 0;
    StageBackgroundIndex = 0;
    PromptHold = 0;
    // 255 differs from the level steps and lies above 20, so the first one chosen is queued
    // whatever the level.
    MusicLevelState = MUSIC_AT_START;
    GameFlagsShadow = (GameFlagsShadow & ~(GF_DEMO_PIECES | 0x400000u)) | GF_BANNERS | GF_JOIN_OPEN;
}

// The developer's hold on player 1's extra switch stops the clocks.
static bool play_clock_runs(void)
{
    if ((DeveloperFlags & 0x2) && (InputHistory[0] & INPUT_EXTRA1)) return false;
    return !(GameFlags & GF_FROZEN);
}

// A player's clock counts frames while that player is in game, not stopped and not finished.
static void count_play_time(void)
{
    if (!play_clock_runs()) return;
    for (PlayerRecord &p : PlayerRecords)
        if ((p.flags & (PF_IN_GAME | PF_CLOCK_STOPPED | PF_FINISHED)) == PF_IN_GAME) p.play_time++;
}

static void normal_game_playing(void)
{
    update_player(&PlayerRecords[0]);
    update_player(&PlayerRecords[1]);
    run_objects();
    draw_field();
    draw_play_screen(&PlayScreenFrame);
    select_music_by_level();
    count_play_time();
    if ((PlayerRecords[0].flags | PlayerRecords[1].flags) & PF_CHALLENGE) {
        GameSubState = SUB_STATE_VERSUS;
        GamePhase = 0;
        GameFlagsShadow |= 0x1;
        queue_music_command(0);
        queue_music_command(0x411);
    }
    // GameFlags is this frame's copy, so a playing bit cleared in the shadow during the updates
    // above takes effect here a frame later.
    if (!(GameFlags & (GF_PLAYING_P1 | GF_PLAYING_P2))) {
        GamePhase++;
        SetDispMask(0);
        PromptHold = 1;
        queue_music_command(0);
    }
}

static void normal_game_over(void)
{
    GamePhase = 0;
    load_stage_background(-1);
    PortSchedReset();
    CurrentGameThread->words[0] = 0;
    ShowRankingNext = 1;
    sleep_frames(1);
    restart_thread(title_thread);
}

void run_normal_game(void)
{
    if (GamePhase == 0)
        normal_game_playing();
    else if (GamePhase == 1)
        normal_game_over();
}
