#include "game/cabinet/rom_files.h"

#include "game/cabinet/eeprom_data.h"
#include "port/board_memory.h"

#include <cstring>

uint8_t RomDirectory[ROM_DIRECTORY_SIZE];

void copy_rom_directory(void)
{
    memcpy(RomDirectory, PortBoardToHost(ROM_DIRECTORY_ADDRESS), ROM_DIRECTORY_SIZE);
    if (!EepromBusy) PortRomLoadedStub(nullptr, nullptr);
}
