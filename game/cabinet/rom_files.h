#pragma once
// The ROM file directory and the game's loading of its files: a file is found by
// name, its bank selected, and its bytes copied into a caller's buffer, switching
// banks where the file runs past the 4 MB window.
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

// The file find_rom_file selected.
struct RomReadState {
    int32_t bank;
    uint32_t size;
    uint8_t *read_pointer;       // into the board memory
    uint32_t saved_registers[3]; // registers 0, 2 and 3 before the lookup
};

extern uint8_t RomDirectory[ROM_DIRECTORY_SIZE];
extern RomReadState RomRead;

void copy_rom_directory(void);
// 0 with the file selected, -1 when the name is not in the directory or its entry
// points outside the board's ROM.
int find_rom_file(const char *name);
// The entry of a name, with the board's lookup registers set (their old values kept in
// `read`); null when the name is missing or its entry points outside the board's ROM.
const RomDirectoryEntry *find_rom_entry(const char *name, RomReadState *read);
// Copies on from the read pointer; in the bank window it goes on in the next bank.
void copy_rom_bytes(RomReadState *read, void *buffer, uint32_t count);
// Copies the selected file; its size, or -1 (nothing copied) when it is larger than
// `capacity`. read_rom_file takes the room of a buffer in the console RAM image.
int32_t read_rom_file_into(void *buffer, uint32_t capacity);
int32_t read_rom_file(void *buffer);
// find and read, after the queued drawing is done; the size or -1.
int32_t load_rom_file_into(void *buffer, uint32_t capacity, const char *name);
int32_t load_rom_file(void *buffer, const char *name);
// find and read at most `capacity` bytes of a file that may be longer; the file's
// whole size, or -1.
int32_t load_rom_file_head(void *buffer, uint32_t capacity, const char *name);
// Uploads a loaded TIM image to the place its kind chooses; false (nothing uploaded)
// for data that is no TIM. upload_tim takes the room of a buffer in the console RAM
// image as the image's size.
bool upload_tim_sized(const void *data, uint32_t size, int kind);
void upload_tim(const void *data, int kind);
