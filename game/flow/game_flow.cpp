#include "game/flow/game_flow.h"

#include "game/main/game_threads.h"

void game_flow_thread(void)
{
    for (;;) sleep_frames(1);
}
