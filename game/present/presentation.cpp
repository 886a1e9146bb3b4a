#include "game/present/presentation.h"

#include "game/main/game_threads.h"

void flush_ranking_sprites(void) {}

void title_thread(void)
{
    for (;;) sleep_frames(1);
}
