#include "game/flow/boot.h"

#include "game/main/game_threads.h"

uint8_t AttractActive;

void boot_thread(void)
{
    for (;;) sleep_frames(1);
}
