/*
 * Defines the attract flag and a boot thread that does nothing but sleep.
 */
#include "game/boot.h"

#include "game/game_threads.h"

uint8_t AttractActive;

void boot_thread(void)
{
    for (;;) sleep_frames(1);
}
