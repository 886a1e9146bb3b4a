#pragma once
// The game's copy of the ROM file directory.
#include <cstdint>

constexpr uint32_t ROM_DIRECTORY_ADDRESS = 0x1f3f8000u;
constexpr uint32_t ROM_DIRECTORY_SIZE = 16384;

extern uint8_t RomDirectory[ROM_DIRECTORY_SIZE];

void copy_rom_directory(void);
