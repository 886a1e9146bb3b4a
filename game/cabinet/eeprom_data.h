#pragma once
// The game's use of the EEPROM.
#include <cstdint>

extern uint8_t EepromBusy;

void eeprom_read_through(void);
// Waits for the EEPROM data issue: does nothing yet.
void save_counters(void);
