#pragma once
// The ROM file directory and the game's loading of its files.
#include <cstdint>

constexpr uint32_t ROM_DIRECTORY_ADDRESS = 0x1f3f8000u;
constexpr uint32_t ROM_DIRECTORY_OFFSET = 0x3f8000u; // in the fixed ROM
constexpr uint32_t ROM_DIRECTORY_SIZE = 16384;
constexpr int ROM_DIRECTORY_ENTRIES = 512;
constexpr int ROM_NAME_SIZE = 24;

struct RomDirectoryEntry {
    char name[ROM_NAME_SIZE]; // NUL-terminated; an empty name ends the directory
    uint32_t address;         // board address of the first byte
    uint32_t size;
};
static_assert(sizeof(RomDirectoryEntry) == 32, "directory entry layout");

extern uint8_t RomDirectory[ROM_DIRECTORY_SIZE];

void copy_rom_directory(void);
