#pragma once
#include <cstdint>

// The title thread: between games it takes the coins and the start presses and
// hands over to the game. Only that much is here; the attract pages, the title
// picture and the secret commands wait for the title issue.

// Its words in the thread record.
enum : int { TITLE_STATE = 0, TITLE_ATTRACT_PAGE = 1, TITLE_COIN_SEEN = 6 };
enum : uint16_t { TITLE_ATTRACT = 0, TITLE_START_GAME = 99 };
enum : uint16_t { ATTRACT_RANKING_PAGE = 5 };

void title_thread(void);
// One step of the attract sequence; waits for the title issue: does nothing yet.
void run_attract(void);
// The start presses of one frame; true when a player started the game.
bool take_title_starts(void);
