/*
 * Tells how many bytes fit from a place in the console RAM image before the next fixed record, by
 * scanning a table of record starts.
 */
#include "game/main/ram_layout.h"

#include "port/board_memory.h"

// Every fixed record's start, in ascending order.
static const uint32_t k_record_starts[] = {
    RAM_LOAD_BUFFER,    RAM_NAME_ENTRY_0,      RAM_NAME_ENTRY_1,
    RAM_VERSUS_BANNERS, DISPLAY_BUFFER_0,      DISPLAY_BUFFER_0 + DISPLAY_BUFFER_STRIDE,
    GAME_THREAD_TABLE,  RAM_DEMO_PIECES,       RAM_DEMO_INPUT,
    RAM_DEMO_END,       RAM_HOST_FILE_STAGING,
};

uint32_t ram_room_from(uint32_t offset)
{
    if (offset >= CONSOLE_RAM_SIZE) return 0;
    // The first larger start wins, which is why the table must stay ascending. Offset 0x1dc000
    // yields 0x22, the room up to RAM_NAME_ENTRY_1.
    for (uint32_t start : k_record_starts)
        if (start > offset) return start - offset;
    return CONSOLE_RAM_SIZE - offset;
}

uint32_t ram_room(const void *pointer)
{
    const uint8_t *p = static_cast<const uint8_t *>(pointer);
    if (p < ConsoleRamImage || p >= ConsoleRamImage + CONSOLE_RAM_SIZE) return 0;
    return ram_room_from(static_cast<uint32_t>(p - ConsoleRamImage));
}
