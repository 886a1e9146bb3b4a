#pragma once
// The fixed layout of the console RAM image: offsets of the records several parts
// of the game share. Every owner takes its offsets from here, and a file loaded into
// the image may fill only the room up to the next fixed record.
#include <cstdint>

// The file load buffer, also the title's and the demonstrations' packet scratch area.
constexpr uint32_t RAM_LOAD_BUFFER = 0x1c9000u;
// The two players' name-entry records; the first also serves as the scratch row
// of the start-up graphics' palette copies.
constexpr uint32_t RAM_NAME_ENTRY_0 = 0x1dc000u;
constexpr uint32_t RAM_NAME_ENTRY_1 = 0x1dc022u;
constexpr uint32_t NAME_ENTRY_SIZE = 26;
constexpr uint32_t RAM_VERSUS_BANNERS = 0x1e6000u;
constexpr uint32_t DISPLAY_BUFFER_0 = 0x1e8000u;
constexpr uint32_t DISPLAY_BUFFER_STRIDE = 0x4260u;
constexpr uint32_t GAME_THREAD_TABLE = 0x1f2000u;
// The demonstrations' piece list and input recording; both are cleared together.
constexpr uint32_t RAM_DEMO_PIECES = 0x200000u;
constexpr uint32_t RAM_DEMO_INPUT = 0x201000u;
constexpr uint32_t RAM_DEMO_END = 0x20a000u;
constexpr uint32_t RAM_HOST_FILE_STAGING = 0x7f0000u;

// The view library's matrices live in the board's 4 KB scratch page, not in the image.
constexpr uint32_t VIEW_WORK_AREA = 0x1f800000u;
constexpr uint32_t VIEW_WORK_AREA_SIZE = 0x1000u;

// Bytes from `offset` to the start of the next fixed record (or the end of the image).
uint32_t ram_room_from(uint32_t offset);
// The room of a host pointer into the image; 0 for a pointer outside it.
uint32_t ram_room(const void *pointer);
