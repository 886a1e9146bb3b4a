#pragma once
// The presentation services the frame loop and the threads call. Except for
// the display set-up they wait for the presentation issues and do nothing
// yet; the thread bodies sleep one frame at a time.

void flush_ranking_sprites(void);
void title_thread(void);
void test_mode_thread(void);
