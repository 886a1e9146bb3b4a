#include "game/attract/title.h"

#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/sound_requests.h"
#include "game/flow/boot.h"
#include "game/flow/credits.h"
#include "game/flow/game_flow.h"
#include "game/main/game_threads.h"
#include "game/main/vblank.h"
#include "game/play/mode_commands.h"
#include "game/play/player.h"
#include "game/present/fade.h"
#include "game/versus/versus_state.h"
#include "quon/kernel/rand.h"
#include "quon/libgpu/libgpu.h"

#include <cstring>

static uint16_t &word(int index)
{
    return CurrentGameThread->words[index];
}

void run_attract(void) {}

static bool free_play(void)
{
    return (CoinSettings & 0x1f) == COINAGE_FREE_PLAY;
}

static void start_player(int p)
{
    save_counters();
    if (p == 0)
        GameFlagsShadow = (GameFlagsShadow & ~0x1200u) | GF_PLAYING_P1;
    else
        GameFlagsShadow |= 0x1400u;
    if (player_in_normal_mode(&PlayerRecords[p])) NormalPlayCount++;
    SetDispMask(0);
    word(TITLE_STATE) = TITLE_START_GAME;
    stop_fade();
}

// Free play: a start during the attract only brings up the title screen.
static bool take_start(int p)
{
    if (!(NewlyPressed[p] & INPUT_START)) return false;
    if (free_play()) {
        if (word(TITLE_STATE) == TITLE_ATTRACT) {
            SetDispMask(0);
            word(TITLE_STATE) = 1;
            return false;
        }
        Coins.free_play_counter++;
    } else if (Coins.credits[p]) {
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
    return take_start(0) || take_start(1);
}

static bool pool_has_coins(int pool)
{
    return Coins.credits[pool] || Coins.coins[pool];
}

static void title_step(void)
{
    uint16_t &state = word(TITLE_STATE);
    switch (state) {
    case TITLE_ATTRACT: run_attract(); break;
    case 1:
        queue_music_command(0);
        SetDispMask(0);
        state = 2;
        break;
    case 2:
        GameFlagsShadow &= 0xFF42F9FFu;
        state = 3;
        break;
    case 3:
        PromptHold = 0;
        stop_fade();
        start_fade(FADE_UNDARKEN, 0, 30);
        SetDispMask(1);
        state = 4;
        break;
    case 4: GameFlags = GameFlagsShadow; break;
    case TITLE_START_GAME:
        PromptHold = 1;
        state = TITLE_ATTRACT;
        restart_thread(game_thread_launcher);
        break;
    default: break;
    }
}

void title_thread(void)
{
    AttractActive = 1;
    SetDispMask(0);
    memset(CurrentGameThread->words, 0, 16);
    GameFlagsShadow |= GF_JOIN_OPEN;
    GameFlags = GameFlagsShadow;
    if (ShowRankingNext) {
        word(TITLE_ATTRACT_PAGE) = ATTRACT_RANKING_PAGE;
        ShowRankingNext = 0;
    }
    for (;;) {
        GlobalSeed = static_cast<uint16_t>(GlobalSeed + Quon_Rand() + 1);
        if (!word(TITLE_COIN_SEEN) && (pool_has_coins(CreditSlot[0] & 1) || pool_has_coins(CreditSlot[1] & 1))) {
            word(TITLE_COIN_SEEN) = 1;
            SetDispMask(0);
            word(TITLE_STATE) = 1;
        }
        if (word(TITLE_STATE) <= 98) {
            take_title_starts();
            VersusStreak = 0;
        }
        title_step();
        sleep_frames(1);
    }
}
