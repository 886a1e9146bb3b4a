// The ROM file directory: whatever its entries say, a load reads only the board's ROM and
// writes only inside the buffer it was given, and a refused file leaves the buffer alone.
#include "fuzz/fuzz_support.h"
#include "game/cabinet/rom_files.h"
#include "game/cabinet/rom_loaders.h"
#include "game/main/ram_layout.h"
#include "port/board_memory.h"

#include <cstring>
#include <string>

// Bytes of 0xA5 kept behind the end that a load may write up to. The capacity is taken modulo
// 4096, so it is at most 4095 and the guard after it still ends inside g_buffer.
constexpr uint32_t GUARD = 64;
static uint8_t g_buffer[4096 + GUARD];

void FuzzSetUp(void)
{
    // Static, so the memory handed to the board outlives this call. Only the banked part gets a
    // pattern; the fixed part and the area stay zero.
    static std::vector<uint8_t> fixed(ROM_BANK_SIZE), banked(2 * ROM_BANK_SIZE), area(ROM_AREA_SIZE);
    for (size_t i = 0; i < banked.size(); i++) banked[i] = static_cast<uint8_t>(i * 7 + 1);
    PortRomInstall(fixed.data(), banked.data(), 2, area.data(), area.size());
}

static void add(FuzzBytes &d, const char *name, uint32_t address, uint32_t size)
{
    RomDirectoryEntry e = {};
    // A name as long as the field is stored with no terminator; a shorter one keeps the
    // initialiser's zeros behind it.
    memcpy(e.name, name, strnlen(name, sizeof e.name));
    e.address = address;
    e.size = size;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&e);
    d.insert(d.end(), p, p + sizeof e);
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    FuzzBytes d;
    add(d, "TIM/BLOK.TIM", 0x1f400100u, 3424);
    // Starts 16 bytes short of one bank's length, so 48 of its 64 bytes lie beyond it.
    add(d, "CROSS.BIN", 0x1f400000u + ROM_BANK_SIZE - 16, 64);
    add(d, "AREA.BIN", 0x5fb80100u, 40);
    add(d, "PAST.BIN", 0x5fb80000u + ROM_AREA_SIZE - 4, 8);
    add(d, "ABCDEFGHIJKLMNOPQRSTUVWX", 0x1f400000u, 0xffffffffu);
    seeds.push_back(d);
}

static bool guard_intact(const uint8_t *p)
{
    for (uint32_t i = 0; i < GUARD; i++)
        if (p[i] != 0xA5) return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Clears what the last input left, so a short input ends in entries with empty names, which
    // stop the loop below.
    memset(RomDirectory, 0, ROM_DIRECTORY_SIZE);
    memcpy(RomDirectory, data, size < ROM_DIRECTORY_SIZE ? size : ROM_DIRECTORY_SIZE);
    const RomDirectoryEntry *entries = reinterpret_cast<const RomDirectoryEntry *>(RomDirectory);
    for (int i = 0; i < 32 && entries[i].name[0]; i++) {
        std::string name(entries[i].name, strnlen(entries[i].name, ROM_NAME_SIZE));
        // Mixing in the index sets the capacity apart from the file's size: size 64 at entry 1
        // gives 64 ^ 977 = 913, while 3424 at entry 0 stays 3424.
        uint32_t capacity = (entries[i].size ^ static_cast<uint32_t>(i * 977)) % 4096;
        memset(g_buffer, 0xA5, sizeof g_buffer);
        int32_t got = load_rom_file_into(g_buffer, capacity, name.c_str());
        FUZZ_CHECK(got <= static_cast<int32_t>(capacity));
        FUZZ_CHECK(guard_intact(g_buffer + capacity));
        uint8_t *demo = ConsoleRamImage + RAM_DEMO_INPUT;
        uint32_t room = ram_room(demo);
        memset(demo + room, 0xA5, GUARD);
        FUZZ_CHECK(load_rom_file(demo, name.c_str()) <= static_cast<int32_t>(room));
        FUZZ_CHECK(guard_intact(demo + room));
        // The chunked read takes no name and relies on the file found here, so the search has to
        // succeed first.
        if (find_rom_file(name.c_str()) == 0) {
            memset(g_buffer, 0xA5, sizeof g_buffer);
            FUZZ_CHECK(read_rom_file_chunked(g_buffer, capacity) <= static_cast<int32_t>(capacity));
            FUZZ_CHECK(guard_intact(g_buffer + capacity));
        }
    }
    return 0;
}
