#pragma once
// The title thread waits for its issue: it sleeps one frame at a time.

void title_thread(void);
