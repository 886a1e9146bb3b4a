#pragma once
// The boot thread and the attract byte.
#include <cstdint>

extern uint8_t AttractActive;

// Waits for the boot issue: sleeps one frame at a time.
void boot_thread(void);
