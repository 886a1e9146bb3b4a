#pragma once
// Loaders of the ROM file layer that nothing in the game calls.
#include "game/cabinet/rom_files.h"
#include "quon/spu/libcd.h"

#include <cstdint>

// The selected file copied in 1 KB chunks; its size, or -1 when it exceeds capacity.
int32_t read_rom_file_chunked(void *buffer, uint32_t capacity);
// count blocks of 8x32 pixels down a column of eight, then the next column.
void upload_vram_columns(const void *data, int count, int x, int y);
// count rows of 16 colours along a row of 32 tables, then the next row.
void upload_clut_rows(const void *data, int count, int x, int y);

enum : uint8_t { ROM_STREAM_IDLE = 0, ROM_STREAM_OPEN = 1, ROM_STREAM_COPYING = 2, ROM_STREAM_DONE = 3 };

// A file copied over several frames, each 16-bit unit into a 32-bit word.
struct RomStreamLoader {
    uint8_t state;
    uint32_t *destination;
    const char *name;
    RomReadState read; // bank, bytes left, read pointer, saved registers
    uint32_t room;     // words the destination still holds
};

extern RomStreamLoader RomStream;

// One frame's step of a record: state 1 finds the file, state 2 copies up to 32768 units.
void rom_stream_step(RomStreamLoader *s);
void rom_stream_step_fixed(void);
// The copy alone; 1 while bytes are left after it.
int rom_stream_copy_step(RomStreamLoader *s);

// A file copied from the host's file layer over several frames.
struct HostFileLoader {
    uint8_t state; // the stream states
    uint8_t open;  // a file is open on `handle`
    int32_t handle;
    uint8_t *destination;
    uint32_t room; // bytes the destination still holds
    const char *name;
};

// State 1 opens the file ("OPEN ERROR" on the screen while it cannot); state 2 copies
// up to 32 KB through the staging buffer and ends at a read of nothing.
void host_file_step(HostFileLoader *h);

// A file read from the disc in whole 2048-byte sectors.
struct CdFileLoader {
    uint8_t state; // the stream states
    uint8_t *destination;
    const char *name;
    CdlFILE file;
};

// State 1 looks the name up and seeks to the file (state 3 when it is not on the disc);
// state 2 reads its sectors, as many as the destination holds.
void cd_file_step(CdFileLoader *c);

// The file layer's empty routine.
void rom_loader_idle(void);
