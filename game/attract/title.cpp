/*
 * Steps a state machine once per frame, its state held in the running thread's word array. State 0
 * runs the attract sequence, 1 to 3 load and build the title picture over successive frames, 4
 * shows it and 99 hands over to the game. Coins and start presses are looked at before title_step
 * runs, so a state they set is acted on in the same frame. The picture's packets are built once
 * for both display buffers and then linked again while the title is up.
 */
#include "game/attract/title.h"

#include "game/attract/demo.h"
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/rom_files.h"
#include "game/cabinet/sound_requests.h"
#include "game/flow/boot.h"
#include "game/flow/credits.h"
#include "game/flow/game_flow.h"
#include "game/main/game_threads.h"
#include "game/main/ram_layout.h"
#include "game/main/vblank.h"
#include "game/play/mode_commands.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/fade.h"
#include "game/present/text.h"
#include "game/versus/versus_state.h"
#include "port/board_memory.h"
#include "port/model_render.h"
#include "quon/kernel/rand.h"
#include "quon/libgpu/libgpu.h"

#include <cstring>

uint16_t &title_word(int index)
{
    return CurrentGameThread->words[index];
}

static bool free_play(void)
{
    return (CoinSettings & 0x1f) == COINAGE_FREE_PLAY;
}

static void start_player(int p)
{
    // take_start has already raised the free play counter, so the saved total includes this game.
    save_counters();
    if (p == 0)
        GameFlagsShadow = (GameFlagsShadow & ~0x1200u) | GF_PLAYING_P1;
    else
        GameFlagsShadow |= 0x1400u;
    if (player_in_normal_mode(&PlayerRecords[p])) NormalPlayCount++;
    SetDispMask(0);
    // title_step acts on 99 at its next run, and 99 lies above the limit under which title_thread
    // polls for starts.
    title_word(TITLE_STATE) = TITLE_START_GAME;
    stop_fade();
}

// Free play: a start during the attract only brings up the title screen.
static bool take_start(int p)
{
    if (!(NewlyPressed[p] & INPUT_START)) return false;
    if (free_play()) {
        if (title_word(TITLE_STATE) == TITLE_ATTRACT) {
            SetDispMask(0);
            title_word(TITLE_STATE) = 1;
            return false;
        }
        Coins.free_play_counter++;
    } else if (Coins.credits[p]) {
        // The credit test reads the player's own entry, which also works with a shared pool
        // because convert_coins_shared copies pool 0's credits to entry 1. The charge goes to the
        // pool CreditSlot names.
        take_credit(CreditSlot[p]);
    } else {
        return false;
    }
    start_player(p);
    return true;
}

bool take_title_starts(void)
{
    if (GameFlags & GF_BANNERS) return false;
    // Player 1 is asked first; once that start is taken, player 2's press is not looked at, so one
    // call starts one game.
    return take_start(0) || take_start(1);
}

static bool pool_has_coins(int pool)
{
    // Loose coins count too: with two coins a credit, the first coin already brings up the title.
    return Coins.credits[pool] || Coins.coins[pool];
}

static void title_step(void)
{
    uint16_t &state = title_word(TITLE_STATE);
    switch (state) {
    case TITLE_ATTRACT: run_attract(); break;
    case 1:
        // The file lands at the start of the load buffer, where title_picture places the packets,
        // so building them has to wait until state 3.
        load_title_image("TIM/T_ROGO5.TIM");
        queue_music_command(0);
        SetDispMask(0);
        state = 2;
        break;
    case 2:
        clear_secret_commands();
        // Clears the bits 0x00BD0600, among them 0x400, which a player 2 start sets.
        GameFlagsShadow &= 0xFF42F9FFu;
        state = 3;
        break;
    case 3:
        build_title_picture();
        PromptHold = 0;
        stop_fade();
        start_fade(FADE_UNDARKEN, 0, 30);
        // Off since state 1, the display returns once the packets are built and the fade is set
        // up.
        SetDispMask(1);
        state = TITLE_SCREEN;
        break;
    case TITLE_SCREEN:
        link_title_picture();
        draw_rom_text_lines();
        GameFlags = GameFlagsShadow;
        enter_secret_commands();
        draw_mode_texts();
        break;
    case TITLE_START_GAME:
        PromptHold = 1;
        state = TITLE_ATTRACT;
        restart_thread(game_thread_launcher);
        break;
    default: break;
    }
}

// Regions 4 and 5 show the coin counters while player 1 holds SHOT1.
static void show_counters_on_request(void)
{
    if ((RegionCode == 4 || RegionCode == 5) && (InputHistory[0] & INPUT_SHOT1)) draw_counter_readout();
}

void title_thread(void)
{
    AttractActive = 1;
    SetDispMask(0);
    // Sixteen bytes are the eight title words, so the thread begins in state 0 with no coin seen.
    memset(CurrentGameThread->words, 0, 16);
    DemoKind = 0;
    GameFlagsShadow |= GF_JOIN_OPEN;
    GameFlags = GameFlagsShadow;
    if (ShowRankingNext) {
        title_word(TITLE_ATTRACT_PAGE) = ATTRACT_RANKING_PAGE;
        ShowRankingNext = 0;
    }
    for (;;) {
        GlobalSeed = static_cast<uint16_t>(GlobalSeed + Quon_Rand() + 1);
        // The coin-seen word makes this happen once per run of the thread. Without it a waiting
        // credit would put the state back to 1 every frame and the title would never reach state
        // 4.
        if (!title_word(TITLE_COIN_SEEN) && (pool_has_coins(CreditSlot[0] & 1) || pool_has_coins(CreditSlot[1] & 1))) {
            title_word(TITLE_COIN_SEEN) = 1;
            SetDispMask(0);
            title_word(TITLE_STATE) = 1;
        }
        if (title_word(TITLE_STATE) <= 98) {
            take_title_starts();
            VersusStreak = 0;
        }
        title_step();
        sleep_frames(1);
        show_counters_on_request();
    }
}

// The picture's packets share the load buffer with the files they show.
TitlePicture *title_picture(int buffer)
{
    return reinterpret_cast<TitlePicture *>(ConsoleRamImage + RAM_LOAD_BUFFER) + (buffer & 1);
}

static uint8_t TitleImageShown[2];

bool load_title_image(const char *name)
{
    uint8_t *buffer = ConsoleRamImage + RAM_LOAD_BUFFER;
    int32_t size = load_rom_file(buffer, name);
    bool second = !strcmp(name, "TIM/T_ROGO6.TIM");
    // Overwriting the flag on failure also cancels an earlier success, so link_title_picture
    // leaves that image out.
    TitleImageShown[second] = size > 0 && upload_tim_sized(buffer, uint32_t(size), 0);
    return TitleImageShown[second];
}

static void set_title_pages(uint16_t left_page, uint16_t right_page, uint16_t clut)
{
    for (int b = 0; b < 2; b++) {
        TitlePicture *t = title_picture(b);
        for (int part = 0; part < 2; part++) {
            DrawModePacket(&t->mode[part], 1, 0, part ? right_page : left_page);
            t->sprite[part].uv_clut = texel_word(0, 0, clut);
        }
    }
}

static uint8_t TitleImageOnShow;

// Splits a 320 by 240 picture into a 256 wide sprite at x 0 and a 64 wide one at x 256; the height
// sits in the upper half of the size word.
void build_title_picture(void)
{
    for (int b = 0; b < 2; b++) {
        TitlePicture *t = title_picture(b);
        for (int part = 0; part < 2; part++) {
            SpriteRecord &s = t->sprite[part];
            InitSprite(&s);
            set_packet_colour(s.code, grey_word(128));
            s.xy = screen_xy(256 * part, 0);
            s.wh = uint32_t(part ? 64 : 256) | 240u << 16;
        }
    }
    set_title_pages(0xB5, 0xB7, 0x7C14);
    TitleImageOnShow = 0;
}

// Changes pages and colour tables but not positions or sizes, so build_title_picture must have run
// before.
void switch_title_picture(void)
{
    set_title_pages(0xBD, 0xBF, 0x7C34);
    TitleImageOnShow = 1;
}

// A title image that could not be read leaves its place black.
void link_title_picture(void)
{
    if (!TitleImageShown[TitleImageOnShow]) return;
    TitlePicture *t = title_picture(current_display_index);
    for (int part = 0; part < 2; part++) {
        OrderingTableEntry *entry = current_ot_entry(4 + part);
        // Under the usual ordering-table rule that the last packet linked to an entry is drawn
        // first, the page is set before its sprite is drawn.
        PortLinkPrimitive(entry, &t->sprite[part]);
        PortLinkPrimitive(entry, &t->mode[part]);
    }
}

// The two addresses are 24 bytes apart, so the second line begins right where a full first line
// ends.
enum : uint32_t { ROM_TEXT_LINE_1 = 0x1fbfffc0u, ROM_TEXT_LINE_2 = 0x1fbfffd8u };
constexpr int ROM_TEXT_LENGTH = 24;

static void draw_rom_text_line(uint32_t address, int y)
{
    const char *rom = static_cast<const char *>(PortBoardToHost(address));
    if (!rom) return;
    char line[ROM_TEXT_LENGTH + 1] = {};
    strncpy(line, rom, ROM_TEXT_LENGTH);
    // Cuts trailing spaces and control characters. The unsigned cast keeps bytes above 127 from
    // comparing as negative and being cut as well.
    int length = int(strlen(line));
    while (length > 0 && uint8_t(line[length - 1]) <= 32) line[--length] = 0;
    // Centres on x 160 at 8 pixels a character: 10 characters start at 120, a full 24 at 64.
    draw_text(160 - 4 * length, y, line, 9);
}

void draw_rom_text_lines(void)
{
    const uint8_t *trailer = static_cast<const uint8_t *>(PortBoardToHost(PROGRAM_ROM_TRAILER));
    if (!trailer || !(trailer[6] & 0x2)) return;
    draw_rom_text_line(ROM_TEXT_LINE_1, 144);
    draw_rom_text_line(ROM_TEXT_LINE_2, 156);
}
