#pragma once
// The game's main function: start-up and the endless frame loop.

void game_main(void);
