#pragma once
// Sound requests and the music command queue. They wait for the sound issue
// and do nothing yet; open_sample_bank reports the bank as not opened (1).

void init_sound(void);
int open_sample_bank(int bank, const void *header, const void *body, const void *effects);
void pump_music_queue(void);
