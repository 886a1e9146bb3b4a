/*
 * Starts the game and runs its frame loop. Start-up connects the play code to the words and
 * functions it borrows, prepares display, threads, sound and stored data, and then lets the
 * vertical blank handler run. Each frame serves the game threads, flushes what they queued, waits
 * for the blank and swaps the two display buffers, or holds the picture while paused. VblankFlag
 * links the two sides: the handler raises it and game_frame zeroes it.
 */
#include "game/main/game_main.h"

#include "game/attract/demo.h"
#include "game/cabinet/cabinet_seams.h"
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/rom_files.h"
#include "game/cabinet/sound_library.h"
#include "game/cabinet/sound_requests.h"
#include "game/effects/effect_seams.h"
#include "game/flow/boot.h"
#include "game/flow/flow_seams.h"
#include "game/flow/startup_graphics.h"
#include "game/main/game_threads.h"
#include "game/main/vblank.h"
#include "game/operator/test_menu.h"
#include "game/play/play_seams.h"
#include "game/present/banners.h"
#include "game/present/display.h"
#include "game/present/fade.h"
#include "game/present/fonts.h"
#include "game/present/numbers.h"
#include "game/present/text.h"
#include "game/records/name_entry.h"
#include "game/records/ranking_font.h"
#include "game/versus/items.h"
#include "port/board_io.h"
#include "port/frame_hook.h"
#include "port/model_render.h"
#include "port/music/sound_start.h"
#include "port/tools/test_hooks.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"

uint16_t FrameCounter;
uint8_t PauseState;
uint32_t DeveloperFlags;

static uint16_t frame_clock(void)
{
    return FrameCounter;
}

// The play rules reach these words through their seams.
static void aim_play_words(void)
{
    PlayWords.developer_flags = &DeveloperFlags;
    PlayWords.input_history = &InputHistory[0];
    PlayWords.newly_pressed = NewlyPressed;
    PlaySeams.frame_counter = frame_clock;
    aim_cabinet_seams();
    aim_flow_seams();
    PlayWords.attract_active = &AttractActive;
    PlaySeams.draw_text = draw_text;
    PlaySeams.name_entry_record = name_entry_record;
    PlaySeams.draw_banner = draw_banner;
    aim_effect_seams();
    aim_item_seams();
    PlaySeams.rank_result = rank_result;
    PlaySeams.enter_name = enter_name;
    aim_demo_seams();
}

// Player 1 holding C alone, player 2 right alone and the first coin switch.
void clear_counters_on_combination(void)
{
    uint32_t p1 = PortReadPlayerSwitches(1), p2 = PortReadPlayerSwitches(2);
    uint32_t system = PortReadSystemSwitches();
    // Both player words must match exactly, so one more held switch cancels the clearing; of the
    // system switches just bit 0 is looked at.
    if (p1 != 0x0040 || p2 != 0x0008 || !(system & 0x01)) return;
    Coins.coin_counter = Coins.service_counter = Coins.free_play_counter = 0;
    save_counters();
}

// The handler is registered with interrupts held off and activated before the counter's interrupt
// is enabled, so no blank arrives without a handler.
static void start_vblank_event(void)
{
    BeginCriticalSection();
    uint32_t event = RegisterEvent(EVENT_VBLANK, 2, EVENT_MODE_HANDLER, vblank_handler);
    EndCriticalSection();
    ActivateEvent(event);
    StartRootCounter(EVENT_VBLANK, 1, ROOT_MODE_INTERRUPT);
    EnableRootCounterInterrupt(EVENT_VBLANK);
}

// The order matters: init_thread_table sets the stack tops that start_game_thread opens its
// threads with, and the vertical blank handler starts late because it walks the thread records and
// updates the coins.
void game_start_up(void)
{
    aim_play_words();
    copy_rom_directory();
    PauseState = PAUSE_RUNNING;
    EepromBusy = 1;
    DeveloperFlags = 0;
    LastSystemSwitches = 0;
    init_display(320, 240, 800);
    init_thread_table();
    init_text_layers();
    start_game_thread(0, boot_thread);
    start_game_thread(2, test_mode_thread);
    bind_sound_library();
    init_sound();
    open_sample_bank(0, PortSampleBankHeader, PortSampleBankBody, &SoundEffects);
    eeprom_read_through();
    clear_counters_on_combination();
    reset_coin_state();
    start_vblank_event();
    load_base_graphics();
}

void wait_for_vblank(FrameHookFn hook)
{
    // A flag already raised means the frame's work ran past a blank. The wait then lasts until the
    // count changes, say from 1 to 2, so that the swap still falls on a fresh blank.
    int32_t v = VblankFlag;
    if (v != 0) {
        do hook(1);
        while (VblankFlag == v);
        return;
    }
    do hook(1);
    while (VblankFlag == 0);
    // Drawing still outstanding moves the swap to the next vertical blank.
    if (hook(1) > 0)
        while (VblankFlag == 1) hook(1);
}

// Returns the record the frame was just built in; the other of the two becomes current and takes
// the next frame.
static DisplayBufferRecord *switch_buffers(void)
{
    DisplayBufferRecord *finished = current_display_buffer;
    current_display_index ^= 1;
    current_display_buffer = display_buffer(current_display_index);
    return finished;
}

// The new record's environments, then the finished frame drawn from its last entry.
static void show_and_draw(DisplayBufferRecord *finished)
{
    PutDispEnv(&current_display_buffer->disp);
    PutDrawEnv(&current_display_buffer->draw);
    PortDrawOTagHook(&finished->ot[DISPLAY_OT_ENTRIES - 1]);
    // Just the new record's table is cleared. The finished one stays whole, which lets pause_loop
    // draw the same picture again and again.
    PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
}

// The buffers are switched once, before the loop, so each pass shows the same finished frame.
void pause_loop(void)
{
    DisplayBufferRecord *finished = switch_buffers();
    while (PauseState == PAUSE_HELD) {
        if (NewlyPressed[0] & INPUT_START) {
            NewlyPressed[0] = NewlyPressed[1] = 0;
            // With the history word zeroed, the next blank reports inputs still held by either
            // player as newly pressed, and the single frame sees them that way.
            InputHistory[0] = 0;
            PauseState = PAUSE_ONE_FRAME;
        }
        // The vertical blank handler can clear this bit while the loop runs. The test comes after
        // the Start check, so leaving the pause wins over a single step.
        if (!(DeveloperFlags & 0x4)) PauseState = PAUSE_RUNNING;
        show_and_draw(finished);
        PortFrameHook(0);
        VerticalSync(0);
    }
}

// A single step passes from held to one frame and back to held here, after game_frame has run
// once. Whichever branch is taken, the buffers are switched exactly once per frame.
void debug_pause(void)
{
    if (PauseState == PAUSE_ONE_FRAME || (DeveloperFlags & 0x4)) {
        PauseState = PAUSE_HELD;
        pause_loop();
    } else if (PauseState != PAUSE_RUNNING) {
        pause_loop();
    } else {
        show_and_draw(switch_buffers());
    }
}

// Threads run before the flushes because they queue the text and sprites those draw. The flag is
// cleared last, so a blank that falls during the next frame's work is noticed by wait_for_vblank,
// while blanks spent in a pause are forgotten.
void game_frame(void)
{
    FrameCounter++;
    RestartRootCounter(EVENT_ROOT_COUNTER_1);
    pump_music_queue();
    run_game_threads();
    flush_text();
    flush_ranking_sprites();
    flush_number_sprites();
    run_fade();
    wait_for_vblank(PortFrameHook);
    debug_pause();
    VblankFlag = 0;
}

void game_main(void)
{
    game_start_up();
    for (;;) game_frame();
}
