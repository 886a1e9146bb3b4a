/*
 * Installs generated ROM images and has the game read their directory; with false, a bank of zeros
 * replaces the fixed one.
 */
#include "tests/present/rom_install.h"

#include "game/cabinet/rom_files.h"
#include "port/board_memory.h"
#include "tests/fixtures/romset.h"

#include <cstdint>
#include <vector>

void install_synthetic_rom_set(bool with_directory)
{
    // Static, so the pointers handed over outlive this call and later calls reuse the bytes.
    static std::vector<uint8_t> fixed = RomSetMemberBytes("qox-05m.3h", ROM_BANK_SIZE);
    static std::vector<uint8_t> banked = RomSetMemberBytes("qox-06m.4h", ROM_BANK_SIZE);
    static std::vector<uint8_t> area = RomSetMemberBytes("qoxj_04.2h", ROM_AREA_SIZE);
    static std::vector<uint8_t> empty(ROM_BANK_SIZE, 0);
    PortRomInstall(with_directory ? fixed.data() : empty.data(), banked.data(), 1, area.data(), area.size());
    copy_rom_directory();
}
