#include "game/cabinet/sound_requests.h"

void init_sound(void) {}

int open_sample_bank(int, const void *, const void *, const void *)
{
    return 1;
}

void pump_music_queue(void) {}
