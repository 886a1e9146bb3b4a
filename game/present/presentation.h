#pragma once
// Presentation services that wait for their issues (the ranking font, the
// title, the operator screens): they do nothing yet, and the thread bodies
// sleep one frame at a time.

void flush_ranking_sprites(void);
void title_thread(void);
void test_mode_thread(void);
