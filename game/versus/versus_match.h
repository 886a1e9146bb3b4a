#pragma once
// The versus match, run once a frame as the game flow's versus state: the
// challenger's field comes in, each round is announced, played and its result
// shown, and after the last one the loser's field spins away while the winner
// goes back to a normal game. The play screen draws its panel.
#include "game/versus/versus_display.h"

void run_versus_match(void);
