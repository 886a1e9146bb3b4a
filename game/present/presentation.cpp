/*
 * Sleeps in an endless one-frame loop, so the thread function never returns.
 */
#include "game/present/presentation.h"

#include "game/main/game_threads.h"

void title_thread(void)
{
    for (;;) sleep_frames(1);
}
