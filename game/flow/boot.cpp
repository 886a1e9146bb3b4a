/*
 * Brings the machine up one state a frame: boot_thread steps the noise generator, runs the
 * function for the state word and sleeps. The state functions write the next state themselves, and
 * their progress is kept in words of the current thread record. Settings come first, since the
 * chutes, the credit slots and the music command are taken from CoinSettings. The last state
 * starts the credits thread and gives way to the title thread.
 */
#include "game/flow/boot.h"

#include "game/attract/title.h"
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/sound_requests.h"
#include "game/flow/credits.h"
#include "game/flow/game_flow.h"
#include "game/flow/region_pages.h"
#include "game/main/game_main.h"
#include "game/main/game_threads.h"
#include "game/main/vblank.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/fade.h"
#include "game/present/fonts.h"
#include "game/present/noise.h"
#include "game/records/rankings.h"
#include "port/board_io.h"
#include "port/frame_hook.h"
#include "port/view_shims.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgte/gte.h"

#include <cstring>

uint8_t AttractActive;

static uint16_t &word(int index)
{
    return CurrentGameThread->words[index];
}

static void clear_backgrounds(void)
{
    for (int i = 0; i < 2; i++) {
        DrawEnvironment &d = display_buffer(i)->draw;
        d.r0 = d.g0 = d.b0 = 0;
    }
}

// Pending drawing is finished before the screen changes size.
static void set_screen(int width, int geometry_x)
{
    PortFrameHook(0);
    PortGraphicsInit(width, 240, 0, 0, 0);
    SetGeometryOffset(geometry_x, 128);
    set_display_buffers(width, 240);
}

static bool any_new_press(void)
{
    return NewlyPressed[0] || NewlyPressed[1];
}

void set_coin_chutes(void)
{
    int chute_type = (CoinSettings >> 8) & 3;
    if ((CoinSettings & 0x1f) == COINAGE_FREE_PLAY) {
        // Bits are only added to the lockout mask in this function; the last case leaves the mask
        // as it was.
        Coins.lockout_mask |= 3;
        PortLockoutOutputClear(LATCH_CHUTE1 | LATCH_CHUTE2);
    } else if (chute_type == 2) {
        Coins.lockout_mask |= 2;
        PortLockoutOutputSet(LATCH_CHUTE1);
        PortLockoutOutputClear(LATCH_CHUTE2);
    } else {
        PortLockoutOutputSet(LATCH_CHUTE1 | LATCH_CHUTE2);
    }
}

// On a developer board, buttons held at the boot mute the music and allow the pause toggle.
static void read_developer_buttons(void)
{
    // Both bits are cleared before the board test, so without flag 1 they end up off.
    DeveloperFlags &= ~0x18u;
    if (!(DeveloperFlags & 1)) return;
    if ((InputHistory[0] >> 16) & INPUT_SHOT1) DeveloperFlags |= 0x10;
    if (InputHistory[0] & INPUT_SHOT1) DeveloperFlags |= 0x8;
}

void boot_read_settings(void)
{
    read_developer_flag();
    read_developer_buttons();
    memset(&Coins, 0, 8);
    Coins.press_timer[0] = Coins.press_timer[1] = 0;
    read_region_code();
    // The defaults go in before load_settings, and the lines that read CoinSettings come after it.
    CoinSettings = COIN_SETTINGS_DEFAULT;
    GameSettings = 0;
    load_settings();
    CreditSlot[0] = 0;
    // With chute type 1 the second player gets slot 1; any other type puts both players on slot 0.
    CreditSlot[1] = ((CoinSettings >> 8) & 3) == 1 ? 1 : 0;
    set_coin_chutes();
    queue_music_command(static_cast<uint16_t>(0x3000 + ((CoinSettings & 0x80) ? 1 : 0)));
    SystemMode = 0;
    AttractActive = 1;
    PromptHold = 0;
    GameFlagsShadow = GameFlags = GF_JOIN_OPEN;
    ShowRankingNext = 0;
    clear_flow_state();
    upload_menu_font();
    upload_big_font();
    stop_fade();
    word(BOOT_STATE) = 1;
    clear_backgrounds();
}

void boot_read_seed(void)
{
    clear_backgrounds();
    word(BOOT_STATE) = 2;
    load_seed();
    // Clearing starts above the state word, which would otherwise go back to 0. It covers the
    // countdown, so that is set afterwards.
    for (int i = BOOT_PAGE_STEP; i < 28; i++) word(i) = 0;
    word(BOOT_COUNTDOWN) = BOOT_PAGE_FRAMES;
}

// A new press of either player ends a page at once.
static bool page_over(void)
{
    // A press skips the decrement and leaves the countdown where it was, so boot_region_pages sets
    // it anew after either page.
    return any_new_press() || --word(BOOT_COUNTDOWN) == 0;
}

void boot_region_pages(void)
{
    uint16_t &step = word(BOOT_PAGE_STEP);
    switch (step) {
    case 0:
        step = 1;
        set_screen(512, 256);
        break;
    // Three empty frames pass after the screen changes size before step 4 turns on the display,
    // which boot_thread switched off at its start.
    case 1:
    case 2:
    case 3: step++; break;
    case 4:
        step = PAGE_STEP_TITLE;
        SetDispMask(1);
        break;
    case PAGE_STEP_TITLE:
        draw_region_title_page();
        if (page_over()) {
            word(BOOT_COUNTDOWN) = BOOT_PAGE_FRAMES;
            step = PAGE_STEP_WARNING;
        }
        break;
    case PAGE_STEP_WARNING:
        draw_region_warning_page();
        if (page_over()) {
            step = 0;
            word(BOOT_COUNTDOWN) = 0;
            word(BOOT_STATE) = 3;
            set_screen(320, 160);
        }
        break;
    default: break;
    }
}

void boot_hand_over(void)
{
    load_play_statistics();
    load_fonts();
    reset_rankings(0);
    reset_rankings(2);
    clear_backgrounds();
    PromptHold = 1;
    word(BOOT_STATE) = 0;
    start_game_thread(1, credits_thread);
    // This ends the boot thread, so everything else has to be done first.
    restart_thread(title_thread);
}

// A switch, not a table: a table's address, and what a compiler derives from it, would stay
// in this loop's registers across the sleep, and a state loaded into a program placed
// elsewhere moves only the words that are addresses themselves.
static void run_boot_state(uint16_t state)
{
    switch (state) {
    case 0: boot_read_settings(); break;
    case 1: boot_read_seed(); break;
    case 2: boot_region_pages(); break;
    case 3: boot_hand_over(); break;
    default: break;
    }
}

void boot_thread(void)
{
    SetDispMask(0);
    word(BOOT_STATE) = 0;
    for (;;) {
        step_noise_generator();
        run_boot_state(word(BOOT_STATE));
        sleep_frames(1);
    }
}
