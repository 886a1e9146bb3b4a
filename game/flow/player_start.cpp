/*
 * Decides whether a START press or a mode command is accepted, by free play or by the credits in
 * the player's pool.
 */
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/flow/credits.h"
#include "game/flow/game_flow.h"
#include "game/main/vblank.h"
#include "game/play/player.h"

static bool free_play(void)
{
    return (CoinSettings & 0x1f) == COINAGE_FREE_PLAY;
}

// The refusals come before the charge, so a press that starts nothing costs no credit.
int try_start_player(int player)
{
    int p = player & 1;
    if (GameFlags & (0x2 | GF_BANNERS)) return 0;
    // With a shared pool both credit bytes show it.
    if (!free_play() && Coins.credits[p] == 0) return 0;
    if (GameFlags & (p ? GF_PLAYING_P2 : GF_PLAYING_P1)) return 0;
    if (!(NewlyPressed[p] & INPUT_START)) return 0;
    if (free_play())
        Coins.free_play_counter++;
    else
        take_credit(CreditSlot[p]);
    return 1;
}

int player_commands_allowed(int player)
{
    if (free_play()) return 1;
    // Outside mode 1, pool 0 serves both players.
    int pool = ((CoinSettings >> 8) & 3) == 1 ? (player & 1) : 0;
    return Coins.credits[pool] != 0;
}
