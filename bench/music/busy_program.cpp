/*
 * Assembles a Z80 loop that increments a RAM byte on each poll and, when bit 7 of 0xD007 is set,
 * writes it out through 0xD000 to 0xD002; the result is zero-padded to the ROM size.
 */
#include "bench/music/busy_program.h"

#include "port/music/music_board.h"
#include "tests/fixtures/romset_z80_asm.h"

std::vector<uint8_t> BusyMusicProgram(void)
{
    Z80Asm a;
    a.di();
    a.ld(SP, (uint16_t)0xFFF0);
    a.ld(HL, (uint16_t)0xF000);
    a.label("loop");
    a.inc(AT_HL);
    a.ld_a_mem(0xD007);
    a.and_(0x80);
    a.jr(Z, "loop");
    a.ld(A, AT_HL);
    a.ld_mem_a(0xD000);
    a.ld_mem_a(0xD001);
    a.ld(A, (uint8_t)0x02);
    a.ld_mem_a(0xD002);
    a.jr("loop");
    a.org(0x0066);
    // The NMI can land between the loop's AND and its jump, so A and the flags must survive it.
    a.push(AF);
    a.in_a(0x00);
    a.ld_mem_a(0xF100);
    a.pop(AF);
    a.retn();
    std::vector<uint8_t> image = a.assemble();
    image.resize(MUSIC_PROGRAM_ROM, 0);
    return image;
}
