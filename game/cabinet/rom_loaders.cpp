// Loaders of the ROM file layer that nothing calls: a chunked copy, column and colour
// row uploads, and loader records stepped once per frame from the ROM, host files or
// the disc.
#include "game/cabinet/rom_loaders.h"

#include "game/cabinet/rom_files.h"
#include "game/main/ram_layout.h"
#include "game/present/text.h"
#include "port/board_memory.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/file_stubs.h"

#include <cstring>

// The record rom_stream_step_fixed works on. Its destination and name have to be set before its
// state becomes ROM_STREAM_OPEN, because the next step uses both.
RomStreamLoader RomStream;

int32_t read_rom_file_chunked(void *buffer, uint32_t capacity)
{
    uint32_t size = RomRead.size;
    uint8_t *out = static_cast<uint8_t *>(buffer);
    if (size > capacity) return -1;
    // The last chunk takes what is left: 2500 bytes go as 1024, 1024 and 452.
    for (uint32_t done = 0; done < size; done += 1024)
        copy_rom_bytes(&RomRead, out + done, size - done < 1024 ? size - done : 1024);
    return static_cast<int32_t>(size);
}

void upload_vram_columns(const void *data, int count, int x, int y)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    int top = y;
    // A block is 8 x 32 pixels of 2 bytes, hence 512 bytes.
    for (int i = 0; i < count; i++, p += 512) {
        RECT r = {static_cast<int16_t>(x), static_cast<int16_t>(y), 8, 32};
        LoadImage(&r, p);
        // A column ends only where the low byte of y is exactly 224, so y has to start on a
        // multiple of 32. Starting at 64 gives six blocks per column, and the next column begins
        // at 64 again.
        if ((y & 0xff) == 224) {
            y = top;
            x += 8;
        } else {
            y += 32;
        }
    }
}

void upload_clut_rows(const void *data, int count, int x, int y)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    int left = x;
    for (int i = 0; i < count; i++, p += 32) {
        RECT r = {static_cast<int16_t>(x), static_cast<int16_t>(y), 16, 1};
        LoadImage(&r, p);
        // The row ends at x 496 within each 512, so x has to start on a multiple of 16. Starting
        // at 256 gives 16 tables per row, each row beginning at 256.
        if ((x & 0x1ff) == 0x1f0) {
            x = left;
            y += 1;
        } else {
            x += 16;
        }
    }
}

static void stream_open(RomStreamLoader *s)
{
    const RomDirectoryEntry *e = find_rom_entry(s->name, &s->read);
    // The record reads the entry's address as it is, in the first bank's window only.
    if (!e || e->address < BOARD_BANK_WINDOW || e->address - BOARD_BANK_WINDOW >= ROM_BANK_SIZE) {
        // A failed lookup goes back to idle, so ROM_STREAM_DONE is reached only through the copy.
        s->state = ROM_STREAM_IDLE;
        return;
    }
    s->read.bank = 0;
    PortRomSelectBank(0);
    s->read.read_pointer = static_cast<uint8_t *>(PortBoardToHost(e->address));
    s->read.size = e->size;
    // Room is counted in 32-bit words, and each word takes 2 bytes of the file: 1000 bytes of file
    // need 500 words, or 2000 bytes of destination.
    s->room = ram_room(s->destination) / 4;
    s->state = ROM_STREAM_COPYING;
}

int rom_stream_copy_step(RomStreamLoader *s)
{
    for (int i = 0; i < 32768 && s->read.size; i++) {
        if (!s->room) {
            // A full destination drops the rest of the file by zeroing the bytes left, so the
            // record still ends as done.
            s->read.size = 0;
            break;
        }
        // The unit starts at zero so that the last byte of an odd-sized file gets a zero high
        // byte.
        uint8_t unit[2] = {0, 0};
        uint32_t n = s->read.size < 2 ? s->read.size : 2;
        copy_rom_bytes(&s->read, unit, n);
        s->read.size -= n;
        *s->destination++ = static_cast<uint32_t>(unit[0] | unit[1] << 8);
        s->room--;
    }
    return s->read.size != 0;
}

void rom_stream_step(RomStreamLoader *s)
{
    // Opening takes a step of its own. A 100000-byte file then needs two copying steps, of 65536
    // and 34464 bytes, and becomes done within the second.
    if (s->state == ROM_STREAM_OPEN)
        stream_open(s);
    else if (s->state == ROM_STREAM_COPYING && !rom_stream_copy_step(s))
        s->state = ROM_STREAM_DONE;
}

void rom_stream_step_fixed(void)
{
    rom_stream_step(&RomStream);
}

static void host_file_open(HostFileLoader *h)
{
    // A file still open from an earlier run is closed first, or its handle would be lost when the
    // new one is stored.
    if (h->open) StubFileClose(h->handle);
    h->open = 0;
    int handle = StubFileOpen(h->name, 0, 0);
    if (handle == -1) {
        draw_text(150, 30, "OPEN ERROR", 2);
        return;
    }
    h->handle = handle;
    h->open = 1;
    h->room = ram_room(h->destination);
    h->state = ROM_STREAM_COPYING;
}

// Bytes past the destination's room are dropped.
static void host_file_read(HostFileLoader *h)
{
    uint8_t *staging = ConsoleRamImage + RAM_HOST_FILE_STAGING;
    // Reading through the staging buffer keeps a full 32 KB read from running over a smaller
    // destination. Once the room is used up, reading still goes on until the file ends.
    int n = StubFileRead(h->handle, staging, 0x8000);
    // A failed read ends the record just as the end of the file does.
    if (n <= 0) {
        StubFileClose(h->handle);
        h->open = 0;
        h->state = ROM_STREAM_DONE;
        return;
    }
    uint32_t kept = static_cast<uint32_t>(n) < h->room ? static_cast<uint32_t>(n) : h->room;
    memcpy(h->destination, staging, kept);
    h->destination += kept;
    h->room -= kept;
}

void host_file_step(HostFileLoader *h)
{
    if (h->state == ROM_STREAM_OPEN)
        host_file_open(h);
    else if (h->state == ROM_STREAM_COPYING)
        host_file_read(h);
}

static void cd_file_open(CdFileLoader *c)
{
    if (!CdSearchFile(&c->file, c->name)) {
        // A missing file also ends as done, so that state alone does not show that data arrived.
        c->state = ROM_STREAM_DONE;
        return;
    }
    uint8_t mode = 0x80, result[8];
    CdIssueCommand(CdlSetmode, &mode, result);
    CdIssueCommand(CdlSeekL, c->file.position, result);
    c->state = ROM_STREAM_COPYING;
}

// A file longer than the destination's room keeps only the sectors that fit.
static void cd_file_read(CdFileLoader *c)
{
    // A partial sector counts as a whole one: 5000 bytes take 3 sectors and fill 6144 bytes of the
    // destination. Its room is rounded down, so the last sector cannot run past it.
    uint32_t sectors = c->file.size / 2048 + (c->file.size % 2048 != 0), room = ram_room(c->destination) / 2048;
    uint8_t result[8];
    CdReadSectors(static_cast<int>(sectors < room ? sectors : room), c->destination, 0x80);
    CdReadWait(0, result);
    c->state = ROM_STREAM_DONE;
}

void cd_file_step(CdFileLoader *c)
{
    if (c->state == ROM_STREAM_OPEN)
        cd_file_open(c);
    else if (c->state == ROM_STREAM_COPYING)
        cd_file_read(c);
}

void rom_loader_idle(void) {}
