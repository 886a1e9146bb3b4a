/*
 * Finds files by name in a RAM copy of the ROM directory, copies their bytes out of the board
 * memory, and uploads TIM images to video memory. copy_rom_directory has to run before the first
 * lookup, because lookups search only the copy. find_rom_file leaves the bank, size and read
 * pointer in RomRead, and the read functions go on from there, so a new lookup replaces the
 * earlier selection. The load functions join both steps and refuse or shorten a file that exceeds
 * its buffer.
 */
#include "game/cabinet/rom_files.h"

#include "game/cabinet/eeprom_data.h"
#include "game/main/ram_layout.h"
#include "port/board_io.h"
#include "port/board_memory.h"
#include "port/frame_hook.h"
#include "quon/libgpu/libgpu.h"
#include "quon/log/log.h"
#include "sdklib/tim.h"

#include <cstring>

uint8_t RomDirectory[ROM_DIRECTORY_SIZE];
RomReadState RomRead;

constexpr uint32_t BANK_WINDOW_END = BOARD_BANK_WINDOW + ROM_BANK_SIZE;
// Entry addresses of the 512 KB data area, 0x40000000 above its board address.
constexpr uint32_t DATA_AREA_ALIAS = 0x5fb80000u;
constexpr uint32_t DATA_AREA_ALIAS_END = 0x7fffffffu;
constexpr uint32_t DATA_AREA_SHIFT = 0x40000000u;

void copy_rom_directory(void)
{
    memcpy(RomDirectory, PortBoardToHost(ROM_DIRECTORY_ADDRESS), ROM_DIRECTORY_SIZE);
    if (!EepromBusy) PortRomLoadedStub(nullptr, nullptr);
}

static const RomDirectoryEntry *directory_entry(int index)
{
    return reinterpret_cast<const RomDirectoryEntry *>(RomDirectory) + index;
}

// Names are compared within their 24 bytes: a name that fills them has no NUL.
static bool name_matches(const RomDirectoryEntry *e, const char *name)
{
    // The requested name is measured to 25 characters, one more than an entry can hold, so a
    // longer name never matches an entry that is only its first 24.
    size_t n = strnlen(e->name, ROM_NAME_SIZE);
    return strnlen(name, ROM_NAME_SIZE + 1) == n && memcmp(e->name, name, n) == 0;
}

static bool in_data_area(uint32_t address)
{
    // The range runs far beyond the 512 KB, so an entry that starts past the area still counts as
    // a data-area file and is then refused by source_fits instead of being read through the bank
    // window.
    return address >= DATA_AREA_ALIAS && address <= DATA_AREA_ALIAS_END;
}

// A data-area file must lie inside the 512 KB area; banked reads stay in the window.
static bool source_fits(const RomDirectoryEntry *e)
{
    if (!in_data_area(e->address)) return true;
    // The sum is made in 64 bits because a huge size would wrap in 32: offset 0x10 with size
    // 0xfffffff8 would end at 8 and pass.
    uint64_t end = static_cast<uint64_t>(e->address - DATA_AREA_ALIAS) + e->size;
    return end <= ROM_AREA_SIZE;
}

// The board's ROM access timing for a lookup; the old values are kept, never restored.
static void set_lookup_registers(RomReadState *read)
{
    static const uint32_t k_index[3] = {0, 2, 3};
    for (int i = 0; i < 3; i++) read->saved_registers[i] = PortBoardRegisterRead(k_index[i]);
    // Slots 0, 1 and 2 hold registers 0, 2 and 3. The bits added lie wholly inside the bits
    // cleared, so nothing carries and the other bits, such as bit 8 of registers 2 and 3, keep
    // their values.
    PortBoardRegisterWrite(0, (read->saved_registers[0] & ~0xf0u) + 0x20);
    PortBoardRegisterWrite(2, (read->saved_registers[1] & ~0x2ffu) + 0x267);
    PortBoardRegisterWrite(3, (read->saved_registers[2] & ~0x2ffu) + 0x267);
}

const RomDirectoryEntry *find_rom_entry(const char *name, RomReadState *read)
{
    set_lookup_registers(read);
    // The first matching name decides: if its entry does not fit, a later one of the same name is
    // not tried. An empty name never matches, since an empty entry ends the search first.
    for (int i = 0; i < ROM_DIRECTORY_ENTRIES; i++) {
        const RomDirectoryEntry *e = directory_entry(i);
        if (!e->name[0]) break;
        if (name_matches(e, name)) return source_fits(e) ? e : nullptr;
    }
    return nullptr;
}

int find_rom_file(const char *name)
{
    const RomDirectoryEntry *e = find_rom_entry(name, &RomRead);
    if (!e) return -1;
    uint32_t a = e->address;
    // Each bank is 4 MB, or 22 bits: an address 0xc00010 past the start of the window gives bank
    // 3, and the mask below leaves offset 0x10 within it.
    RomRead.bank = static_cast<int32_t>((a - BOARD_BANK_WINDOW) >> 22);
    RomRead.size = e->size;
    RomRead.read_pointer = static_cast<uint8_t *>(
        PortBoardToHost(in_data_area(a) ? a - DATA_AREA_SHIFT : BOARD_BANK_WINDOW + (a & 0x3fffffu)));
    // The window shows one bank at a time, so no other bank may be selected between this call and
    // the read.
    PortRomSelectBank(RomRead.bank);
    return 0;
}

void copy_rom_bytes(RomReadState *read, void *buffer, uint32_t count)
{
    uint8_t *out = static_cast<uint8_t *>(buffer);
    // The last byte of the window is translated and one added, so that only an address inside the
    // window is ever looked up.
    uint8_t *end = static_cast<uint8_t *>(PortBoardToHost(BANK_WINDOW_END - 1)) + 1;
    while (count) {
        uint32_t n = count;
        // A piece stops at the window's end: with 16 bytes left and 40 wanted, 16 come from this
        // bank and 24 from the start of the next. A pointer at or past the end is outside the
        // window and is copied in one piece.
        if (read->read_pointer < end && static_cast<uint32_t>(end - read->read_pointer) < n)
            n = static_cast<uint32_t>(end - read->read_pointer);
        memcpy(out, read->read_pointer, n);
        out += n;
        count -= n;
        read->read_pointer += n;
        // The switch comes even when the count has just run out, so a later call finds the pointer
        // on a readable byte. read->size is not touched here; callers that need the bytes left
        // count them down themselves.
        if (read->read_pointer == end) {
            PortRomSelectBank(++read->bank);
            read->read_pointer = static_cast<uint8_t *>(PortBoardToHost(BOARD_BANK_WINDOW));
        }
    }
}

int32_t read_rom_file_into(void *buffer, uint32_t capacity)
{
    uint32_t size = RomRead.size;
    // No pointer means that no file has been selected yet, which gives 0 and not -1. After a read
    // the pointer stands behind the file, so reading it again needs a new find_rom_file.
    if (!RomRead.read_pointer) return 0;
    if (size > capacity || size > 0x7fffffffu) return -1;
    copy_rom_bytes(&RomRead, buffer, size);
    return static_cast<int32_t>(size);
}

int32_t read_rom_file(void *buffer)
{
    return read_rom_file_into(buffer, ram_room(buffer));
}

// A file too large for its buffer is refused, told once until another name comes.
static void report_too_large(const char *name, uint32_t capacity)
{
    static char last[ROM_NAME_SIZE + 1];
    char shown[ROM_NAME_SIZE + 1] = {};
    for (int i = 0; i < ROM_NAME_SIZE && name[i]; i++) shown[i] = name[i] >= 32 && name[i] < 127 ? name[i] : '?';
    // Only the last name is remembered, so refusals of A, A, B, A are logged three times.
    if (!strcmp(last, shown)) return;
    memcpy(last, shown, sizeof last);
    QUON_LOGW("%s: %u bytes do not fit in the %u bytes of its buffer", shown, RomRead.size, capacity);
}

int32_t load_rom_file_into(void *buffer, uint32_t capacity, const char *name)
{
    PortFrameHook(0);
    if (find_rom_file(name) < 0) return -1;
    int32_t size = read_rom_file_into(buffer, capacity);
    if (size < 0) {
        report_too_large(name, capacity);
        return -1;
    }
    if (!EepromBusy) PortRomLoadedStub(buffer, name);
    return size;
}

int32_t load_rom_file_head(void *buffer, uint32_t capacity, const char *name)
{
    PortFrameHook(0);
    if (find_rom_file(name) < 0) return -1;
    uint32_t size = RomRead.size;
    if (!RomRead.read_pointer) return 0;
    if (size > 0x7fffffffu) return -1;
    // The result below can exceed what was copied: a 100000-byte file with a capacity of 2048
    // fills 2048 bytes and returns 100000.
    copy_rom_bytes(&RomRead, buffer, size < capacity ? size : capacity);
    if (!EepromBusy) PortRomLoadedStub(buffer, name);
    return static_cast<int32_t>(size);
}

int32_t load_rom_file(void *buffer, const char *name)
{
    return load_rom_file_into(buffer, ram_room(buffer), name);
}

struct TimKind {
    int kind;
    int16_t px, py; // added to the pixel rectangle, or its place when fixed
    int16_t cx, cy;
    bool fixed; // the places above replace the stored ones
};

// With kind 1 an image stored at x 320 goes to 448 and its colour table one stored at y 480 goes
// to 482. With kind 8 the image goes to (0, 512) whatever the file says.
static const TimKind k_tim_kinds[] = {
    {1, 128, 0, 0, 2, false},     {2, 128, 0, 128, 0, false},     {8, 0, 512, 256, 512, true},
    {16, 832, 0, 272, 496, true}, {17, 832, 128, 288, 496, true}, {32, 0, 512, 0, 0, false},
    {33, 128, 512, 0, 0, false},  {34, 64, 512, 0, 0, false},     {35, 192, 512, 0, 0, false},
    {48, 0, 768, 0, 512, false},
};

static const TimKind *tim_kind(int kind)
{
    for (const TimKind &k : k_tim_kinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// Of the kinds from 32 on, only 48 brings its colour table along.
static bool loads_clut(int kind)
{
    return kind < 32 || kind == 48;
}

static RECT place(const RECT &stored, bool fixed, int16_t x, int16_t y)
{
    // Only the corner moves; width and height stay the file's. Working on a copy leaves the stored
    // rectangle alone, so a second upload does not shift it twice.
    RECT r = stored;
    r.x = static_cast<int16_t>(fixed ? x : stored.x + x);
    r.y = static_cast<int16_t>(fixed ? y : stored.y + y);
    return r;
}

bool upload_tim_sized(const void *data, uint32_t size, int kind)
{
    TimInfo info;
    SetTimCursor(data, size);
    bool read = ReadNextTim(&info) != nullptr;
    PortFrameHook(0);
    if (!read) return false;
    const TimKind *k = tim_kind(kind);
    static const TimKind k_as_stored = {0, 0, 0, 0, 0, false};
    // A kind missing from the table adds zero, so the image lands where the file places it.
    if (!k) k = &k_as_stored;
    RECT image = place(*info.imageRect, k->fixed, k->px, k->py);
    LoadImage(&image, info.imagePixels);
    if (loads_clut(kind) && (info.flags & TIM_HAS_CLUT)) {
        RECT clut = place(*info.clutRect, k->fixed, k->cx, k->cy);
        LoadImage(&clut, info.clutPixels);
    }
    PortFrameHook(0);
    return true;
}

void upload_tim(const void *data, int kind)
{
    upload_tim_sized(data, ram_room(data), kind);
}
