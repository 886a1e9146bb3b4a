#pragma once
// The game-flow thread.

// Waits for the game-flow issue: sleeps one frame at a time.
void game_flow_thread(void);
