#pragma once
// The game's main function: start-up and the endless frame loop.
#include <cstdint>

enum : uint8_t { PAUSE_RUNNING = 0, PAUSE_HELD = 1, PAUSE_ONE_FRAME = 2 };

extern uint16_t FrameCounter;
extern uint8_t PauseState;
extern uint32_t DeveloperFlags;

typedef int (*FrameHookFn)(int mode);

void game_main(void);
// The start-up in its fixed order, then one pass of the loop; game_main is the two.
void game_start_up(void);
void game_frame(void);
// Calls the hook until the vertical blank of this frame has come.
void wait_for_vblank(FrameHookFn hook);
// Start-up's clearing of the three counters, when the cabinet's switches ask for it.
void clear_counters_on_combination(void);
void debug_pause(void);
void pause_loop(void);
