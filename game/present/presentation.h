#pragma once
// Presentation services that wait for their issues (the ranking font, the
// title): they do nothing yet, and the thread body sleeps one frame at a time.

void flush_ranking_sprites(void);
void title_thread(void);
