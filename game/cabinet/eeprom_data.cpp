#include "game/cabinet/eeprom_data.h"

#include "port/board_io.h"

uint8_t EepromBusy;

// The data is not used: the first read makes the port load the file.
void eeprom_read_through(void)
{
    EepromBusy = 1;
    uint8_t staging[4];
    for (uint32_t offset = 0; offset < 2044; offset += 4) PortEepromRead(staging, 4, offset);
    EepromBusy = 0;
}

void save_counters(void) {}
