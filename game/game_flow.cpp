/*
 * Idles its thread for good, sleeping one frame per pass.
 */
#include "game/game_flow.h"

#include "game/game_threads.h"

void game_flow_thread(void)
{
    for (;;) sleep_frames(1);
}
