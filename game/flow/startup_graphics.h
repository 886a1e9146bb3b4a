#pragma once
// The base graphics put into video memory at start-up. Waits for the startup
// graphics issue: does nothing yet.

void load_base_graphics(void);
